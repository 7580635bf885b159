/*
 * Gives the pages core commands, page HTTP fetches, URL opening and window actions, and wraps
 * every result with bridge_answer into JSON text. The asynchronous calls return a future backed by
 * a PendingAnswer. Its shared promise is copied into the completion callback and fulfilled by a
 * call queued onto the bridge's thread, whichever thread completes it. Core events take the same
 * queued path and reach the pages as eventEmitted.
 */
#include "shell/page_bridge.hpp"

#include "lib/bridge_answer.hpp"
#include "lib/command_dispatcher.hpp"
#include "lib/openable_url.hpp"
#include "lib/page_http.hpp"
#include "shell/main_window.hpp"

#include <QDesktopServices>
#include <QMetaObject>
#include <QPromise>
#include <QUrl>

#include <memory>
#include <string>
#include <utility>

namespace vornix::shell {

namespace {

QString to_qstring(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A pending answer for the page. Settled on the main thread, whatever thread the answer comes
// from, so that the web channel sees every answer where it lives.
class PendingAnswer {
 public:
  explicit PendingAnswer(QObject* context)
      : context_{context}, promise_{std::make_shared<QPromise<QString>>()} {
    promise_->start();
  }

  QFuture<QString> future() const { return promise_->future(); }

  void settle(std::string answer) const {
    QMetaObject::invokeMethod(
        context_,
        [promise = promise_, answer = to_qstring(answer)] {
          promise->addResult(answer);
          promise->finish();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* context_;
  std::shared_ptr<QPromise<QString>> promise_;
};

}  // namespace

PageBridge::PageBridge(CommandDispatcher& dispatcher, PageHttp& page_http, MainWindow& window,
                       QObject* parent)
    : QObject{parent}, dispatcher_{dispatcher}, page_http_{page_http}, window_{window} {}

QFuture<QString> PageBridge::invoke(const QString& command, const QString& arguments) {
  const PendingAnswer answer{this};
  const std::string name = command.toStdString();
  const bool handled = dispatcher_.dispatch(name, arguments.toStdString(), [answer](CommandResult result) {
    answer.settle(bridge_answer(result));
  });
  // An unknown name is still settled through the queue, so its future resolves only after invoke
  // has returned.
  if (!handled) answer.settle(bridge_answer(failure<nlohmann::ordered_json>(unknown_command_error(name))));
  return answer.future();
}

QFuture<QString> PageBridge::fetch(const QString& request) {
  const PendingAnswer answer{this};
  page_http_.fetch(request.toStdString(), [answer](Result<nlohmann::ordered_json> response) {
    answer.settle(bridge_answer(response));
  });
  return answer.future();
}

QString PageBridge::openUrl(const QString& url) {
  // The scheme is checked first. A URL that passes but that no application opens gives the second
  // error, and success carries a null JSON value.
  if (!is_openable_url(url.toStdString())) {
    return to_qstring(bridge_answer(failure<nlohmann::ordered_json>("only http and https URLs can be opened")));
  }
  if (!QDesktopServices::openUrl(QUrl{url, QUrl::StrictMode})) {
    return to_qstring(bridge_answer(failure<nlohmann::ordered_json>("no application opened the URL")));
  }
  return to_qstring(bridge_answer(success(nlohmann::ordered_json{})));
}

QString PageBridge::startDragging() {
  return to_qstring(bridge_answer(success(nlohmann::ordered_json(window_.startDragging()))));
}

QString PageBridge::toggleMaximize() {
  window_.toggleMaximized();
  return to_qstring(bridge_answer(success(nlohmann::ordered_json{})));
}

void PageBridge::deliverEvent(std::string_view event, const EventPayload& payload) {
  QMetaObject::invokeMethod(
      this,
      [this, event = to_qstring(std::string{event}),
       payload = to_qstring(payload.dump(-1, ' ', false, EventPayload::error_handler_t::replace))] {
        Q_EMIT eventEmitted(event, payload);
      },
      Qt::QueuedConnection);
}

}  // namespace vornix::shell
