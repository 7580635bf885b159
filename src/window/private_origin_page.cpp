/*
 * Keeps the main window's page on the private origin by refusing every other navigation, and drops
 * the pages' console output.
 */
#include "window/private_origin_page.hpp"

#include "shell/log_categories.hpp"
#include "window/private_origin.hpp"

namespace vornix::shell {

PrivateOriginPage::PrivateOriginPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage{profile, parent} {}

bool PrivateOriginPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (is_private_origin(url)) return true;
  // The query, fragment and user info can hold credentials or tokens, so they are left out of the
  // log line.
  qCInfo(shell_category, "refused navigation away from the agent's pages to %s",
         qUtf8Printable(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
  return false;
}

void PrivateOriginPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                                 const QString&) {}

}  // namespace vornix::shell
