/*
 * The client side of the core's local socket, used as one newline-terminated message per line.
 * Each call takes the current next_id_, and a callback given with it waits in waiting_ under that
 * id. read_lines reacts to readyRead and parses each complete line. take sends answers to their
 * callbacks by id, and events and directives to the handlers. open blocks while it connects and
 * checks the listener.
 */
#include "shell/agent_connection.hpp"

#include "ipc/client_message.hpp"
#include "ipc/peer_user.hpp"
#include "ipc/private_runtime_folder.hpp"
#include "shell/log_categories.hpp"

#include <utility>
#include <variant>

namespace vornix::shell {

namespace {

// The time open blocks in waitForConnected before reporting that the agent cannot be reached.
constexpr int connect_time_limit_ms = 5000;

}  // namespace

AgentConnection::AgentConnection(QObject* parent) : QObject{parent} {
  connect(&socket_, &QLocalSocket::readyRead, this, &AgentConnection::read_lines);
  connect(&socket_, &QLocalSocket::disconnected, this, &AgentConnection::ended);
}

// Each failure is logged and returns null, which destroys the half-made connection. attach is the
// first thing written, and only after the listener check.
std::unique_ptr<AgentConnection> AgentConnection::open(std::string_view role, QObject* parent) {
  const auto folder = ipc::private_runtime_folder();
  if (!folder) {
    qCWarning(shell_category, "%s", folder.error().c_str());
    return nullptr;
  }
  const std::string socket_path = ipc::agent_socket_path(*folder).string();
  std::unique_ptr<AgentConnection> connection{new AgentConnection{parent}};
  connection->socket_.connectToServer(QString::fromStdString(socket_path));
  if (!connection->socket_.waitForConnected(connect_time_limit_ms)) {
    qCWarning(shell_category, "cannot reach the agent: %s", qUtf8Printable(connection->socket_.errorString()));
    return nullptr;
  }
  // The window sends the OBS password and sign-in links over this socket.
  if (const auto foreign = ipc::foreign_listener(static_cast<int>(connection->socket_.socketDescriptor()), socket_path)) {
    qCWarning(shell_category, "%s", foreign->c_str());
    return nullptr;
  }
  // Sent with no callback, so the attach answer finds no waiting entry and is discarded.
  connection->control({{"control", "attach"}, {"role", role}});
  return connection;
}

// The call line and the waiting_ key both read next_id_ before send increments it, so an answer's
// id finds its callback.
void AgentConnection::command(std::string_view name, const nlohmann::json& arguments, Answered answered) {
  send(ipc::command_call_line(next_id_, name, arguments), std::move(answered));
}

void AgentConnection::page_command(std::string_view name, std::string_view arguments_text, Answered answered) {
  send(ipc::page_command_call_line(next_id_, name, arguments_text), std::move(answered));
}

void AgentConnection::page_fetch(std::string_view request_text, Answered answered) {
  send(ipc::page_fetch_call_line(next_id_, request_text), std::move(answered));
}

void AgentConnection::control(nlohmann::json message, Answered answered) {
  send(ipc::control_call_line(next_id_, std::move(message)), std::move(answered));
}

void AgentConnection::send(std::string line, Answered answered) {
  // next_id_ advances even without a callback, so each line gets its own id. For example, attach
  // uses id 1 and leaves no entry, and the first command then uses id 2.
  if (answered) waiting_.emplace(next_id_, std::move(answered));
  ++next_id_;
  socket_.write(line.data(), static_cast<qint64>(line.size()));
}

void AgentConnection::read_lines() {
  // canReadLine is true only once a newline has arrived. A partial line stays buffered until the
  // next readyRead.
  while (socket_.canReadLine()) {
    QByteArray line = socket_.readLine();
    // Removes the trailing newline that readLine keeps.
    line.chop(1);
    const auto message = ipc::parse_core_message(std::string_view{line.constData(), static_cast<std::size_t>(line.size())});
    // A bad line is skipped and the loop goes on with the next one.
    if (!message) {
      qCWarning(shell_category, "ignored a malformed message from the agent");
      continue;
    }
    take(*message);
  }
}

void AgentConnection::take(const ipc::CoreMessage& message) {
  if (const auto* answer = std::get_if<ipc::Answer>(&message)) {
    // An answer without an id belongs to no call, so it is only logged. The replace handler lets
    // invalid UTF-8 in the body be printed without throwing.
    if (!answer->id) {
      qCWarning(shell_category, "the agent refused a message: %s", answer->body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
      return;
    }
    const auto waiting = waiting_.find(*answer->id);
    // An answer to a call made without a callback, or one already answered, is dropped.
    if (waiting == waiting_.end()) return;
    // The entry is moved out and erased before the callback runs, so calls the callback makes can
    // add to waiting_ freely.
    const Answered answered = std::move(waiting->second);
    waiting_.erase(waiting);
    answered(answer->body);
  } else if (const auto* event = std::get_if<ipc::Event>(&message)) {
    if (on_event_) on_event_(*event);
  } else if (on_directive_) {
    on_directive_(std::get<ipc::Directive>(message));
  }
}

}  // namespace vornix::shell
