/*
 * Gives the web view window its title and starting size, and carries out the show, hide, resize,
 * maximize and move requests of the bridge and the window program. Closing only hides the window
 * until setQuitting has been called, so quitting must call setQuitting before the event loop ends.
 * Show and hide events are passed on as visibilityChanged once the base class has handled them.
 */
#include "window/main_window.hpp"

#include "build_identity/build_config.hpp"

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace vornix::shell {

namespace {

constexpr int initial_width = 504;
constexpr int initial_height = 816;

int widget_extent(std::uint32_t logical_pixels) {
  // Clamps before the cast, so a width such as 4000000000 becomes QWIDGETSIZE_MAX instead of a
  // negative int.
  return static_cast<int>(std::min<std::uint32_t>(logical_pixels, QWIDGETSIZE_MAX));
}

}  // namespace

MainWindow::MainWindow(QWebEnginePage* page) {
  setPage(page);
  setWindowTitle(QString::fromUtf8(build_config::product_name.data(),
                                   static_cast<qsizetype>(build_config::product_name.size())));
  // Widget sizes are logical pixels: the screen's scale factor makes the device pixels.
  resize(initial_width, initial_height);
}

void MainWindow::showAndFocus() {
  // A minimized window needs showNormal to come back; show would leave it minimized.
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void MainWindow::resizeInner(std::uint32_t width, std::uint32_t height) {
  resize(widget_extent(width), widget_extent(height));
}

void MainWindow::toggleMaximized() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

bool MainWindow::startDragging() {
  QWindow* handle = windowHandle();
  return handle != nullptr && handle->startSystemMove();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  // Ignoring the event keeps the window and its page alive, so the next show needs no reload.
  event->ignore();
  hide();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  Q_EMIT visibilityChanged(true);
}

void MainWindow::hideEvent(QHideEvent* event) {
  QWebEngineView::hideEvent(event);
  // Minimizing hides the window's contents but leaves the window visible.
  Q_EMIT visibilityChanged(isVisible());
}

}  // namespace vornix::shell
