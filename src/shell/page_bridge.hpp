#pragma once

#include "common/event_bus.hpp"

#include <QFuture>
#include <QObject>
#include <QString>

#include <string_view>

namespace vornix {
class CommandDispatcher;
class PageHttp;
}  // namespace vornix

namespace vornix::shell {

class MainWindow;

// The one object the pages reach through the web channel (as "shell"). Every call answers the
// JSON text {"ok":true,"value":...} or {"ok":false,"error":"..."}; the page-side script turns it
// into a resolved or rejected promise. Events of the core arrive as eventEmitted.
class PageBridge final : public QObject {
  Q_OBJECT

 public:
  PageBridge(CommandDispatcher& dispatcher, PageHttp& page_http, MainWindow& window, QObject* parent);

  // A core command by its exact name, with the JSON text of its argument object.
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& arguments);
  // The page HTTP plug-in's fetch (see PageHttp for the JSON of request and answer).
  Q_INVOKABLE QFuture<QString> fetch(const QString& request);
  Q_INVOKABLE QString openUrl(const QString& url);
  Q_INVOKABLE QString startDragging();
  Q_INVOKABLE QString toggleMaximize();

  // From any thread: delivered to the pages on the main thread, in the order emitted.
  void deliverEvent(std::string_view event, const EventPayload& payload);

 Q_SIGNALS:
  void eventEmitted(const QString& event, const QString& payload);

 private:
  CommandDispatcher& dispatcher_;
  PageHttp& page_http_;
  MainWindow& window_;
};

}  // namespace vornix::shell
