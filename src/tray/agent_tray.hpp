#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

namespace vornix::shell {

// The tray icon (the application icon, no tooltip) and its menu: "Open Settings",
// "Disconnect", a separator, "Quit". A primary click shows and focuses the window, or hides it
// when it is visible; the menu opens on the secondary click.
class AgentTray final : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> open_settings;
    std::function<void()> toggle_window;
    std::function<void()> disconnect;
    std::function<void()> quit;
  };

  AgentTray(Actions actions, QObject* parent);

  // A desktop notification from the icon, recorded in the log as well: the desktop may not show
  // it (no notification service, or the user silenced it).
  void notify(const QString& title, const QString& text);

 private:
  Actions actions_;
  QMenu menu_;
  QSystemTrayIcon icon_;
};

}  // namespace vornix::shell
