#pragma once

#include "forwarding/activity_log.hpp"
#include "events/app_handle.hpp"
#include "async/bounded_channel.hpp"
#include "events/event_bus.hpp"
#include "forwarding/obs_command.hpp"
#include "forwarding/obs_response.hpp"
#include "forwarding/relay_command.hpp"
#include "state/app_state.hpp"
#include "backend/backend_session.hpp"
#include "commands/command_dispatcher.hpp"
#include "session/session_keeper.hpp"
#include "backend/http_client.hpp"
#include "desktop/launch_at_login.hpp"
#include "state/link_status.hpp"
#include "state/stream_notice.hpp"
#include "state/stream_notification_setting.hpp"
#include "state/window_control.hpp"
#include "obs_client/obs_client.hpp"
#include "relay_client/relay_client.hpp"
#include "obs_client/pending_requests.hpp"
#include "permission/permission_setting.hpp"
#include "platform/system_changes.hpp"
#include "store/credential_store.hpp"

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vornix {

struct AgentOptions {
  std::filesystem::path data_dir;  // the folder of settings.json and the permission level's file
  std::string relay_api_key;
  std::unique_ptr<CredentialStore> credentials;
  DiagnosticSink* diagnostics = nullptr;  // must outlive the agent
  unsigned runtime_threads = 2;
  ObsClientTimings obs_timings = {};
  RelayClientTimings relay_timings = {};
  // The window shell's services, when there is one; each must outlive the agent.
  WindowControl* window = nullptr;
  const LaunchAtLogin* launch_at_login = nullptr;
  // Whether pages are there: to refresh the session when the backend refuses the access token
  // (whenever they are not, the core does it), and to hear of each request in the activity log
  // (a page that opens later loads the log).
  std::function<bool()> pages_present = [] { return false; };
  // Shows the user a desktop notification, from any thread, when there is a desktop to show it
  // on; it must not call the agent.
  std::function<void(const DesktopNotice&)> notify = [](const DesktopNotice&) {};
};

// The agent's core, the same with or without a window: settings, the channels to the links, the
// status listeners, the commands, and the async runtime they run on. Setup happens in the
// constructor; the runtime runs until the agent is destroyed.
class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  EventBus& events() { return events_; }
  CommandDispatcher& dispatcher() { return dispatcher_; }
  const AppState& state() const { return state_; }
  // For the window shell's own work on the runtime, such as the pages' HTTP requests.
  HttpClient& http() { return http_; }
  boost::asio::any_io_executor runtime_executor() { return runtime_.get_executor(); }

 private:
  // What the pages and the desktop hear of an entry as it is added or settled.
  void tell_of(const ActivityEntry& entry);

  // Declared in the order of setup; the two contexts come first so that they are destroyed last,
  // after everything their tasks refer to has stopped being used. That includes the event
  // listeners: they hold channel ends, whose channels the contexts' services take apart.
  //
  // The two links run on a thread of their own: a request and its answer pass between them
  // without waking another thread, and nothing that blocks on the runtime (the credential store, a
  // command) can hold them up. Their context goes last of all: the channels to the links are made
  // on it, and the runtime's tasks hold ends of them until the runtime goes.
  boost::asio::io_context links_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> links_keep_running_{
      links_.get_executor()};
  boost::asio::io_context runtime_;
  std::unique_ptr<CredentialStore> credentials_;
  EventBus events_;
  AppHandle app_;
  std::function<bool()> pages_present_;
  std::function<void(const DesktopNotice&)> notify_;
  StreamNotificationSetting stream_notifications_;
  ActivityLog activity_;
  PermissionSetting permission_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  std::shared_ptr<SettingsStore> settings_;
  BoundedChannel<ObsResponse> obs_responses_;
  BoundedChannel<ObsCommand> obs_commands_;
  BoundedChannel<RelayCommand> relay_commands_;
  // Destroyed before the runtime, so that the threads of HTTP exchanges still in flight end while
  // their coroutines can be handed back to it.
  HttpClient http_;
  BackendSession backend_;
  LinkStatus link_status_;
  AppState state_;
  CommandDispatcher dispatcher_;
  SessionKeeper session_keeper_;
  std::vector<std::thread> runtime_threads_;
  std::thread links_thread_;
  // Tells both links when the machine woke or its network changed; stops before the links go.
  std::unique_ptr<platform::SystemChangeWatch> system_changes_;
};

}  // namespace vornix
