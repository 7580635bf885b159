#pragma once

#include "ipc/core_message.hpp"

#include <QLocalSocket>
#include <QObject>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace vornix::shell {

// The tray's or the window's connection to the core, on the main thread: calls with their
// answers, and the core's events and directives as they arrive. When the connection ends (the
// core has stopped or crashed) `ended` is emitted; neither program has a reason to live on then.
class AgentConnection final : public QObject {
  Q_OBJECT

 public:
  // The answer's body, {"ok":true,"value":...} or {"ok":false,"error":"..."}.
  using Answered = std::function<void(const nlohmann::ordered_json& body)>;
  using DirectiveHandler = std::function<void(const ipc::Directive& directive)>;
  using EventHandler = std::function<void(const ipc::Event& event)>;

  // Connects to the running agent and attaches in `role` ("tray" or "window"); nothing when no
  // agent answers.
  static std::unique_ptr<AgentConnection> open(std::string_view role, QObject* parent);

  void command(std::string_view name, const nlohmann::json& arguments, Answered answered);
  // A page's command and fetch, with the JSON text the page gave, which the core reads (see
  // ipc::page_command_call_line).
  void page_command(std::string_view name, std::string_view arguments_text, Answered answered);
  void page_fetch(std::string_view request_text, Answered answered);
  void control(nlohmann::json message, Answered answered = {});

  void on_directive(DirectiveHandler handler) { on_directive_ = std::move(handler); }
  void on_event(EventHandler handler) { on_event_ = std::move(handler); }

 Q_SIGNALS:
  void ended();

 private:
  explicit AgentConnection(QObject* parent);

  void send(std::string line, Answered answered);
  void read_lines();
  void take(const ipc::CoreMessage& message);

  QLocalSocket socket_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Answered> waiting_;
  DirectiveHandler on_directive_;
  EventHandler on_event_;
};

}  // namespace vornix::shell
