/*
 * Starts the dev backend executable as a child process with the caller's options plus a port and a
 * fresh demo password, then blocks until its standard output announces the listening port. If that
 * line never appears, the constructor throws with the child's standard error. Otherwise
 * sign_in_demo posts to the login route on the learned port with the stored password.
 */
#include "integration/running_dev_backend.hpp"

#include "integration/dev_backend_client.hpp"
#include "integration/throwaway_secret.hpp"

#include <regex>
#include <stdexcept>

namespace vornix::dev_backend::testing {

namespace {

std::vector<std::string> with_port_and_password(std::vector<std::string> options,
                                                std::uint16_t port,
                                                const std::string& demo_password) {
  options.insert(options.end(),
                 {"--port", std::to_string(port), "--demo-password", demo_password});
  return options;
}

}  // namespace

// demo_password_ is declared before process_, so it is already set when the argument list that
// embeds it is built. The child sees the relay API key as an empty value.
RunningDevBackend::RunningDevBackend(const std::vector<std::string>& options, std::uint16_t port)
    : demo_password_{vornix::testing::throwaway_secret()},
      process_{VORNIX_DEV_BACKEND_PATH,
               with_port_and_password(options, port, demo_password_),
               {{"VORNIX_RELAY_API_KEY", ""}}} {
  // Whatever address --host names; the tests call it on the loopback, which 0.0.0.0 includes.
  const std::regex listening{"listening on http://[^:/]+:([0-9]+)\n"};
  const bool ready = vornix::testing::eventually([&] {
    const std::string output = process_.standard_output();
    std::smatch found;
    if (!std::regex_search(output, found, listening)) return false;
    // With port 0 the backend picks a free port, so the port it reports is the only record of
    // which one it took.
    port_ = static_cast<std::uint16_t>(std::stoi(found[1].str()));
    return true;
  });
  if (!ready)
    throw std::runtime_error{"the dev backend did not start: " + process_.standard_error()};
}

SignedIn RunningDevBackend::sign_in_demo() const {
  const HttpReply reply = http_call(port_, "POST", "/user/auth/login",
                                    {{"email", "demo@vornix.test"}, {"password", demo_password_}});
  if (reply.status != 200) throw std::runtime_error{"demo sign-in refused"};
  return {reply.body.at("access_token"), reply.body.at("refresh_token")};
}

}  // namespace vornix::dev_backend::testing
