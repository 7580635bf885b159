#include "shell/qt_program.hpp"

#include "common/build_config.hpp"

#include <QApplication>
#include <QIcon>

namespace vornix::shell {

QString from_view(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void describe_application() {
  QApplication::setApplicationName(from_view(build_config::product_name));
  QApplication::setApplicationVersion(from_view(build_config::version));
  QApplication::setDesktopFileName(from_view(build_config::bundle_identifier));
  QApplication::setWindowIcon(QIcon{QStringLiteral(":/vornix/vornix-agent.png")});
  QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace vornix::shell
