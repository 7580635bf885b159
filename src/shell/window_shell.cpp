/*
 * Starts the windowed agent. After a single-instance check, WindowShell builds the web profile,
 * page and window, then the core with the window control it needs. Next come the page HTTP plug-in
 * and bridge, wired to the web channel and the core's events, then the tray, link prompt and
 * termination signals, before the private index page loads. Sign-in links from this start and from
 * later starts go to the prompt. Quit from the tray and from termination signals share one path.
 */
#include "shell/window_shell.hpp"

#include "common/build_config.hpp"
#include "common/profile_identifier.hpp"
#include "lib/launch_at_login.hpp"
#include "lib/log_file.hpp"
#include "lib/log_recorder.hpp"
#include "lib/page_http.hpp"
#include "lib/second_start.hpp"
#include "lib/sign_in_link_handler.hpp"
#include "shell/agent_tray.hpp"
#include "shell/asset_scheme_handler.hpp"
#include "shell/bridge_script.hpp"
#include "shell/log_categories.hpp"
#include "shell/log_message_handler.hpp"
#include "shell/main_window.hpp"
#include "shell/page_bridge.hpp"
#include "shell/private_origin.hpp"
#include "shell/private_origin_page.hpp"
#include "shell/queued_window_control.hpp"
#include "shell/scheme_registration.hpp"
#include "shell/sign_in_link_prompt.hpp"
#include "shell/single_instance.hpp"
#include "shell/termination_signals.hpp"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace vornix::shell {

namespace {

QString from_view(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString from_path(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

std::filesystem::path to_path(const QString& path) {
  return std::filesystem::path{path.toStdString()};
}

LogRecorder open_log() {
  const auto folder = log_folder();
  // Without a log folder, records go to standard output only.
  return LogRecorder{STDOUT_FILENO, folder ? LogFile::open(log_file_path(*folder)) : std::nullopt};
}

void describe_application() {
  QApplication::setApplicationName(from_view(build_config::product_name));
  QApplication::setApplicationVersion(from_view(build_config::version));
  QApplication::setDesktopFileName(from_view(build_config::bundle_identifier));
  QApplication::setWindowIcon(QIcon{QStringLiteral(":/vornix/vornix-agent.png")});
  // The window only hides; the agent lives on in the tray until "Quit".
  QApplication::setQuitOnLastWindowClosed(false);
}

// Setup of the window, the core and the tray, in that order; everything lives until the event
// loop ends. Members are declared so that the core goes first and the web engine's objects last.
class WindowShell {
 public:
  // Member initialisers run in declaration order, so the page gets a finished profile and the
  // window gets its page. The profile's storage and scheme handler are set, and the bridge script
  // is inserted, before the page loads anything.
  WindowShell(AgentOptions options, const std::filesystem::path& executable)
      : profile_{QString::fromStdString(profile_identifier())},
        scheme_handler_{embedded_assets(), nullptr},
        page_{&profile_, nullptr},
        window_{&page_},
        window_control_{window_},
        launch_at_login_{platform_launch_at_login(executable)} {
    profile_.setPersistentStoragePath(from_path(options.data_dir / "webview"));
    profile_.setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
                          QString::fromStdString(profile_identifier()));
    profile_.installUrlSchemeHandler(private_scheme, &scheme_handler_);
    page_.scripts().insert(bridge_script());

    // The window control and launch-at-login hooks must be in the options before the core is built
    // from them. A missing launch-at-login gives the core a null pointer.
    options.window = &window_control_;
    options.launch_at_login = launch_at_login_ ? &*launch_at_login_ : nullptr;
    agent_ = std::make_unique<Agent>(std::move(options));

    // The page HTTP plug-in and the bridge need the core's HTTP client, executor and dispatcher,
    // so they follow the core.
    page_http_ = std::make_unique<PageHttp>(agent_->http(), agent_->runtime_executor(),
                                            PageFetchScope{build_config::default_backend_url});
    bridge_ = std::make_unique<PageBridge>(agent_->dispatcher(), *page_http_, window_, nullptr);
    channel_.registerObject(QStringLiteral("shell"), bridge_.get());
    page_.setWebChannel(&channel_);
    // Core events may arrive on any thread; deliverEvent queues them to the bridge's thread in
    // order.
    agent_->events().listen_to_all([bridge = bridge_.get()](std::string_view event, const EventPayload& payload) {
      bridge->deliverEvent(event, payload);
    });

    tray_ = std::make_unique<AgentTray>(window_, AgentTray::Actions{[this] { disconnect_links(); }, [this] { quit(); }},
                                        nullptr);
    prompt_ = std::make_unique<SignInLinkPrompt>([this](const SignInLink& link) { sign_in(link); }, nullptr);
    connect_termination();

    page_.load(private_index_url());
    window_.show();
  }

  ~WindowShell() {
    // The core first: its tasks may still reach the window and the bridge until it has stopped.
    agent_.reset();
  }

  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  void take_second_starts(SingleInstance& instance) {
    // With the window as context, the lambda runs on the window's thread, and the connection drops
    // when the window is destroyed.
    QObject::connect(&instance, &SingleInstance::secondStart, &window_,
                     [this](const std::vector<std::string>& arguments) {
                       window_.showAndFocus();
                       offer_links(arguments);
                     });
  }

  void offer_links(const std::vector<std::string>& arguments) {
    // Only the arguments that sign_in_link_arguments picks out reach the prompt, one offer per
    // link.
    for (const auto& link : sign_in_link_arguments(arguments)) prompt_->offer(link);
  }

 private:
  void disconnect_links() {
    // The tray's Disconnect is the command's: OBS first, then the relay; tokens stay.
    agent_->dispatcher().dispatch("disconnect_all", "", [](CommandResult) {});
  }

  void quit() {
    window_.setQuitting();
    QApplication::quit();
  }

  void sign_in(const SignInLink& link) {
    // The queued control is passed, so any window request the sign-in makes runs on the main
    // thread.
    sign_in_with_link(link, agent_->state(), agent_->events(), &window_control_, agent_->runtime_executor());
  }

  void connect_termination() {
    termination_ = std::make_unique<TerminationSignals>(nullptr);
    // A termination signal takes the same path as the tray's Quit.
    QObject::connect(termination_.get(), &TerminationSignals::terminationRequested, &window_, [this] { quit(); });
  }

  // Destroyed in reverse order: termination, prompt and tray go before the bridge and page HTTP,
  // the window before the page, and the page before its profile.
  QWebEngineProfile profile_;
  AssetSchemeHandler scheme_handler_;
  PrivateOriginPage page_;
  QWebChannel channel_;
  MainWindow window_;
  QueuedWindowControl window_control_;
  std::optional<LaunchAtLogin> launch_at_login_;
  std::unique_ptr<PageHttp> page_http_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<Agent> agent_;
  std::unique_ptr<AgentTray> tray_;
  std::unique_ptr<SignInLinkPrompt> prompt_;
  std::unique_ptr<TerminationSignals> termination_;
};

}  // namespace

bool display_available() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  // A variable counts only when set and non-empty; DISPLAY="" with WAYLAND_DISPLAY unset gives
  // false.
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
#endif
}

int run_window_shell(int& argc, char** argv, AgentOptions options, std::vector<std::string> arguments) {
  // The private scheme is registered before the QApplication exists, as the web engine requires of
  // custom schemes.
  register_private_scheme();
  const LogRecorder log = open_log();
  const LogMessageHandler log_messages{log};

  QApplication application{argc, argv};
  describe_application();

  // The lock is claimed before any desktop registration, so only the running agent writes the link
  // handler entry.
  const auto instance = SingleInstance::claim();
  if (!instance) {
    // A second start exits with 0 once the running agent has its arguments, and with 1 when none
    // answers in time.
    if (SingleInstance::hand_over(arguments)) return 0;
    std::cerr << "vornix-agent: another agent is running but did not answer\n";
    return 1;
  }
  const auto executable = to_path(QApplication::applicationFilePath());
  register_sign_in_scheme(executable);

  // Declared after the instance, the shell is destroyed first, so the lock stays held until the
  // core has stopped.
  WindowShell shell{std::move(options), executable};
  shell.take_second_starts(*instance);
  shell.offer_links(arguments);
  const int exit_code = QApplication::exec();
  qCInfo(shell_category, "quitting");
  return exit_code;
}

}  // namespace vornix::shell
