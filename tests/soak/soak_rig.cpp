/*
 * Sets up the soak test's whole world and tears it down: a private folder holding the agent's XDG
 * directories, a fake OBS guarded by a throwaway password, and a dev backend that keeps its
 * sessions in a state file. The constructor writes the settings file and the OBS password that the
 * agent will find, so `sign_in` and `start_agent` only launch programs. `agent()` dereferences
 * `agent_`, so `start_agent` must run before it. `restart_backend` keeps the port and gathers each
 * run's output and demo password, so `backend_output` and `secrets` cover every run.
 */
#include "soak/soak_rig.hpp"

#include "integration/dev_backend_client.hpp"
#include "integration/throwaway_secret.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_json.hpp"

#include <exception>
#include <thread>

namespace vornix::testing {

namespace {

using namespace std::chrono_literals;
using dev_backend::testing::http_call;
using dev_backend::testing::RunningDevBackend;
using nlohmann::json;

// Comes from a compile-time macro, so the path to the agent program is fixed when the test is
// built.
const std::string agent_program = VORNIX_AGENT_PATH;
// Relative to the rig's folder and under `data`, the folder the agent is given as XDG_DATA_HOME.
const std::string settings_path = "data/com.vornix.agent.soak/settings.json";

// A fixed mmap threshold: glibc otherwise raises it after the first megabyte buffer is freed and
// keeps later ones cached in its arenas, so that the agent's resident memory after a flood would
// tell what the allocator keeps rather than what the agent still holds.
std::map<std::string, std::string> agent_environment_in(const TemporaryFolder& folder) {
  const std::string root = folder.path().string();
  return {{"MALLOC_MMAP_THRESHOLD_", "262144"},
          {"VORNIX_PROFILE", "soak"},
          {"XDG_DATA_HOME", root + "/data"},
          {"XDG_RUNTIME_DIR", root + "/run"},
          {"XDG_CONFIG_HOME", root + "/config"},
          {"XDG_STATE_HOME", root + "/state"},
          {"XDG_CACHE_HOME", root + "/cache"}};
}

// Pings often, so that the agent answers many while it is flooded; gives up on an answer soon,
// so that requests lost to a fault do not hold the senders long.
std::vector<std::string> backend_options_in(const TemporaryFolder& folder) {
  return {"--ping-interval", "1s", "--control-timeout", "5s", "--state-file",
          (folder.path() / "backend-state.json").string()};
}

}  // namespace

// Members initialise in declaration order, not list order: `folder_` exists before
// `agent_environment_in` reads it, and `backend_` runs before `backend_port_` and
// `demo_passwords_` read from it.
SoakRig::SoakRig()
    : agent_environment_{agent_environment_in(folder_)},
      obs_password_{throwaway_secret()},
      obs_{obs_password_},
      backend_options_{backend_options_in(folder_)},
      backend_{std::make_unique<RunningDevBackend>(backend_options_)},
      backend_port_{backend_->port()},
      demo_passwords_{backend_->demo_password()},
      keyring_{make_platform_credential_store()} {
  AgentSettings settings;
  settings.obs_host = "127.0.0.1";
  settings.obs_port = obs_.port();
  settings.vornix_backend_url = backend_url();
  // With a folder at /tmp/x this writes /tmp/x/data/com.vornix.agent.soak/settings.json.
  folder_.write(settings_path, settings_file_text(settings));
  // The OBS password goes into the credential store, not the settings file.
  keyring_->write("obsPassword", obs_password_);
}

SoakRig::~SoakRig() {
  // Stops the agent (killing it if still running) before its keyring entries are blanked.
  agent_.reset();
  for (const char* account : {"accessToken", "refreshToken", "obsPassword"}) keyring_->write(account, "");
}

std::optional<int> SoakRig::sign_in() {
  // Rewritten on each call from the current backend run's demo password; the file becomes the
  // login's standard input.
  folder_.write("password", backend_->demo_password() + "\n");
  ChildProcess login{agent_program,
                     {"login", "--email", demo_email, "--backend", backend_url()},
                     agent_environment_,
                     folder_.path() / "password"};
  // Nothing when the login did not exit within 30 s or died by a signal; `login` is then killed as
  // it goes out of scope.
  return login.wait_for_exit(30s);
}

void SoakRig::start_agent() {
  agent_ = std::make_unique<ChildProcess>(agent_program, std::vector<std::string>{"--headless"},
                                          agent_environment_);
}

std::pair<unsigned, json> SoakRig::control(const std::string& route, json body) const {
  body["email"] = demo_email;
  // Any exception from the HTTP call, such as while the backend is restarting, becomes status 0
  // with a null body.
  try {
    const auto reply = http_call(backend_port_, "POST", "/control/" + route, body);
    return {reply.status, reply.body};
  } catch (const std::exception&) {
    return {0, nullptr};
  }
}

std::optional<json> SoakRig::agent_report() const {
  try {
    const auto report =
        http_call(backend_port_, "GET", std::string{"/control/agent-status?email="} + demo_email);
    // A non-200 answer or a body that is not an object counts as "cannot tell".
    if (report.status != 200 || !report.body.is_object()) return std::nullopt;
    return report.body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool SoakRig::relay_up() const {
  const auto report = agent_report();
  // A missing key falls back to null, which is not `true`, so only a literal boolean true counts.
  return report && report->value("agent_connected", json{}) == true;
}

bool SoakRig::links_up() const {
  // Checks the fake OBS first, which costs no HTTP request.
  if (!obs_.identified()) return false;
  const auto report = agent_report();
  return report && report->value("agent_connected", json{}) == true &&
         report->value("agent_status", json{}) == "connected";
}

void SoakRig::restart_backend(std::chrono::milliseconds down) {
  // Read before the reset, because the process and its output go with the old backend object.
  earlier_backend_output_ += backend_->process().standard_output();
  backend_.reset();
  std::this_thread::sleep_for(down);
  // Same port and same state-file options, so the agent's configured URL still points at it and
  // its sessions survive.
  backend_ = std::make_unique<RunningDevBackend>(backend_options_, backend_port_);
  demo_passwords_.push_back(backend_->demo_password());
}

std::string SoakRig::backend_output() const {
  return earlier_backend_output_ + backend_->process().standard_output();
}

std::vector<std::string> SoakRig::secrets() const {
  // Every run's demo password plus the OBS password; tokens are added only when non-empty, since
  // an empty string is found in any output.
  std::vector<std::string> secrets = demo_passwords_;
  secrets.push_back(obs_password_);
  for (const char* account : {"accessToken", "refreshToken"}) {
    if (const auto secret = keyring_->read(account); secret && !secret->empty()) secrets.push_back(*secret);
  }
  return secrets;
}

std::string SoakRig::backend_url() const { return "ws://127.0.0.1:" + std::to_string(backend_port_); }

}  // namespace vornix::testing
