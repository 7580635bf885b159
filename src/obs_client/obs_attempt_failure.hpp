#pragma once

#include <string>

namespace vornix {

// Why an attempt ended without a connection.
struct ObsAttemptFailure {
  enum class Kind {
    unreachable,  // bad address, nothing listening, no answer in time, upgrade refused
    handshake,    // connected, but OBS ended or broke the handshake
    refused_password,
  };
  Kind kind = Kind::unreachable;
  std::string description;  // what "[OBS] connect failed: " names
};

}  // namespace vornix
