#pragma once

#include <cstdint>
#include <string>

namespace vornix::dev_backend {

// A WebSocket Close the backend sends to an agent. The codes the agent acts on are its contract;
// the reason text is for people only.
struct RelayClose {
  std::uint16_t code;
  std::string reason;
};

namespace close_code {
inline constexpr std::uint16_t normal = 1000;       // the agent reconnects after its backoff
inline constexpr std::uint16_t going_away = 1001;   // the backend is stopping
inline constexpr std::uint16_t abnormal = 1006;     // never sent: the connection is dropped
inline constexpr std::uint16_t auth_failed = 1008;  // the agent refreshes its session
inline constexpr std::uint16_t version_too_old = 4000;
inline constexpr std::uint16_t version_blocked = 4001;
}  // namespace close_code

}  // namespace vornix::dev_backend
