#pragma once

#include "desktop/log_recorder.hpp"

#include <QString>
#include <QtGlobal>

#include <span>
#include <string_view>

namespace vornix::shell {

// Sends every Qt message (Qt's own and the shell's, whose categories name their source) to
// `recorder` for as long as the object lives, except those beginning with one of `unrecorded`:
// what Qt says about a choice the program made on purpose. One at a time.
class LogMessageHandler {
 public:
  explicit LogMessageHandler(const LogRecorder& recorder, std::span<const std::string_view> unrecorded = {});
  ~LogMessageHandler();
  LogMessageHandler(const LogMessageHandler&) = delete;
  LogMessageHandler& operator=(const LogMessageHandler&) = delete;

 private:
  static void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message);
  bool recorded(const QString& message) const;

  const LogRecorder& recorder_;
  std::span<const std::string_view> unrecorded_;
};

}  // namespace vornix::shell
