/*
 * Builds the one script the page runs at document creation: Qt's web channel library, then the
 * shell's bridge function called with the platform name, joined into a single source text.
 */
#include "window/bridge_script.hpp"

#include "platform/platform.hpp"

#include <QFile>

namespace vornix::shell {

namespace {

QString resource_text(const QString& path) {
  QFile file{path};
  // Without either resource no bridge can be built, so the process ends at once.
  if (!file.open(QIODevice::ReadOnly)) qFatal("resource %s is missing from the build", qUtf8Printable(path));
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QWebEngineScript bridge_script() {
  // shell_bridge.js is one function expression taking the platform name.
  const QString source = resource_text(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' +
                         resource_text(QStringLiteral(":/vornix/shell_bridge.js")) +
                         QStringLiteral("(\"%1\");\n").arg(QString::fromUtf8(platform::name().data(), static_cast<qsizetype>(platform::name().size())));
  QWebEngineScript script;
  script.setName(QStringLiteral("vornix-shell-bridge"));
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Child frames get no bridge; only the top document does.
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace vornix::shell
