#pragma once

#include "vocabulary/result.hpp"
#include "backend/http_exchange.hpp"

#include <atomic>
#include <chrono>

namespace vornix::detail {

// Makes one exchange with a fresh libcurl handle and blocks until it ends: no cookies, pooled
// connections or credentials outlive it. Certificates are verified against the system's store
// (or the one SSL_CERT_FILE / SSL_CERT_DIR name, as for any OpenSSL program), proxies come from
// the environment. Redirects are followed within the origin (scheme, host and port) the request
// started at; one that leaves it ends the exchange as a transport failure, and nothing more is
// sent. A body beyond http_response_body_limit, reaching `deadline`, or `abandoned` turning true
// end it as a transport failure too; a deadline already past (the exchange waited that long for
// a free connection) or an abandoned client fail it before any traffic. Fails with the
// description of the transport error.
Result<HttpResponse> exchange_with_curl(const HttpRequest& request,
                                        std::chrono::steady_clock::time_point deadline,
                                        const std::atomic<bool>& abandoned);

}  // namespace vornix::detail
