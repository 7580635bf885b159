#pragma once

#include "integration/running_dev_backend.hpp"
#include "soak/fake_obs.hpp"
#include "store/credential_store.hpp"
#include "support/child_process.hpp"
#include "support/environment_override.hpp"
#include "support/temporary_folder.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornix::testing {

// The agent under soak between its two peers: the real headless agent program in a profile and
// data folders of its own, signed in to the real dev backend (which keeps its sessions in a state
// file, so that it can be restarted on the same port), and connected to the fake OBS with a
// stored password. Runs inside with-private-keyring. What the driver threads call (control,
// links_up, relay_up) is safe from any thread; the rest belongs to the test's thread.
class SoakRig {
 public:
  static constexpr const char* demo_email = "demo@vornix.test";

  SoakRig();
  ~SoakRig();
  SoakRig(const SoakRig&) = delete;
  SoakRig& operator=(const SoakRig&) = delete;

  // `vornix-agent login` as a user runs it: its exit code, or nothing when it hung.
  std::optional<int> sign_in();
  void start_agent();

  FakeObs& obs() { return obs_; }
  ChildProcess& agent() { return *agent_; }

  // POST /control/<route> with the demo account's e-mail added to `body`: the status and body of
  // the answer, status 0 while the backend cannot be reached.
  std::pair<unsigned, nlohmann::json> control(const std::string& route, nlohmann::json body) const;
  // The backend has the agent's relay connection.
  bool relay_up() const;
  // The relay is up, the agent's last agent_status said "connected", and the fake OBS has an
  // identified connection.
  bool links_up() const;

  // Kills the backend, leaves the port closed for `down`, and starts it again on the same port
  // with the same state file.
  void restart_backend(std::chrono::milliseconds down);

  // Everything the backend printed, over all its runs.
  std::string backend_output() const;
  // Secrets the agent and the backend must never print.
  std::vector<std::string> secrets() const;

 private:
  std::string backend_url() const;
  // What the backend knows of the agent, or nothing while it cannot tell.
  std::optional<nlohmann::json> agent_report() const;

  EnvironmentOverride profile_{"VORNIX_PROFILE", "soak"};
  TemporaryFolder folder_;
  const std::map<std::string, std::string> agent_environment_;
  const std::string obs_password_;
  FakeObs obs_;
  const std::vector<std::string> backend_options_;
  std::unique_ptr<dev_backend::testing::RunningDevBackend> backend_;
  std::uint16_t backend_port_ = 0;
  std::string earlier_backend_output_;
  std::vector<std::string> demo_passwords_;
  std::unique_ptr<CredentialStore> keyring_;
  std::unique_ptr<ChildProcess> agent_;
};

}  // namespace vornix::testing
