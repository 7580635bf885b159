#pragma once

#include "platform/platform.hpp"
#include "proxy/proxy.hpp"
#include "vocabulary/result.hpp"

#include <optional>
#include <string_view>

namespace vornix {

// Which proxy, if any, a connection to `host` by `scheme` (http, https, ws or wss) goes through,
// by libcurl's rules for its environment: https_proxy for https and wss, http_proxy for http and
// ws, all_proxy when that one is unset; none for a host no_proxy names or any loopback host. A
// proxy URL without a scheme is an HTTP proxy, without a port port 1080 (443 for an HTTPS proxy).
// The error names the variable, never its value, which may hold a password.
Result<std::optional<Proxy>> proxy_for(std::string_view scheme, std::string_view host,
                                       const platform::ProxyVariables& variables);

// Whether no_proxy's list names `host`: "*" names every host; otherwise each entry, separated by
// commas or spaces, names itself and, for a name, every host in its domain (a leading dot makes no
// difference), and for an address with "/BITS" its network.
bool named_by_no_proxy(std::string_view host, std::string_view no_proxy);

}  // namespace vornix
