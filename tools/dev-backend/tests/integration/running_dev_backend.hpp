#pragma once

#include "support/child_process.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vornix::dev_backend::testing {

struct SignedIn {
  std::string access_token;
  std::string refresh_token;
};

// The real vornix-dev-backend on a loopback port (and others, as its options say), with a throwaway demo password and no api-key
// from this process's environment. Killed when the object goes.
class RunningDevBackend {
 public:
  // Port 0 picks a free one; a given port lets a restarted backend take its predecessor's place.
  explicit RunningDevBackend(const std::vector<std::string>& options = {}, std::uint16_t port = 0);

  std::uint16_t port() const { return port_; }
  const std::string& demo_password() const { return demo_password_; }
  vornix::testing::ChildProcess& process() { return process_; }

  // Signs the demo account in over HTTP.
  SignedIn sign_in_demo() const;

 private:
  std::string demo_password_;
  vornix::testing::ChildProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace vornix::dev_backend::testing
