/*
 * Routes Qt's message output into a LogRecorder. The constructor publishes the object in a
 * process-wide atomic pointer and installs a static callback. That callback looks the object up,
 * drops messages that begin with an unrecorded prefix, and records the rest at a level mapped from
 * the Qt type. The destructor removes the callback before it clears the pointer.
 */
#include "shell/log_message_handler.hpp"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <string>

namespace vornix::shell {

namespace {

// Read by the static callback, which cannot carry a this pointer; null means no handler is live,
// and the message is dropped.
std::atomic<const LogMessageHandler*> active_handler{nullptr};

// Critical and fatal both map to error, and a type outside the switch also falls to error.
LogLevel level_of(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return LogLevel::debug;
    case QtInfoMsg:
      return LogLevel::info;
    case QtWarningMsg:
      return LogLevel::warn;
    case QtCriticalMsg:
    case QtFatalMsg:
      return LogLevel::error;
  }
  return LogLevel::error;
}

}  // namespace

LogMessageHandler::LogMessageHandler(const LogRecorder& recorder, std::span<const std::string_view> unrecorded)
    : recorder_{recorder}, unrecorded_{unrecorded} {
  active_handler = this;
  qInstallMessageHandler(&LogMessageHandler::handle_message);
}

LogMessageHandler::~LogMessageHandler() {
  qInstallMessageHandler(nullptr);
  active_handler = nullptr;
}

void LogMessageHandler::handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const LogMessageHandler* handler = active_handler.load();
  if (handler == nullptr || !handler->recorded(message)) return;
  // A message logged without a category is recorded under "default".
  const char* source = context.category != nullptr ? context.category : "default";
  handler->recorder_.record(source, level_of(type), message.toStdString());
}

bool LogMessageHandler::recorded(const QString& message) const {
  return std::none_of(unrecorded_.begin(), unrecorded_.end(), [&](std::string_view beginning) {
    return message.startsWith(QLatin1StringView{beginning.data(), static_cast<qsizetype>(beginning.size())});
  });
}

}  // namespace vornix::shell
