#pragma once

#include <QObject>

#include <functional>
#include <string>

class QEvent;
class QUrl;

namespace vornix::shell {

// Takes the vornix:// links that the system hands the running application instead of starting
// it again (macOS: an Apple event to the process that checked in for the bundle, which is the
// tray program), so that they reach the core as a second start's argument would. Qt passes such
// a link on in one of two ways, by version: as a file-open event to the application object (the
// Qt 6.4 way), or, once a handler is registered for the scheme, to that handler (later Qt
// versions offer the link to QDesktopServices first and no longer send the event when a handler
// took it). This takes both, so that each link arrives once whichever Qt the program was built
// with; any other file-open event goes on to Qt. Main thread only; the QApplication must exist
// first and outlive it.
class SignInLinkOpenFilter final : public QObject {
  Q_OBJECT

 public:
  // `open` runs with the link's text, encoded as it came (percent escapes kept).
  using Open = std::function<void(const std::string& link)>;

  SignInLinkOpenFilter(Open open, QObject* parent);
  ~SignInLinkOpenFilter() override;

  SignInLinkOpenFilter(const SignInLinkOpenFilter&) = delete;
  SignInLinkOpenFilter& operator=(const SignInLinkOpenFilter&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The scheme's handler for QDesktopServices, which calls it by name.
  Q_INVOKABLE void openLink(const QUrl& url);

 private:
  Open open_;
};

}  // namespace vornix::shell
