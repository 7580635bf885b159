#pragma once

// The headless agent program in a network namespace of its own, joined by a veth pair to the
// test's namespace (which in-network-namespace made), where the dev backend runs: the agent is at
// 10.77.0.1 and sees the test's namespace at 10.77.0.2, and nothing else. Its verbs run in its
// namespace too; its local socket is a file, which both namespaces share. There is no Secret
// Service: the agent keeps its secrets in memory.

#include "integration/running_dev_backend.hpp"
#include "support/child_process.hpp"
#include "support/temporary_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornix::testing {

inline const std::string agent_address = "10.77.0.1";
inline const std::string network_address = "10.77.0.2";  // the test's namespace, seen from the agent's
inline const std::string demo_email = "demo@vornix.test";

// Runs a shell script to its end; answers its output when it fails, else nothing.
inline std::string run_script(const std::string& script) {
  ChildProcess shell{"/bin/sh", {"-c", script}, {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}};
  const auto status = shell.wait_for_exit(std::chrono::seconds{20});
  return status == 0 ? "" : "`" + script + "` failed: " + shell.standard_output() + shell.standard_error();
}

class NamespacedAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VORNIX_INSIDE_NETWORK_NAMESPACE"), nullptr)
        << "run this test through tests/integration/in-network-namespace";
    const std::string holder = std::to_string(agent_network_.pid());
    ASSERT_TRUE(eventually([&] { return net_namespace_of(holder) != net_namespace_of("self"); }));
    agent_namespace_ = "--net=/proc/" + holder + "/ns/net";
    ASSERT_EQ(run_script("ip link add vx-agent type veth peer name vx-net && ip link set vx-agent netns " + holder +
                         " && ip addr add " + network_address + "/24 dev vx-net && ip link set vx-net up"),
              "");
    ASSERT_EQ(in_agent_namespace("ip link set lo up && ip addr add " + agent_address +
                                 "/24 dev vx-agent && ip link set vx-agent up"),
              "");
    backend.emplace(backend_options());
    data_home.write("com.vornix.agent/settings.json", R"({"vornixBackendUrl": ")" + backend_url() + R"("})");
    data_home.write("password", backend->demo_password() + "\n");
  }

  virtual std::vector<std::string> backend_options() const { return {"--host", "0.0.0.0"}; }
  // Where the agent finds the backend.
  virtual std::string backend_host() const { return network_address; }
  std::string backend_url() const { return "ws://" + backend_host() + ":" + std::to_string(backend->port()); }

  // A shell script run in the agent's namespace; its output when it fails, else nothing.
  std::string in_agent_namespace(const std::string& script) const {
    return run_script("nsenter " + agent_namespace_ + " sh -c '" + script + "'");
  }

  // The headless agent with its own folders, no Secret Service, no proxy variables but those
  // given, and the other variables given.
  ChildProcess& start_agent(const std::map<std::string, std::string>& variables = {}) {
    environment_ = {{"XDG_DATA_HOME", data_home.path().string()},
                    {"XDG_RUNTIME_DIR", (data_home.path() / "run").string()},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"}) {
      environment_[name] = "";
    }
    for (const auto& [name, value] : variables) environment_[name] = value;
    ChildProcess& started = agent.emplace("/usr/bin/nsenter",
                                          std::vector<std::string>{agent_namespace_, VORNIX_AGENT_PATH, "--headless"},
                                          environment_);
    // The verbs go through the agent only once it listens; before, they would take the data
    // folder's lock and keep the agent from starting.
    EXPECT_TRUE(eventually([&] { return listening(); })) << agent_output();
    return started;
  }

  // A verb of the command line, run to its end in the agent's namespace.
  ChildProcess& run_verb(const std::vector<std::string>& verb,
                         const std::optional<std::filesystem::path>& input = std::nullopt) {
    std::vector<std::string> arguments{agent_namespace_, VORNIX_AGENT_PATH};
    arguments.insert(arguments.end(), verb.begin(), verb.end());
    ChildProcess& run = verbs.emplace_back("/usr/bin/nsenter", arguments, environment_, input);
    run.wait_for_exit(std::chrono::seconds{30});
    return run;
  }

  // Signs the demo account in through the running agent; answers the verb's exit code.
  std::optional<int> sign_in() {
    return run_verb({"login", "--email", demo_email, "--backend", backend_url()}, data_home.path() / "password")
        .wait_for_exit(std::chrono::seconds{1});
  }

  std::string agent_output() const { return agent->standard_output() + agent->standard_error(); }

  bool agent_said(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds{20}) const {
    return eventually([&] { return agent_output().find(text) != std::string::npos; }, limit);
  }

  void expect_no_output_holds(const std::string& secret) const {
    EXPECT_THAT(agent_output(), ::testing::Not(::testing::HasSubstr(secret)));
    for (const ChildProcess& run : verbs) {
      EXPECT_THAT(run.standard_output() + run.standard_error(), ::testing::Not(::testing::HasSubstr(secret)));
    }
  }

  std::optional<dev_backend::testing::RunningDevBackend> backend;
  TemporaryFolder data_home;
  std::optional<ChildProcess> agent;
  std::list<ChildProcess> verbs;

 private:
  bool listening() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator{data_home.path() / "run", ignored}) {
      if (entry.path().filename() == "agent.socket") return true;
    }
    return false;
  }

  static std::string net_namespace_of(const std::string& process) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/net", ignored).string();
  }

  ChildProcess agent_network_{"/usr/bin/unshare", {"--net", "/bin/sleep", "600"}};
  std::string agent_namespace_;
  std::map<std::string, std::string> environment_;
};

}  // namespace vornix::testing
