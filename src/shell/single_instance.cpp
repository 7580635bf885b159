#include "shell/single_instance.hpp"

#include "common/profile_identifier.hpp"
#include "lib/second_start.hpp"
#include "lib/user_folder.hpp"
#include "shell/log_categories.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace vornix::shell {

namespace {

// A second start's message is one short line; anything longer is no agent's.
constexpr qint64 message_limit = 64 * 1024;
constexpr int hand_over_time_limit_ms = 10000;

// In the user's runtime folder when there is one (private to the user), else the temporary one;
// the user id in the name keeps users apart there.
QString guard_base() {
  const auto runtime = environment_folder("XDG_RUNTIME_DIR");
  const QString folder = runtime ? QString::fromStdString(runtime->string()) : QDir::tempPath();
  return QStringLiteral("%1/%2-%3")
      .arg(folder, QString::fromStdString(profile_identifier()))
      .arg(::getuid());
}

QString lock_path() { return guard_base() + QStringLiteral(".lock"); }
QString socket_path() { return guard_base() + QStringLiteral(".socket"); }

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim() {
  auto lock = std::make_unique<QLockFile>(lock_path());
  // Only a lock whose process has gone is stale, however long a real one is held.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return nullptr;
  return std::unique_ptr<SingleInstance>{new SingleInstance{std::move(lock)}};
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock) : lock_{std::move(lock)} {
  // The lock is ours, so a socket left behind can only be a crashed agent's.
  QLocalServer::removeServer(socket_path());
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socket_path())) {
    qCWarning(shell_category, "second starts cannot reach this agent: %s", qUtf8Printable(server_.errorString()));
  }
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

void SingleInstance::accept_connections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > message_limit) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(message_limit);
      socket->disconnectFromServer();
      const auto arguments = decode_second_start(std::string_view{line.constData(), static_cast<std::size_t>(line.size())});
      if (!arguments) {
        qCWarning(shell_category, "ignored a malformed message on the single-instance socket");
        return;
      }
      Q_EMIT secondStart(*arguments);
    });
  }
}

bool SingleInstance::hand_over(const std::vector<std::string>& arguments) {
  const QByteArray message = QByteArray::fromStdString(encode_second_start(arguments));
  QElapsedTimer elapsed;
  elapsed.start();
  // The running agent may hold the lock a moment before it listens.
  while (elapsed.elapsed() < hand_over_time_limit_ms) {
    QLocalSocket socket;
    socket.connectToServer(socket_path());
    if (socket.waitForConnected(1000)) {
      socket.write(message);
      const bool sent = socket.waitForBytesWritten(hand_over_time_limit_ms);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return sent;
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace vornix::shell
