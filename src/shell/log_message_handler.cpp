#include "shell/log_message_handler.hpp"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>

namespace vornix::shell {

namespace {

std::atomic<const LogRecorder*> active_recorder{nullptr};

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

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const LogRecorder* recorder = active_recorder.load();
  if (recorder == nullptr) return;
  const char* source = context.category != nullptr ? context.category : "default";
  recorder->record(source, level_of(type), message.toStdString());
}

}  // namespace

LogMessageHandler::LogMessageHandler(const LogRecorder& recorder) {
  active_recorder = &recorder;
  qInstallMessageHandler(&handle_message);
}

LogMessageHandler::~LogMessageHandler() {
  qInstallMessageHandler(nullptr);
  active_recorder = nullptr;
}

}  // namespace vornix::shell
