#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "vocabulary/result.hpp"
#include "backend/http_client.hpp"
#include "backend/token_pair.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace vornix {

// The backend's session API: log in, refresh, log out. Each call is one POST made with a fresh
// client; each takes the stored backend URL (WebSocket form) as read from the settings. Nothing is
// retried and nothing is kept between calls, which may overlap.
class BackendSession {
 public:
  // Both must outlive the session.
  BackendSession(HttpClient& http, DiagnosticSink& diagnostics);

  // Writes the "[IPC] login attempt" and, once a JSON body is in, "[IPC] login response" lines;
  // the password never appears anywhere. Fails with the backend's "message", "Login failed",
  // "No access token in response" or the transport or decoding error.
  boost::asio::awaitable<Result<TokenPair>> login(std::string stored_url, std::string email,
                                                  std::string password);

  // The caller has made sure the refresh token is not empty. Fails with the backend's "message",
  // "Session refresh failed", "No access token in refresh response", "No refresh token in refresh
  // response" or the transport or decoding error.
  boost::asio::awaitable<Result<TokenPair>> refresh(std::string stored_url,
                                                    std::string refresh_token);

  // Revokes the session of a non-empty access token. Fails, with a line on standard error, when
  // the request does not go through or the backend answers anything but a 2xx status: the session
  // may then still be valid there.
  boost::asio::awaitable<Result<void>> logout(std::string stored_url, std::string access_token);

 private:
  HttpClient& http_;
  DiagnosticSink& diagnostics_;
};

}  // namespace vornix
