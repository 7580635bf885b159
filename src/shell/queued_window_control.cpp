/*
 * Forwards each window request as a lambda queued to the window's thread. Calls from the core's
 * threads therefore never touch the widget directly, and they run in the order posted. Sizes are
 * captured by value.
 */
#include "shell/queued_window_control.hpp"

#include "shell/main_window.hpp"

#include <QMetaObject>

namespace vornix::shell {

QueuedWindowControl::QueuedWindowControl(MainWindow& window) : window_{window} {}

void QueuedWindowControl::show_and_focus() {
  QMetaObject::invokeMethod(&window_, [window = &window_] { window->showAndFocus(); }, Qt::QueuedConnection);
}

void QueuedWindowControl::minimize() {
  QMetaObject::invokeMethod(&window_, [window = &window_] { window->showMinimized(); }, Qt::QueuedConnection);
}

void QueuedWindowControl::resize(std::uint32_t width, std::uint32_t height) {
  QMetaObject::invokeMethod(
      &window_, [window = &window_, width, height] { window->resizeInner(width, height); },
      Qt::QueuedConnection);
}

}  // namespace vornix::shell
