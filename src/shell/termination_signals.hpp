#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace vornix::shell {

// Turns SIGTERM and SIGINT into a signal on the main thread, so that they end the agent through
// the same orderly quit as the tray's "Quit" and the pages' storage is written before it goes.
class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent);
  ~TerminationSignals() override;

 Q_SIGNALS:
  void terminationRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vornix::shell
