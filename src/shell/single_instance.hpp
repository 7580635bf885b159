#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace vornix::shell {

// One running agent per user. The first start holds a lock file and listens on a local socket
// that only the same user can reach; a later start finds the lock taken, hands its arguments
// over through the socket and ends.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // The guard for this user, or nothing when another agent holds it.
  static std::unique_ptr<SingleInstance> claim();

  // Hands `arguments` to the running agent; false when none could be reached in time.
  static bool hand_over(const std::vector<std::string>& arguments);

 Q_SIGNALS:
  // A second start, with its arguments.
  void secondStart(const std::vector<std::string>& arguments);

 private:
  explicit SingleInstance(std::unique_ptr<QLockFile> lock);

  void accept_connections();

  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace vornix::shell
