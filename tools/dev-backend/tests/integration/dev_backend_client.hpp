#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vornix::dev_backend::testing {

struct HttpReply {
  unsigned status = 0;
  nlohmann::json body;  // discarded (is_discarded()) when the body is not JSON
};

// One HTTP/1.1 exchange with the server on 127.0.0.1:`port`; a non-null body is sent as JSON.
HttpReply http_call(std::uint16_t port, const std::string& method, const std::string& target,
                    const nlohmann::json& body = nullptr, const std::string& access_token = "");

struct RelayHeaders {
  std::string access_token;
  std::string api_key;  // empty: no "api-key" header
  std::string agent_version = "1.0.2";
};

// The agent's end of the relay, driven step by step by a test. Each step is bounded in time by a
// hang guard. One thread at a time.
class RelayTestAgent {
 public:
  RelayTestAgent(std::uint16_t port, const RelayHeaders& headers);
  ~RelayTestAgent();
  RelayTestAgent(const RelayTestAgent&) = delete;
  RelayTestAgent& operator=(const RelayTestAgent&) = delete;

  // The HTTP status of a refused upgrade; nothing when the WebSocket was opened.
  std::optional<unsigned> refused_status() const;

  // The next text message; nothing once the connection has ended.
  std::optional<nlohmann::json> next_message();

  // Reads (and forgets) messages until the connection ends; answers the server's close code, 0
  // when it ended without one, or nothing when it did not end within a hang guard of some
  // seconds.
  std::optional<std::uint16_t> close_code_at_end();

  void send(const nlohmann::json& message);

  // WebSocket Ping frames received so far (each answered with a Pong by the client).
  int ping_frames() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace vornix::dev_backend::testing
