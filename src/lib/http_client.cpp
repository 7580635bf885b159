#include "lib/http_client.hpp"

#include "lib/detail/curl_exchange.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace vornix {

namespace {

using Completion = void(Result<HttpResponse>);

}  // namespace

// One exchange on its way: the request, and where and to whom its result goes.
struct HttpClient::PendingExchange {
  HttpRequest request;
  // Counts as work, so the awaiting coroutine's io_context keeps running until the result is in.
  boost::asio::any_io_executor executor;
  boost::asio::any_completion_handler<Completion> handler;
};

HttpClient::HttpClient(std::chrono::milliseconds time_limit) : time_limit_{time_limit} {}

HttpClient::~HttpClient() {
  abandoned_ = true;
  // No exchange starts any more; the threads take the mutex only to say they are done.
  for (auto& worker : workers_) worker.thread.join();
}

boost::asio::awaitable<Result<HttpResponse>> HttpClient::post(HttpRequest request) {
  request.method = "POST";
  return send(std::move(request));
}

boost::asio::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Completion>(
      [this](auto handler, HttpRequest pending_request) {
        auto executor = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
        start(PendingExchange{std::move(pending_request), std::move(executor), std::move(handler)});
      },
      boost::asio::use_awaitable, std::move(request));
}

void HttpClient::start(PendingExchange exchange) {
  std::scoped_lock lock{mutex_};
  join_finished_workers();
  Worker& worker = workers_.emplace_back();
  try {
    worker.thread = std::thread{[this, &worker, exchange = std::move(exchange)]() mutable {
      run(std::move(exchange));
      std::scoped_lock finished_lock{mutex_};
      worker.finished = true;
    }};
  } catch (...) {
    workers_.pop_back();  // no thread to join; the awaiting coroutine gets the exception
    throw;
  }
}

void HttpClient::run(PendingExchange exchange) const {
  Result<HttpResponse> result = failure<HttpResponse>("internal error in the HTTP client");
  try {
    result = detail::exchange_with_curl(exchange.request, time_limit_, abandoned_);
  } catch (...) {
    // Nothing may escape a thread; the caller gets the error above.
  }
  boost::asio::post(exchange.executor, [handler = std::move(exchange.handler),
                                        result = std::move(result)]() mutable {
    std::move(handler)(std::move(result));
  });
}

void HttpClient::join_finished_workers() {
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.finished) return false;
    worker.thread.join();  // it has nothing left to do but return
    return true;
  });
}

}  // namespace vornix
