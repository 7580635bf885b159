#pragma once

#include <QWebEngineScript>

namespace vornix::shell {

// The platform name the pages see ("linux", "macos", "windows").
QString platform_name();

// qwebchannel.js and the shell's page-side functions (window.vornixShell), run in the pages'
// own world when each document is created, before any script of the page.
QWebEngineScript bridge_script();

}  // namespace vornix::shell
