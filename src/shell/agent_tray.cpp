#include "shell/agent_tray.hpp"

#include "shell/log_categories.hpp"
#include "shell/main_window.hpp"

#include <QApplication>

#include <utility>

namespace vornix::shell {

AgentTray::AgentTray(MainWindow& window, Actions actions, QObject* parent) : QObject{parent} {
  connect(menu_.addAction(tr("Open Settings")), &QAction::triggered, &window, &MainWindow::showAndFocus);
  connect(menu_.addAction(tr("Disconnect")), &QAction::triggered, this,
          [disconnect = std::move(actions.disconnect)] { disconnect(); });
  menu_.addSeparator();
  connect(menu_.addAction(tr("Quit")), &QAction::triggered, this, [quit = std::move(actions.quit)] { quit(); });

  icon_.setIcon(QApplication::windowIcon());
  icon_.setContextMenu(&menu_);
  // Qt reports a primary click as a whole (Trigger), and the second click of a quick pair as a
  // DoubleClick instead: each click toggles. Other buttons are left to the menu.
  connect(&icon_, &QSystemTrayIcon::activated, &window, [&window](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) window.toggleVisible();
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    qCWarning(shell_category, "no system tray yet; the tray icon appears when one does");
  }
  icon_.show();
}

}  // namespace vornix::shell
