#include "backend/http_client.hpp"

#include "backend/curl_exchange.hpp"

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

// One exchange on its way: the request, when it must be done, and where and to whom its result
// goes.
struct HttpClient::PendingExchange {
  HttpRequest request;
  std::chrono::steady_clock::time_point deadline;
  // Counts as work, so the awaiting coroutine's io_context keeps running until the result is in.
  boost::asio::any_io_executor executor;
  boost::asio::any_completion_handler<Completion> handler;
};

HttpClient::HttpClient(std::chrono::milliseconds time_limit) : time_limit_{time_limit} {}

HttpClient::~HttpClient() {
  abandoned_ = true;
  // No exchange comes any more; the workers end those in flight and fail those waiting.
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
        const auto deadline = std::chrono::steady_clock::now() + time_limit_;
        start(PendingExchange{std::move(pending_request), deadline, std::move(executor),
                              std::move(handler)});
      },
      boost::asio::use_awaitable, std::move(request));
}

void HttpClient::start(PendingExchange exchange) {
  std::scoped_lock lock{mutex_};
  join_finished_workers();
  waiting_.push_back(std::move(exchange));
  if (workers_.size() >= http_exchange_limit) return;  // the first worker done takes it
  Worker& worker = workers_.emplace_back();
  try {
    worker.thread = std::thread{[this, &worker] { work(worker); }};
  } catch (...) {
    workers_.pop_back();  // no thread to join
    if (!workers_.empty()) return;  // another worker takes the exchange
    waiting_.pop_back();  // nobody would: the awaiting coroutine gets the exception
    throw;
  }
}

void HttpClient::work(Worker& worker) {
  for (;;) {
    std::list<PendingExchange> next;
    {
      std::scoped_lock lock{mutex_};
      if (waiting_.empty()) {
        worker.finished = true;
        return;
      }
      next.splice(next.end(), waiting_, waiting_.begin());
    }
    run(std::move(next.front()));
  }
}

void HttpClient::run(PendingExchange exchange) const {
  Result<HttpResponse> result = failure<HttpResponse>("internal error in the HTTP client");
  try {
    result = detail::exchange_with_curl(exchange.request, exchange.deadline, abandoned_);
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
