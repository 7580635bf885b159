/*
 * Carries the pages' calls on the shell. Commands and fetches go to the agent connection and
 * return a future that the agent's callback settles with the answer's JSON text. URL opening,
 * dragging, maximizing and the paint notice answer at once with bridge_answer's text.
 * PendingAnswer holds its promise through a shared pointer, so the copy captured by the agent's
 * callback keeps it alive after invoke or fetch has returned.
 */
#include "window/page_bridge.hpp"

#include "bridge/bridge_answer.hpp"
#include "bridge/openable_url.hpp"
#include "shell/agent_connection.hpp"
#include "window/main_window.hpp"

#include <QDesktopServices>
#include <QPromise>
#include <QUrl>

#include <memory>
#include <string>
#include <utility>

namespace vornix::shell {

namespace {

using nlohmann::ordered_json;

QString to_qstring(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A pending answer for the page, settled on the main thread, where the agent's answers arrive.
class PendingAnswer {
 public:
  PendingAnswer() : promise_{std::make_shared<QPromise<QString>>()} { promise_->start(); }

  QFuture<QString> future() const { return promise_->future(); }

  void settle(const ordered_json& body) const {
    // The replace handler turns invalid UTF-8 in the body into replacement characters instead of
    // throwing, so settling cannot fail on the agent's text.
    promise_->addResult(to_qstring(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
    promise_->finish();
  }

 private:
  std::shared_ptr<QPromise<QString>> promise_;
};

}  // namespace

PageBridge::PageBridge(AgentConnection& agent, MainWindow& window, QObject* parent)
    : QObject{parent}, agent_{agent}, window_{window} {}

QFuture<QString> PageBridge::invoke(const QString& command, const QString& arguments) {
  const PendingAnswer answer;
  agent_.page_command(command.toStdString(), arguments.toStdString(),
                      [answer](const ordered_json& body) { answer.settle(body); });
  return answer.future();
}

QFuture<QString> PageBridge::fetch(const QString& request) {
  const PendingAnswer answer;
  agent_.page_fetch(request.toStdString(), [answer](const ordered_json& body) { answer.settle(body); });
  return answer.future();
}

QString PageBridge::openUrl(const QString& url) {
  // A refused URL never reaches the desktop services; the page gets a failure answer, not an
  // exception.
  if (!is_openable_url(url.toStdString())) {
    return to_qstring(bridge_answer(failure<ordered_json>("only http and https URLs can be opened")));
  }
  if (!QDesktopServices::openUrl(QUrl{url, QUrl::StrictMode})) {
    return to_qstring(bridge_answer(failure<ordered_json>("no application opened the URL")));
  }
  return to_qstring(bridge_answer(success(ordered_json{})));
}

QString PageBridge::startDragging() {
  return to_qstring(bridge_answer(success(ordered_json(window_.startDragging()))));
}

QString PageBridge::toggleMaximize() {
  window_.toggleMaximized();
  return to_qstring(bridge_answer(success(ordered_json{})));
}

QString PageBridge::pagesPainted() {
  // std::exchange sets painted_ and returns its old value, so painted is emitted on the first call
  // only, even after the page reloads.
  if (!std::exchange(painted_, true)) Q_EMIT painted();
  return to_qstring(bridge_answer(success(ordered_json{})));
}

}  // namespace vornix::shell
