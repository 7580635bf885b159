#pragma once

#include <QString>

#include <string_view>

namespace vornix::shell {

// Names the application (name, version, desktop file, icon) for the window system; after the
// QApplication exists. Closing a window never ends the tray or the window program by itself.
void describe_application();

// Qt's text for a piece of the core's.
QString from_view(std::string_view text);

}  // namespace vornix::shell
