// The messages OBS sends while the agent identifies: each is read the way the handshake reads it,
// and every Identify written in answer is JSON that carries authentication exactly when OBS asked
// for it and there is a password.

#include "json/socket_json.hpp"
#include "fuzz_input.hpp"
#include "obs_client/obs_messages.hpp"

#include <string_view>

namespace {

using namespace vornix;
using nlohmann::json;
using obs_messages::Op;

// Not a real password: only its presence changes the Identify.
constexpr std::string_view stand_in_password = "stand-in";

bool asks_for_authentication(const json& hello) {
  const auto data = hello.find("d");
  if (data == hello.end() || !data->is_object()) return false;
  const auto authentication = data->find("authentication");
  return authentication != data->end() && authentication->is_object();
}

void check_identify(const json& hello, std::string_view password) {
  const auto identify = parse_socket_json(obs_messages::identify(hello, password));
  fuzz::require(identify && obs_messages::op_of(*identify) == static_cast<std::uint64_t>(Op::identify),
                "an Identify is JSON with op 1");
  const json& data = identify->at("d");
  fuzz::require(data.at("rpcVersion") == 1, "an Identify asks for RPC version 1");
  const bool authenticates = !password.empty() && asks_for_authentication(hello);
  fuzz::require(data.contains("authentication") == authenticates,
                "authentication only when asked for and possible");
  if (authenticates) {
    const json& authentication = data.at("authentication");
    fuzz::require(authentication.is_string() && authentication.get_ref<const std::string&>().size() == 44,
                  "the authentication string is Base64 of a SHA-256");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = parse_socket_json(fuzz::text_of(data, size));
  if (!message) return 0;
  const auto op = obs_messages::op_of(*message);
  if (op == static_cast<std::uint64_t>(Op::hello)) {
    check_identify(*message, "");
    check_identify(*message, stand_in_password);
  } else if (op == static_cast<std::uint64_t>(Op::identified)) {
    // Written into a status event later: must dump strictly.
    (void)obs_messages::negotiated_rpc_version(*message).dump();
  }
  return 0;
}
