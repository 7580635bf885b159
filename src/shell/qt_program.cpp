/*
 * Wraps the start of a Qt program. It ignores SIGPIPE, then joins the shared log and routes Qt
 * messages into it before QApplication exists. Next it names the application, opens the agent
 * connection and hands that connection to the caller's function. Locals are destroyed in reverse
 * order, so the application goes before the message handler and the log.
 */
#include "shell/qt_program.hpp"

#include "build_identity/build_config.hpp"
#include "desktop/log_recorder.hpp"
#include "shell/agent_connection.hpp"
#include "shell/log_message_handler.hpp"

#include <QApplication>
#include <QIcon>

#include <csignal>

namespace vornix::shell {

QString from_view(std::string_view text) {
  // The explicit length lets views without a terminating null convert whole.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void describe_application() {
  QApplication::setApplicationName(from_view(build_config::product_name));
  QApplication::setApplicationVersion(from_view(build_config::version));
  QApplication::setDesktopFileName(from_view(build_config::bundle_identifier));
  QApplication::setWindowIcon(QIcon{QStringLiteral(":/vornix/vornix-agent.png")});
  QApplication::setQuitOnLastWindowClosed(false);
}

int run_qt_program(int& argc, char** argv, std::string_view role, const std::function<int(AgentConnection&)>& run,
                   std::span<const std::string_view> unrecorded) {
  // A closed terminal must cost a record, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  // The core began the log anew at its start; this program joins it.
  const LogRecorder log = open_log_recorder(LogFile::Start::as_found);
  const LogMessageHandler log_messages{log, unrecorded};

  QApplication application{argc, argv};
  describe_application();
  const auto agent = AgentConnection::open(role, nullptr);
  // Without a connection the program ends with code 1 and run is never called.
  if (!agent) return 1;
  return run(*agent);
}

}  // namespace vornix::shell
