#pragma once

#include <QObject>

#include <functional>

class QEvent;

namespace vornix::shell {

// Calls `reopen` when the user asks for the application while the tray program shows nothing of
// its own: on macOS a click on the Dock icon (or opening the bundle again from the Finder). Qt
// reports that click as an application state change to active, sent even when the application
// already was active, and sends no other event for it; the same change also comes when the
// application is activated any other way (the app switcher), which is a request for the window
// just as well. The one window of the tray program is the sign-in question: while it is up, an
// activation is for it, and showing the main window would cover it. Installed on the
// QApplication, which must exist first and outlive it; main thread only.
class ApplicationReopenFilter final : public QObject {
  Q_OBJECT

 public:
  ApplicationReopenFilter(std::function<void()> reopen, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> reopen_;
};

}  // namespace vornix::shell
