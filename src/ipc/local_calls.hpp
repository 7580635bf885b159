#pragma once

#include "vocabulary/result.hpp"
#include "ipc/client_role.hpp"
#include "ipc/client_message.hpp"

#include <nlohmann/json.hpp>

#include <functional>

namespace vornix::ipc {

// What the agent does with the calls that arrive on its socket. Each call is answered through
// its `reply` exactly once, from any thread; a reply whose client has gone is dropped.
class LocalCalls {
 public:
  using Reply = std::function<void(Result<nlohmann::ordered_json>)>;

  virtual ~LocalCalls() = default;

  virtual void command(const CommandCall& call, Reply reply) = 0;
  virtual void fetch(const FetchCall& call, Reply reply) = 0;
  // The agent's own controls, other than "attach" (which the server answers itself).
  virtual void control(const ControlCall& call, Reply reply) = 0;

  // On the server's thread: a client has attached in `role`, and that client's connection has ended.
  virtual void attached(ClientRole role) = 0;
  virtual void detached(ClientRole role) = 0;
};

}  // namespace vornix::ipc
