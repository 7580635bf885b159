#pragma once

#include <QString>

#include <functional>
#include <span>
#include <string_view>

namespace vornix::shell {

class AgentConnection;

// What every Qt program of the agent does around its own work: records to the standard output
// and the log file, the QApplication with the agent's description, and the connection to the
// core attached in `role`; then `run` with that connection, whose answer is the exit code (1 when
// no agent answers). Qt messages beginning with one of `unrecorded` are left out of the records.
int run_qt_program(int& argc, char** argv, std::string_view role, const std::function<int(AgentConnection&)>& run,
                   std::span<const std::string_view> unrecorded = {});

// Names the application (name, version, desktop file, icon) for the window system; after the
// QApplication exists. Closing a window never ends the tray or the window program by itself.
void describe_application();

// Qt's text for a piece of the core's.
QString from_view(std::string_view text);

}  // namespace vornix::shell
