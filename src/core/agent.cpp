#include "core/agent.hpp"

#include "async/spawn_task.hpp"
#include "desktop/user_folders.hpp"
#include "state/credential_store_report.hpp"
#include "core/startup_connection.hpp"
#include "relay_client/relay_client.hpp"
#include "state/status_listeners.hpp"
#include "store/settings_file.hpp"

#include <utility>

namespace vornix {

namespace {

std::shared_ptr<SettingsStore> load_settings_store(const std::filesystem::path& data_dir,
                                                   CredentialStore& credentials,
                                                   std::string relay_api_key, AppHandle app) {
  SettingsFile file{settings_file_path(data_dir), credentials, &app.diagnostics};
  AgentSettings settings = file.load();
  // Whatever the file held, the relay API key is the deployment's.
  settings.api_key = std::move(relay_api_key);
  auto store = std::make_shared<SettingsStore>(
      std::move(settings), std::move(file),
      [app](const SettingsStore& changed) { report_credential_store_status(app, changed); });
  if (secrets_kept_in_memory_only(store->credential_store_status())) {
    report_credential_store_status(app, *store);
  }
  return store;
}

}  // namespace

Agent::Agent(AgentOptions options)
    : credentials_{std::move(options.credentials)},
      app_{events_, *options.diagnostics},
      pages_present_{options.pages_present},
      notify_{std::move(options.notify)},
      stream_notifications_{options.data_dir / stream_notifications_file_name, stream_notifications_form,
                            *options.diagnostics},
      activity_{[this](const ActivityEntry& entry) { tell_of(entry); }},
      permission_{options.data_dir / permission_level_file_name, permission_level_form, *options.diagnostics},
      keep_running_{runtime_.get_executor()},
      settings_{load_settings_store(options.data_dir, *credentials_, std::move(options.relay_api_key),
                                    app_)},
      obs_responses_{make_bounded_channel<ObsResponse>(links_.get_executor())},
      obs_commands_{make_bounded_channel<ObsCommand>(links_.get_executor())},
      relay_commands_{make_bounded_channel<RelayCommand>(links_.get_executor())},
      backend_{http_, *options.diagnostics},
      state_{settings_, obs_commands_.sender, relay_commands_.sender},
      dispatcher_{CommandContext{state_, app_, backend_, options.window, options.launch_at_login, &link_status_,
                                 &activity_, &permission_, &stream_notifications_},
                  runtime_.get_executor()},
      session_keeper_{dispatcher_, *options.diagnostics, std::move(options.pages_present)} {
  auto obs_states = std::make_shared<ObsStateReports>();
  const auto obs_link =
      spawn_obs_client(app_, RequestOversight{permission_, activity_}, links_.get_executor(),
                       std::move(obs_commands_.receiver), std::make_shared<PendingRequests>(), obs_responses_.sender,
                       obs_states, options.obs_timings);
  const auto relay_link =
      spawn_relay_client(app_, RequestOversight{permission_, activity_}, links_.get_executor(),
                         std::move(relay_commands_.receiver), std::move(obs_states),
                         std::move(obs_responses_.receiver), obs_commands_.sender, options.relay_timings);
  // Both run on the links' thread, which starts below: from then on they hand each other requests
  // and answers directly whenever they can.
  obs_link->hand_answers_to(relay_link);
  relay_link->hand_requests_to(obs_link);
  relay_link->tell_refusals_to([this](const RelayRefusal& refusal) { session_keeper_.refused(refusal); });
  register_status_listeners(events_, link_status_);
  spawn_task(runtime_, connect_at_startup(settings_->snapshot(), relay_commands_.sender,
                                          obs_commands_.sender));
  for (unsigned i = 0; i < options.runtime_threads; ++i) {
    runtime_threads_.emplace_back([this] { runtime_.run(); });
  }
  links_thread_ = std::thread{[this] { links_.run(); }};
  system_changes_ = platform::watch_system_changes(
      [diagnostics = options.diagnostics, obs_link, relay_link](platform::SystemChange change) {
        diagnostics->progress(change == platform::SystemChange::woke
                                  ? "[Agent] the machine woke from sleep; checking both links"
                                  : "[Agent] the network changed; checking both links");
        obs_link->recheck();
        relay_link->recheck();
      },
      [diagnostics = options.diagnostics](const std::string& line) { diagnostics->progress(line); });
}

void Agent::tell_of(const ActivityEntry& entry) {
  // Two events per request: not made for nobody, as on a server.
  if (pages_present_()) events_.emit("activity", activity_entry_json(entry));
  if (!stream_notifications_.value()) return;
  if (const auto notice = stream_notice(entry)) notify_(*notice);
}

Agent::~Agent() {
  system_changes_.reset();
  links_keep_running_.reset();
  links_.stop();
  links_thread_.join();
  keep_running_.reset();
  runtime_.stop();
  for (auto& thread : runtime_threads_) thread.join();
}

}  // namespace vornix
