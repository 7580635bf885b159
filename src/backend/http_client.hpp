#pragma once

#include "vocabulary/result.hpp"
#include "backend/http_exchange.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

namespace vornix {

// Long enough for a slow backend on a poor network, short enough that a dead one does not leave
// the user waiting for ever. Its expiry is a transport failure like any other.
inline constexpr std::chrono::milliseconds http_time_limit = std::chrono::seconds{30};

// Exchanges in flight at once, each on a thread of its own.
inline constexpr std::size_t http_exchange_limit = 8;

// Makes HTTP exchanges with libcurl, each with a fresh handle on a thread of its own, so that a
// slow or dead backend never holds up the async runtime: the awaiting coroutine resumes on its own
// executor when the exchange ends. Exchanges share nothing and may overlap, up to
// http_exchange_limit at once.
//
// Further exchanges wait, first come first served, for one in flight to end. Waiting counts
// against their time limit, so no call takes longer than the limit in all. They wait rather than
// fail at once because the pages' fetches and the session calls share the client: a burst of
// fetches (a page opening, a search as the user types) would otherwise turn into errors on the
// page, or fail a session refresh, which reads as an expired session. The pages never block on a
// call either way; they are answered when it ends.
//
// Destroying the client abandons the exchanges in flight and those waiting, and waits for their
// threads; their coroutines are then left to the io_context, which must therefore outlive the
// client.
class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds time_limit = http_time_limit);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The response whatever its status, or the description of the transport error.
  boost::asio::awaitable<Result<HttpResponse>> send(HttpRequest request);
  // `send` with the method POST, whatever the request says.
  boost::asio::awaitable<Result<HttpResponse>> post(HttpRequest request);

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };

  struct PendingExchange;

  void start(PendingExchange exchange);
  // On a worker's thread: the waiting exchanges, one after another, until none is left.
  void work(Worker& worker);
  void run(PendingExchange exchange) const;
  void join_finished_workers();

  std::chrono::milliseconds time_limit_;
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::list<PendingExchange> waiting_;
  // Never more than http_exchange_limit that have not finished.
  std::list<Worker> workers_;
};

}  // namespace vornix
