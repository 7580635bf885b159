#include "window/private_origin.hpp"

#include <QWebEngineUrlScheme>

namespace vornix::shell {

void register_private_scheme() {
  QWebEngineUrlScheme scheme{private_scheme};
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // A secure context, like https: the pages' storage and modern APIs work as on the web.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl private_index_url() {
  return QUrl{QStringLiteral("%1://%2/index.html").arg(QLatin1String{private_scheme}, QLatin1String{private_host})};
}

bool is_private_origin(const QUrl& url) {
  return url.scheme() == QLatin1String{private_scheme} && url.host() == QLatin1String{private_host} &&
         url.port() == -1 && url.userInfo().isEmpty();
}

}  // namespace vornix::shell
