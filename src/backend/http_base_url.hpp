#pragma once

#include <string>
#include <string_view>

namespace vornix {

// The HTTP base of the backend's API, from the stored backend URL, which is kept in WebSocket
// form for the relay: every "wss://" becomes "https://", then every "ws://" becomes "http://", and
// all trailing slashes go, so that an endpoint path starting with "/" can follow directly.
std::string http_base_url(std::string_view stored_url);

}  // namespace vornix
