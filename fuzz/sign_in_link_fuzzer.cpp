// A vornix:// link handed to the agent: the parser takes only sign-in links, and signing in with
// one stores its tokens, asks the relay to connect with them and tells the pages, whatever bytes
// the link carried.

#include "fuzz_agent_state.hpp"
#include "fuzz_input.hpp"
#include "session/sign_in_link.hpp"
#include "session/sign_in_link_handler.hpp"

#include <optional>
#include <string>
#include <variant>

namespace {

using namespace vornix;

// One agent for the whole run.
struct SignedInAgent : fuzz::FuzzAgentState {
  SignedInAgent() {
    events.listen("settings-updated", [this](const EventPayload& payload) { pages_told = payload.dump(); });
  }

  // The strict JSON text the pages were sent; empty when it could not be written.
  std::string pages_told;
};

void check_sign_in(SignedInAgent& agent, const SignInLink& link) {
  const std::string refresh_before = agent.state.settings->snapshot().refresh_token;
  agent.pages_told.clear();
  sign_in_with_link(link, agent.state, agent.events, nullptr, agent.io.get_executor());
  agent.io.restart();
  agent.io.run();

  const AgentSettings stored = agent.state.settings->snapshot();
  fuzz::require(stored.access_token == link.token, "the link's token is stored");
  fuzz::require(stored.refresh_token == link.refresh_token.value_or(refresh_before),
                "the link's refresh token is stored, or the old one kept");
  const auto command = agent.relay.receiver.try_receive();
  const auto* connect = command ? std::get_if<relay_command::Connect>(&*command) : nullptr;
  fuzz::require(connect != nullptr && connect->access_token == link.token, "the relay connects with the token");
  fuzz::require(!agent.pages_told.empty(), "the pages are told in valid JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto link = parse_sign_in_link(fuzz::text_of(data, size));
  if (!link) return 0;
  static SignedInAgent agent;
  check_sign_in(agent, *link);
  return 0;
}
