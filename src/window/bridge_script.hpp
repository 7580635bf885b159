#pragma once

#include <QWebEngineScript>

namespace vornix::shell {

// qwebchannel.js and the shell's page-side functions (window.vornixShell), run in the pages'
// own world when each document is created, before any script of the page.
QWebEngineScript bridge_script();

}  // namespace vornix::shell
