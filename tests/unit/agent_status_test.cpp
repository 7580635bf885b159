/*
 * Tests how the command-line status turns the agent's status JSON and the stored credentials into
 * a LinkReport. Also tests how that report reads as text and JSON, and which exit code it gives.
 * The helpers build reports with the relay up and signed in, varying only the OBS side.
 */
#include "cli/agent_status.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

using nlohmann::ordered_json;

// Relay connected and signed in; only the OBS state and whether OBS is connected vary.
LinkReport obs_in(std::string state, bool connected = false) {
  return LinkReport{.relay_connected = true, .signed_in = true, .obs_connected = connected,
                    .obs_state = std::move(state), .obs_host = "studio.local", .obs_port = 4455};
}

// serverOff keeps the "retrying" state, to show that the flag alone picks the switched-off
// description.
LinkReport obs_off() {
  auto links = obs_in("retrying");
  links.obs_server_off = true;
  return links;
}

TEST(AgentStatusTest, ReadsTheAgentsAnswersAndToleratesWhatIsMissingOrMistyped) {
  const ordered_json status = ordered_json::parse(
      R"({"obsConnected":false,"relayConnected":true,"obsState":{"host":"studio.local","port":4455,"state":"retrying",)"
      R"("serverOff":true}})");
  // The credentials object holds an accessToken, which is what makes signed_in true.
  const auto links = link_report_from(status, ordered_json{{"accessToken", "held"}});
  EXPECT_TRUE(links.relay_connected);
  EXPECT_TRUE(links.signed_in);
  EXPECT_FALSE(links.obs_connected);
  EXPECT_EQ(links.obs_state, "retrying");
  EXPECT_EQ(links.obs_host, "studio.local");
  EXPECT_EQ(links.obs_port, 4455);
  EXPECT_TRUE(links.obs_server_off);

  // A string where a boolean is expected reads as false. Credentials that are not an object read
  // as signed out.
  const auto odd = link_report_from(ordered_json::parse(R"({"relayConnected":"yes","obsState":{"port":70000}})"),
                                    ordered_json::array());
  EXPECT_FALSE(odd.relay_connected);
  EXPECT_FALSE(odd.signed_in);
  // A missing state reads as "idle".
  EXPECT_EQ(odd.obs_state, "idle");
  // 70000 is above 65535, the largest TCP port.
  EXPECT_EQ(odd.obs_port, 0) << "a port out of range reads as none";
}

TEST(AgentStatusTest, SaysWhyOBSIsNotConnected) {
  struct Case {
    LinkReport links;
    std::string description;
  };
  // Each state maps to its own phrase. The host and port appear wherever OBS was tried.
  const Case cases[] = {
      {obs_in("connected", true), "connected to studio.local:4455"},
      {obs_in("connecting"), "not connected: connecting to studio.local:4455"},
      {obs_in("retrying"), "not connected: OBS at studio.local:4455 cannot be reached; retrying"},
      {obs_in("refused"), "not connected: OBS at studio.local:4455 refused the password"},
      {obs_off(), "not connected: OBS's WebSocket server is switched off: in OBS, Tools → WebSocket Server Settings → "
                  "Enable WebSocket server"},
      {obs_in("idle"), "not connected: not set up (vornix-agent obs, or Connect in the window)"},
  };
  for (const auto& c : cases) EXPECT_EQ(obs_link_description(c.links), c.description) << c.links.obs_state;
}

TEST(AgentStatusTest, NamesTheProxyTheRelayGoesThrough) {
  const auto links = link_report_from(
      ordered_json::parse(R"({"relayConnected":true,"relayProxy":"10.77.0.2:8888","obsConnected":false})"),
      ordered_json{{"accessToken", "held"}});
  // A status with links set counts as an agent that answered.
  const AgentStatus status{.links = links, .backend_url = "ws://10.77.1.1:8080", .version = "1.2.3"};

  EXPECT_NE(status_text(status).find("relay:   connected through the proxy at 10.77.0.2:8888\n"), std::string::npos)
      << status_text(status);
  // proxy appears in the relay JSON only when the agent reported one; compare the signed-out case
  // below.
  EXPECT_EQ(status_json(status)["relay"].dump(), R"({"connected":true,"signedIn":true,"proxy":"10.77.0.2:8888"})");
}

TEST(AgentStatusTest, ExitCodesTellConnectedNotConnectedAndNoAgentApart) {
  // No links means no agent answered, whatever the backend and version are.
  const AgentStatus none{.backend_url = "wss://api.vornix.io", .version = "1.2.3"};
  AgentStatus both{.links = obs_in("connected", true)};
  AgentStatus relay_down{.links = obs_in("connected", true)};
  // The relay being down is enough for not_connected even while OBS is connected.
  relay_down.links->relay_connected = false;
  const AgentStatus obs_down{.links = obs_in("retrying")};

  EXPECT_EQ(status_exit(none), StatusExit::no_agent);
  EXPECT_EQ(status_exit(both), StatusExit::connected);
  EXPECT_EQ(status_exit(relay_down), StatusExit::not_connected);
  EXPECT_EQ(status_exit(obs_down), StatusExit::not_connected);
}

// Without links the text has only the agent, backend and version lines, and the JSON has
// agentRunning false with no relay or obs keys.
TEST(AgentStatusTest, PrintsLinesAndJsonWithoutTheLinksWhenNoAgentRuns) {
  const AgentStatus none{.backend_url = "wss://api.vornix.io", .version = "1.2.3"};
  EXPECT_EQ(status_text(none), "agent:   not running\nbackend: wss://api.vornix.io\nversion: 1.2.3\n");
  EXPECT_EQ(status_json(none).dump(),
            R"({"agentRunning":false,"backendUrl":"wss://api.vornix.io","version":"1.2.3"})");

  AgentStatus signed_out{.links = obs_in("refused"), .backend_url = "ws://localhost:8080", .version = "1.2.3"};
  // Signed out, the relay line asks for a login instead of describing the connection.
  signed_out.links->relay_connected = false;
  signed_out.links->signed_in = false;
  EXPECT_EQ(status_text(signed_out),
            "agent:   running\n"
            "relay:   not connected: not signed in (vornix-agent login)\n"
            "OBS:     not connected: OBS at studio.local:4455 refused the password\n"
            "backend: ws://localhost:8080\n"
            "version: 1.2.3\n");
  const auto json = status_json(signed_out);
  // Without a reported proxy, the relay JSON carries only connected and signedIn.
  EXPECT_EQ(json["relay"].dump(), R"({"connected":false,"signedIn":false})");
  EXPECT_EQ(json["obs"]["state"], "refused");
  EXPECT_EQ(json["obs"]["port"], 4455);
}

}  // namespace
}  // namespace vornix
