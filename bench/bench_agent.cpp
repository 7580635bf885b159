/*
 * Sets up and drives one run of the agent program for the bench. The constructor writes a settings
 * file into a temporary folder and three freshly generated secrets into the credential store of
 * the "bench" profile. start or start_with_window then spawns the program with every XDG directory
 * pointing into that folder, so the program reads those settings and keeps its socket there.
 * running, stop and the output readers act on that child. The destructor releases the child before
 * it overwrites the three secrets with empty values.
 */
#include "bench_agent.hpp"

#include "store/platform_credential_store.hpp"
#include "store/settings_json.hpp"

#include <array>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vornix::bench {

namespace {

using namespace std::chrono_literals;

constexpr const char* profile = "bench";
// Relative to the temporary folder; it lands under the XDG_DATA_HOME that agent_environment gives
// the child.
const std::string settings_path = "data/com.vornix.agent.bench/settings.json";
// The same three accounts the constructor fills and the destructor overwrites.
const std::array<const char*, 3> secret_accounts{"obsPassword", "accessToken", "refreshToken"};

// Fresh for every run, so that nothing real-looking is ever stored and no earlier run's value can
// be taken for this one.
std::string throwaway_secret(const std::string& kind) {
  // Each call draws anew. Four unsigned values are written back to back in hex after the kind, for
  // example "bench-obs-" followed by hex digits.
  std::random_device random;
  std::ostringstream text;
  text << "bench-" << kind << '-' << std::hex << random() << random() << random() << random();
  return text.str();
}

// The credential store answers for the profile named in this process's environment: the agent's.
// Only a private one, never the user's own keyring.
std::unique_ptr<CredentialStore> bench_profile_keyring() {
  // Only checks that the variable is set; its value is never looked at. Throwing here, before
  // setenv, leaves this process's profile untouched.
  if (std::getenv("VORNIX_PRIVATE_KEYRING") == nullptr) {
    throw std::runtime_error{
        "run the bench inside tests/integration/with-private-keyring, which gives it a Secret "
        "Service of its own (scripts/bench does)"};
  }
  ::setenv("VORNIX_PROFILE", profile, 1);
  return make_platform_credential_store();
}

std::map<std::string, std::string> agent_environment(const testing::TemporaryFolder& folder) {
  // Every XDG directory is a subfolder of the temporary folder. That is why settings_path and
  // socket_path are given relative to it: "data/…" is under XDG_DATA_HOME and "run/…" is under
  // XDG_RUNTIME_DIR.
  const std::string root = folder.path().string();
  return {{"VORNIX_PROFILE", profile},
          {"XDG_DATA_HOME", root + "/data"},
          {"XDG_RUNTIME_DIR", root + "/run"},
          {"XDG_CONFIG_HOME", root + "/config"},
          {"XDG_STATE_HOME", root + "/state"},
          {"XDG_CACHE_HOME", root + "/cache"}};
}

std::size_t lines_with(const std::string& output, const std::string& text) {
  std::size_t count = 0;
  std::istringstream lines{output};
  // Counts matching lines, not matches: a line holding the text twice counts once. A last line
  // without a newline is still read.
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

// Members initialise in declaration order, so folder_ exists before the body writes into it and
// keyring_ is ready before the secrets are stored.
BenchAgent::BenchAgent(std::string program, std::uint16_t obs_port, std::uint16_t relay_port)
    : program_{std::move(program)},
      access_token_{throwaway_secret("access")},
      keyring_{bench_profile_keyring()} {
  AgentSettings settings;
  settings.obs_host = "127.0.0.1";
  settings.obs_port = obs_port;
  settings.vornix_backend_url = "ws://127.0.0.1:" + std::to_string(relay_port);
  folder_.write(settings_path, settings_file_text(settings));
  // The writes run in the order shown, and && stops at the first one that fails.
  const bool stored = keyring_->write("obsPassword", throwaway_secret("obs")) &&
                      keyring_->write("accessToken", access_token_) &&
                      keyring_->write("refreshToken", throwaway_secret("refresh"));
  if (!stored) throw std::runtime_error{"the credential store did not take the agent's secrets"};
}

BenchAgent::~BenchAgent() {
  // Releases the child first, so the secrets are overwritten only once the agent object is gone.
  agent_.reset();
  for (const char* account : secret_accounts) keyring_->write(account, "");
}

std::chrono::steady_clock::time_point BenchAgent::start() {
  // Taken before the spawn, so the time spent starting the process counts toward every
  // start-to-link figure measured from it.
  const auto now = std::chrono::steady_clock::now();
  agent_ = std::make_unique<testing::ChildProcess>(program_, std::vector<std::string>{"--headless"},
                                                   agent_environment(folder_));
  return now;
}

std::chrono::steady_clock::time_point BenchAgent::start_with_window(std::chrono::seconds linger) {
  auto environment = agent_environment(folder_);
  environment["VORNIX_WINDOW_LINGER_SECONDS"] = std::to_string(linger.count());
  // As root (CI) the web engine's sandbox cannot start; there is no GPU on these machines.
  environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
  environment["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
  const auto now = std::chrono::steady_clock::now();
  // No arguments, unlike start's --headless, so the program comes up with its window.
  agent_ = std::make_unique<testing::ChildProcess>(program_, std::vector<std::string>{}, environment);
  return now;
}

std::filesystem::path BenchAgent::socket_path() const {
  return folder_.path() / "run" / (std::string{"com.vornix.agent."} + profile) / "agent.socket";
}

bool BenchAgent::running() {
  // A reaped agent, whatever ended it, is no longer there to signal.
  return agent_ && !agent_->wait_for_exit(0ms) && ::kill(agent_->pid(), 0) == 0;
}

std::optional<int> BenchAgent::stop() {
  if (!agent_) return std::nullopt;
  // Waits up to 10 s for the exit code.
  agent_->signal(SIGTERM);
  return agent_->wait_for_exit(10s);
}

std::size_t BenchAgent::lines_containing(const std::string& text) const {
  if (!agent_) return 0;
  return lines_with(agent_->standard_output(), text) + lines_with(agent_->standard_error(), text);
}

std::string BenchAgent::standard_error() const { return agent_ ? agent_->standard_error() : std::string{}; }

}  // namespace vornix::bench
