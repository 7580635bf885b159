#pragma once

#include <string>

namespace vornix {

// Why an attempt to open the relay connection failed.
struct RelayOpenFailure {
  enum class Kind {
    unbuildable_request,  // the stored URL cannot make a request
    unauthorized,         // the upgrade was answered 401: the token has expired or was revoked
    forbidden,            // the upgrade was answered 403
    proxy_refused,        // the proxy would not open a tunnel to the backend
    failed                // anything else: name resolution, TCP, TLS, another answer, the time limit
  };
  Kind kind = Kind::failed;
  std::string description;
};

}  // namespace vornix
