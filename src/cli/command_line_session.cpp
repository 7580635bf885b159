#include "cli/command_line_session.hpp"

#include "cli/agent_access.hpp"
#include "cli/failed_with_reason.hpp"
#include "cli/running_agent_session.hpp"

#include "diagnostics/stream_diagnostics.hpp"
#include "desktop/user_folders.hpp"
#include "backend/backend_session.hpp"
#include "backend/http_client.hpp"
#include "cli/terminal_password.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_file.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace vornix {

namespace {

// The session calls of the agent, with its diagnostic lines, run to completion on this thread.
class CommandLineBackend {
 public:
  CommandLineBackend() : session_{http_, diagnostics_} {}

  template <class T>
  T run(boost::asio::awaitable<T> call) {
    auto result = boost::asio::co_spawn(io_, std::move(call), boost::asio::use_future);
    io_.restart();
    io_.run();
    return result.get();
  }

  BackendSession& session() { return session_; }

 private:
  StreamDiagnostics diagnostics_{STDOUT_FILENO, STDERR_FILENO};
  boost::asio::io_context io_;  // outlives the client, as the client requires
  HttpClient http_;
  BackendSession session_;
};

// Settings and secrets as the agent keeps them, read back: what the agent will find at its next
// start. A credential store that cannot be reached shows here, where the agent itself would keep
// the secrets in memory for the session, which for this process ends at once.
bool stored_as(SettingsFile& file, const AgentSettings& settings) {
  return file.load() == settings;
}

int log_in(const std::filesystem::path& data_dir, const CommandLineLogin& login) {
  const auto credentials = make_platform_credential_store();
  SettingsFile file{settings_file_path(data_dir), *credentials};
  AgentSettings settings = file.load();
  if (login.backend_url) settings.vornix_backend_url = *login.backend_url;

  const auto password = read_password("Password: ");
  if (!password) return failed("no password given");

  CommandLineBackend backend;
  const auto tokens =
      backend.run(backend.session().login(settings.vornix_backend_url, login.email, *password));
  if (!tokens) return failed(tokens.error());

  settings.access_token = tokens->access_token;
  settings.refresh_token = tokens->refresh_token;
  file.save(settings);
  if (!stored_as(file, settings)) {
    // Leave no session behind that nobody holds.
    backend.run(backend.session().logout(settings.vornix_backend_url, tokens->access_token));
    return failed("signed in, but the session could not be stored (is the credential store "
                  "reachable?); signed out again");
  }
  std::cout << "Signed in as " << login.email << "; the agent uses this session from its next start.\n";
  return 0;
}

int log_out(const std::filesystem::path& data_dir) {
  const auto credentials = make_platform_credential_store();
  SettingsFile file{settings_file_path(data_dir), *credentials};
  const AgentSettings signed_in = file.load();
  if (signed_in.access_token.empty() && signed_in.refresh_token.empty()) {
    std::cout << "Not signed in.\n";
    return 0;
  }

  // Forgotten before the backend is asked, so that a backend that never answers cannot keep the
  // session here.
  AgentSettings signed_out = signed_in;
  signed_out.access_token.clear();
  signed_out.refresh_token.clear();
  file.save(signed_out);
  const bool forgotten = stored_as(file, signed_out);
  Result<void> revoked;
  if (!signed_in.access_token.empty()) {
    CommandLineBackend backend;
    revoked = backend.run(backend.session().logout(signed_in.vornix_backend_url, signed_in.access_token));
  }
  if (!forgotten) {
    return failed("the session tokens could not be removed (is the credential store reachable?)");
  }
  if (!revoked) return failed(signed_out_but_not_revoked(revoked.error()));
  std::cout << "Signed out.\n";
  return 0;
}

}  // namespace

std::string signed_out_but_not_revoked(std::string_view reason) {
  return "signed out here, but the backend could not be told (" + std::string{reason} +
         "); the session may stay valid there until it expires";
}

int log_in_from_command_line(const std::filesystem::path& data_dir, const CommandLineLogin& login) {
  return reporting_bugs([&] {
    auto access = reach_agent_or_lock(data_dir);
    if (const auto* refusal = std::get_if<VerbRefusal>(&access)) return refusal->exit_code;
    if (auto* agent = std::get_if<ipc::AgentSocketClient>(&access)) return log_in_through_agent(*agent, login);
    return log_in(data_dir, login);
  });
}

int log_out_from_command_line(const std::filesystem::path& data_dir) {
  return reporting_bugs([&] {
    auto access = reach_agent_or_lock(data_dir);
    if (const auto* refusal = std::get_if<VerbRefusal>(&access)) return refusal->exit_code;
    if (auto* agent = std::get_if<ipc::AgentSocketClient>(&access)) return log_out_through_agent(*agent);
    return log_out(data_dir);
  });
}

}  // namespace vornix
