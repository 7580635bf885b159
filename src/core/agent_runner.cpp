#include "core/agent_runner.hpp"

#include "core/agent_calls.hpp"
#include "core/desktop_session.hpp"
#include "core/second_start_hand_over.hpp"
#include "core/sign_in_offers.hpp"
#include "core/window_host.hpp"
#include "build_identity/build_config.hpp"
#include "desktop/child_program.hpp"
#include "platform/platform.hpp"
#include "desktop/companion_program.hpp"
#include "desktop/launch_at_login.hpp"
#include "desktop/log_recorder.hpp"
#include "desktop/sign_in_scheme_registration.hpp"
#include "ipc/agent_exit.hpp"
#include "ipc/core_message.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/local_server.hpp"
#include "ipc/private_runtime_folder.hpp"
#include "backend/page_http.hpp"
#include "session/sign_in_link_arguments.hpp"
#include "session/sign_in_link_handler.hpp"

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace vornix {

namespace {

sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

int complain(std::string_view problem, int exit_code = 1) {
  std::cerr << "vornix-agent: " << problem << '\n';
  return exit_code;
}

// A "quit" from the tray or the command line ends the agent as a termination signal does, so
// that there is one way to stop.
void request_stop() { ::kill(::getpid(), SIGTERM); }

// The agent's processes and services for one run, set up in dependency order and taken down in
// the reverse: the server stops first, so that no call arrives at what is being destroyed.
class AgentRun {
 public:
  // `program` is this agent's own program in a desktop session (the tray's and the window's are
  // found from it), else empty; `log` is the desktop programs' log there, else null.
  AgentRun(AgentOptions options, std::unique_ptr<ipc::LocalServer> server, const RunOptions& run,
           const std::filesystem::path& program, const LogRecorder* log)
      : diagnostics_{*options.diagnostics}, server_{std::move(server)} {
    if (run.desktop) {
      launch_at_login_ = platform_launch_at_login(program);
      options.launch_at_login = launch_at_login_ ? &*launch_at_login_ : nullptr;
      window_.emplace(server_->executor(), companion_program(program, "vornix-agent-window"), run.window_linger,
                      [server = server_.get()](std::string line) { server->send_to(ipc::ClientRole::window, std::move(line)); },
                      diagnostics_);
      options.window = &*window_;
      options.pages_present = [window = &*window_] { return window->has_pages(); };
      options.notify = [server = server_.get()](const DesktopNotice& notice) {
        server->send_to(ipc::ClientRole::tray, ipc::directive_line("notify", {{"text", notice.text}, {"title", notice.title}}));
      };
      // The window's program starts now, on the server's thread, and loads its libraries and its
      // web engine while the agent below is built; its calls wait in the socket until served.
      start_desktop(program, *log);
      desktop_->start(true);
    }
    agent_.emplace(std::move(options));
    page_http_.emplace(agent_->http(), agent_->runtime_executor(), PageFetchScope{build_config::default_backend_url});
    agent_->events().listen_to_all([server = server_.get()](std::string_view event, const EventPayload& payload) {
      if (server->has_client(ipc::ClientRole::window)) server->send_to(ipc::ClientRole::window, ipc::event_line(event, payload));
    });
    calls_.emplace(agent_->dispatcher(), *page_http_, desktop_ ? &*desktop_ : nullptr, request_stop);
    server_->serve(*calls_);
    if (desktop_) {
      for (const auto& link : sign_in_link_arguments(run.arguments)) offer(link);
    }
  }

  ~AgentRun() {
    server_->stop();
    if (desktop_) desktop_->stop();
  }

  AgentRun(const AgentRun&) = delete;
  AgentRun& operator=(const AgentRun&) = delete;

 private:
  // The link handler's registration may start the desktop's own tools, which would compete with
  // the window's start; it waits with the tray.
  void start_desktop(const std::filesystem::path& program, const LogRecorder& log) {
    offers_.emplace(
        [server = server_.get()](std::string line) { server->send_to(ipc::ClientRole::tray, std::move(line)); },
        [this](const SignInLink& link) {
          sign_in_with_link(link, agent_->state(), agent_->events(), &*window_, agent_->runtime_executor());
        });
    desktop_.emplace(server_->executor(), *window_, companion_program(program, "vornix-agent-tray"), *offers_,
                     diagnostics_, [program, &log] { register_sign_in_scheme(program, log); });
  }

  void offer(const std::string& link) {
    boost::asio::post(server_->executor(), [this, link] { offers_->offer(link); });
  }

  DiagnosticSink& diagnostics_;
  std::unique_ptr<ipc::LocalServer> server_;
  std::optional<LaunchAtLogin> launch_at_login_;
  std::optional<WindowHost> window_;
  std::optional<Agent> agent_;
  std::optional<PageHttp> page_http_;
  std::optional<SignInOffers> offers_;
  std::optional<DesktopSession> desktop_;
  std::optional<AgentCalls> calls_;
};

}  // namespace

int run_agent(AgentOptions options, RunOptions run) {
  // Blocked before any thread starts, so that every thread inherits the mask and the signals are
  // only ever taken by the wait below.
  const sigset_t signals = termination_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (auto problem = ipc::agent_socket_path_problem()) {
    return complain(*problem, static_cast<int>(ipc::AgentExit::socket_path_too_long));
  }
  const auto lock = ipc::InstanceLock::acquire(options.data_dir);
  if (!lock) return complain(lock.error());
  const auto folder = ipc::private_runtime_folder();
  if (!folder) return complain(folder.error());
  if (!*lock) {
    if (!run.desktop) {
      return complain("another agent is already running on " + options.data_dir.string() +
                          " (or a vornix-agent command is changing its settings)",
                      static_cast<int>(ipc::AgentExit::another_agent_runs));
    }
    return hand_over_second_start(ipc::agent_socket_path(*folder), run.arguments);
  }

  auto server = ipc::LocalServer::listen(ipc::agent_socket_path(*folder), *options.diagnostics);
  if (!server) return complain(server.error());
  std::optional<LogRecorder> log;
  std::filesystem::path program;
  if (run.desktop) {
    auto own = platform::running_program();
    if (!own) return complain(own.error());
    program = std::move(*own);
    log.emplace(open_log_recorder(LogFile::Start::trimmed));
  }

  {
    const AgentRun agent_run{std::move(options), std::move(*server), run, program, log ? &*log : nullptr};
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
  }
  if (log) log->record("vornix.shell", LogLevel::info, "quitting");
  return 0;
}

}  // namespace vornix
