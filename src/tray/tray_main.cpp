// The tray program: the icon and its menu, and the questions about sign-in links, for as long as
// the core runs. Small on purpose (Qt Widgets only, no web engine): it is there all day.

#include "shell/agent_connection.hpp"
#include "shell/qt_program.hpp"
#include "shell/termination_signals.hpp"
#include "tray/agent_tray.hpp"
#include "tray/application_reopen_filter.hpp"
#include "tray/sign_in_link_open_filter.hpp"
#include "tray/sign_in_link_prompt.hpp"

#include <QApplication>

namespace vornix::shell {

namespace {

class TrayProgram {
 public:
  explicit TrayProgram(AgentConnection& agent)
      : tray_{AgentTray::Actions{
                  .open_settings = [&agent] { agent.control({{"control", "show_window"}}); },
                  .toggle_window = [&agent] { agent.control({{"control", "toggle_window"}}); },
                  // The tray's Disconnect is the command's: OBS first, then the relay; tokens stay.
                  .disconnect = [&agent] { agent.command("disconnect_all", nlohmann::json::object(), {}); },
                  .quit = [&agent] { agent.control({{"control", "quit"}}); },
              },
              nullptr},
        prompt_{[&agent](std::uint64_t question, bool accepted) {
                  agent.control({{"accepted", accepted}, {"control", "answer_sign_in"}, {"question", question}});
                },
                nullptr},
        // A link the system hands the running application goes the way of a second start's
        // argument: the core shows the window and has the user asked before it signs in.
        links_{[&agent](const std::string& link) {
                 agent.control({{"arguments", nlohmann::json::array({link})}, {"control", "second_start"}});
               },
               nullptr}
#if defined(Q_OS_MACOS)
        ,
        // Of the three programs the tray is the one there as long as the core: the Dock's icon.
        reopen_{[&agent] { agent.control({{"control", "show_window"}}); }, nullptr}
#endif
  {
    agent.on_directive([this](const ipc::Directive& directive) {
      if (directive.name == "ask_sign_in") prompt_.ask(directive.message.value("question", std::uint64_t{0}));
      if (directive.name == "notify") notify(directive.message);
    });
    QObject::connect(&agent, &AgentConnection::ended, &tray_, [] { QApplication::quit(); });
    QObject::connect(&termination_, &TerminationSignals::terminationRequested, &tray_, [] { QApplication::quit(); });
  }

 private:
  void notify(const nlohmann::ordered_json& message) {
    const auto title = message.find("title");
    const auto text = message.find("text");
    if (title == message.end() || !title->is_string() || text == message.end() || !text->is_string()) return;
    tray_.notify(from_view(title->get_ref<const std::string&>()), from_view(text->get_ref<const std::string&>()));
  }

  AgentTray tray_;
  SignInLinkPrompt prompt_;
  SignInLinkOpenFilter links_;
#if defined(Q_OS_MACOS)
  ApplicationReopenFilter reopen_;
#endif
  TerminationSignals termination_{nullptr};
};

}  // namespace

}  // namespace vornix::shell

int main(int argc, char** argv) {
  return vornix::shell::run_qt_program(argc, argv, "tray", [](vornix::shell::AgentConnection& agent) {
    const vornix::shell::TrayProgram tray{agent};
    return QApplication::exec();
  });
}
