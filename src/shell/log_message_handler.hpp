#pragma once

#include "desktop/log_recorder.hpp"

namespace vornix::shell {

// Sends every Qt message (Qt's own and the shell's, whose categories name their source) to
// `recorder` for as long as the object lives. One at a time.
class LogMessageHandler {
 public:
  explicit LogMessageHandler(const LogRecorder& recorder);
  ~LogMessageHandler();
  LogMessageHandler(const LogMessageHandler&) = delete;
  LogMessageHandler& operator=(const LogMessageHandler&) = delete;
};

}  // namespace vornix::shell
