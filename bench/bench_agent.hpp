#pragma once

#include "store/credential_store.hpp"
#include "support/child_process.hpp"
#include "support/temporary_folder.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <sys/types.h>

namespace vornix::bench {

// The real headless agent program in a profile ("bench") and data folders of its own, set to
// connect at start: settings.json names the OBS-like responder and the bench's relay endpoint, and
// the credential store holds a throwaway OBS password (the responder asks for none, but without
// one the agent does not connect OBS at start) and a throwaway token pair (without an access
// token it does not connect the relay). Must run inside with-private-keyring: the secrets go to
// whatever Secret Service the session bus offers. Secrets are never printed.
class BenchAgent {
 public:
  BenchAgent(std::string program, std::uint16_t obs_port, std::uint16_t relay_port);
  // Stops the agent and removes the secrets.
  ~BenchAgent();
  BenchAgent(const BenchAgent&) = delete;
  BenchAgent& operator=(const BenchAgent&) = delete;

  // What the relay endpoint must see in the agent's opening request.
  const std::string& access_token() const { return access_token_; }

  // Starts `vornix-agent --headless`; answers the moment just before it was spawned.
  std::chrono::steady_clock::time_point start();
  // Starts `vornix-agent` in the desktop session of this process's display, its hidden window's
  // program ending after `linger`; answers the moment just before it was spawned.
  std::chrono::steady_clock::time_point start_with_window(std::chrono::seconds linger);
  // The agent's socket, for the bench to act as its tray.
  std::filesystem::path socket_path() const;
  pid_t pid() const { return agent_->pid(); }
  // Whether the agent is still running.
  bool running();
  // SIGTERM, as a user ends it; its exit code, or nothing when it had to be killed.
  std::optional<int> stop();

  // How many lines the agent wrote to standard output and error together that contain `text`.
  std::size_t lines_containing(const std::string& text) const;
  // The agent's standard error, for a failure report.
  std::string standard_error() const;

 private:
  const std::string program_;
  testing::TemporaryFolder folder_;
  const std::string access_token_;
  std::unique_ptr<CredentialStore> keyring_;
  std::unique_ptr<testing::ChildProcess> agent_;
};

}  // namespace vornix::bench
