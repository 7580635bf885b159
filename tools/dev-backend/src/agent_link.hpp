#pragma once

#include "relay_close.hpp"

#include <string>

namespace vornix::dev_backend {

// One agent's relay connection as the relay hub sees it. Sends are queued and never wait; a
// failed send is noticed by the connection's reading side, which then detaches the link.
class AgentLink {
 public:
  virtual ~AgentLink() = default;

  virtual void send_text(std::string text) = 0;
  // A WebSocket Ping frame, which the agent's WebSocket client answers with a Pong frame.
  virtual void send_ping() = 0;
  // Sends the Close after what is already queued; anything queued later is dropped.
  virtual void close(RelayClose close) = 0;
  // Ends the connection at once without a Close frame, as a network fault would: the agent sees
  // an abnormal end (1006). Anything queued is dropped.
  virtual void drop() = 0;
};

}  // namespace vornix::dev_backend
