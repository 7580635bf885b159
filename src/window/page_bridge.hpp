#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

namespace vornix::shell {

class AgentConnection;
class MainWindow;

// The one object the pages reach through the web channel (as "shell"). Every call answers the
// JSON text {"ok":true,"value":...} or {"ok":false,"error":"..."}; the page-side script turns it
// into a resolved or rejected promise. Commands and fetches are the core's, reached through the
// agent's socket; events of the core arrive as eventEmitted.
class PageBridge final : public QObject {
  Q_OBJECT

 public:
  // `agent` must outlive the bridge.
  PageBridge(AgentConnection& agent, MainWindow& window, QObject* parent);

  // A core command by its exact name, with the JSON text of its argument object; the core reads
  // the text and answers with its error when it is not JSON.
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& arguments);
  // The page HTTP plug-in's fetch, carried out by the core (see PageHttp for the JSON of request
  // and answer).
  Q_INVOKABLE QFuture<QString> fetch(const QString& request);
  Q_INVOKABLE QString openUrl(const QString& url);
  Q_INVOKABLE QString startDragging();
  Q_INVOKABLE QString toggleMaximize();
  // The page's first contentful paint: from here on the user sees the pages. Told once per
  // program; a page loaded again is no new start.
  Q_INVOKABLE QString pagesPainted();

  // A core event for the pages.
  void deliverEvent(const QString& event, const QString& payload) { Q_EMIT eventEmitted(event, payload); }

 Q_SIGNALS:
  void eventEmitted(const QString& event, const QString& payload);
  void painted();

 private:
  AgentConnection& agent_;
  MainWindow& window_;
  bool painted_ = false;
};

}  // namespace vornix::shell
