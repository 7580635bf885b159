#pragma once

#include <QWebEngineView>

#include <cstdint>

class QCloseEvent;
class QHideEvent;
class QShowEvent;
class QWebEnginePage;

namespace vornix::shell {

// The window "main": the pages in a web view, 504 × 816 logical pixels, titled with the product
// name. Closing it only hides it, until the agent is quitting.
class MainWindow final : public QWebEngineView {
  Q_OBJECT

 public:
  // `page` is the private origin's page; the window shows it but does not own it.
  explicit MainWindow(QWebEnginePage* page);

  void setQuitting() { quitting_ = true; }

  void showAndFocus();
  void resizeInner(std::uint32_t width, std::uint32_t height);
  void toggleMaximized();
  // Lets the window system move the window with the pointer; false where it cannot.
  bool startDragging();

 Q_SIGNALS:
  // Shown (minimized counts as shown) or hidden, as the window system has carried it out.
  void visibilityChanged(bool visible);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool quitting_ = false;
};

}  // namespace vornix::shell
