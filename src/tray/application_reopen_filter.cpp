#include "tray/application_reopen_filter.hpp"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace vornix::shell {

namespace {

bool shows_a_window() {
  const auto windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

}  // namespace

ApplicationReopenFilter::ApplicationReopenFilter(std::function<void()> reopen, QObject* parent)
    : QObject{parent}, reopen_{std::move(reopen)} {
  QCoreApplication::instance()->installEventFilter(this);
}

bool ApplicationReopenFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationStateChange &&
      static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive &&
      !shows_a_window()) {
    reopen_();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vornix::shell
