#include "tray/sign_in_link_open_filter.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QUrl>

#include <utility>

namespace vornix::shell {

namespace {

// QUrl keeps schemes in lower case, whatever case the link was written in.
QString scheme() { return QStringLiteral("vornix"); }

}  // namespace

SignInLinkOpenFilter::SignInLinkOpenFilter(Open open, QObject* parent) : QObject{parent}, open_{std::move(open)} {
  QCoreApplication::instance()->installEventFilter(this);
  QDesktopServices::setUrlHandler(scheme(), this, "openLink");
}

SignInLinkOpenFilter::~SignInLinkOpenFilter() { QDesktopServices::unsetUrlHandler(scheme()); }

bool SignInLinkOpenFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
  const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
  if (url.scheme() != scheme()) return false;
  openLink(url);
  return true;
}

void SignInLinkOpenFilter::openLink(const QUrl& url) {
  open_(url.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace vornix::shell
