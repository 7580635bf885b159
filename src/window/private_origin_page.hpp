#pragma once

#include <QWebEnginePage>

namespace vornix::shell {

// The page of the window "main". It stays on the private origin: navigation anywhere else is
// refused, in every frame (and, as for every QWebEnginePage, no page may open a window). Only
// this origin's documents ever see the bridge.
class PrivateOriginPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  PrivateOriginPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // The pages' console stays in the web view; it is no record of the shell.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;
};

}  // namespace vornix::shell
