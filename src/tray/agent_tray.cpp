#include "tray/agent_tray.hpp"

#include "shell/log_categories.hpp"

#include <QApplication>

#include <utility>

namespace vornix::shell {

AgentTray::AgentTray(Actions actions, QObject* parent) : QObject{parent}, actions_{std::move(actions)} {
  connect(menu_.addAction(tr("Open Settings")), &QAction::triggered, this, [this] { actions_.open_settings(); });
  connect(menu_.addAction(tr("Disconnect")), &QAction::triggered, this, [this] { actions_.disconnect(); });
  menu_.addSeparator();
  connect(menu_.addAction(tr("Quit")), &QAction::triggered, this, [this] { actions_.quit(); });

  icon_.setIcon(QApplication::windowIcon());
  icon_.setContextMenu(&menu_);
  // Qt reports a primary click as a whole (Trigger), and the second click of a quick pair as a
  // DoubleClick instead: each click toggles. Other buttons are left to the menu.
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) actions_.toggle_window();
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    qCWarning(shell_category, "no system tray yet; the tray icon appears when one does");
  }
  icon_.show();
}

void AgentTray::notify(const QString& title, const QString& text) {
  qCInfo(shell_category, "notification: %s", qUtf8Printable(title));
  icon_.showMessage(title, text, QSystemTrayIcon::Information);
}

}  // namespace vornix::shell
