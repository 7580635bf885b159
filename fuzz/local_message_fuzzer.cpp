// A line from a client of the agent's socket: it is a call the core can carry out, or it is
// refused with a text for the answer; and every answer the core writes for it is one line that
// reads back as the answer it was.

#include "fuzz_input.hpp"
#include "ipc/client_message.hpp"
#include "ipc/core_message.hpp"

#include <string>
#include <variant>

namespace {

using namespace vornix;

void check_answer_line(std::optional<std::uint64_t> id, const Result<nlohmann::ordered_json>& result) {
  const std::string line = ipc::answer_line(id, result);
  fuzz::require(line.ends_with('\n') && fuzz::is_one_line(std::string_view{line}.substr(0, line.size() - 1)),
                "an answer is one line");
  const auto read = ipc::parse_core_message(std::string_view{line}.substr(0, line.size() - 1));
  const auto* answer = read ? std::get_if<ipc::Answer>(&*read) : nullptr;
  fuzz::require(answer != nullptr && answer->id == id, "an answer reads back under its id");
  fuzz::require(answer->body.at("ok").get<bool>() == result.has_value(), "an answer reads back as ok or not");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = ipc::parse_client_message(fuzz::text_of(data, size));
  if (!message) {
    fuzz::require(!message.error().empty(), "a refusal says why");
    check_answer_line(std::nullopt, failure<nlohmann::ordered_json>(message.error()));
    return 0;
  }
  std::visit(
      [](const auto& call) {
        using Call = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<Call, ipc::CommandCall>) {
          check_answer_line(call.id, success(nlohmann::ordered_json(call.arguments)));
        } else if constexpr (std::is_same_v<Call, ipc::FetchCall>) {
          check_answer_line(call.id, success(nlohmann::ordered_json(call.request)));
        } else if constexpr (std::is_same_v<Call, ipc::RefusedCall>) {
          fuzz::require(!call.error.empty(), "a refusal says why");
          check_answer_line(call.id, failure<nlohmann::ordered_json>(call.error));
        } else {
          check_answer_line(call.id, failure<nlohmann::ordered_json>("unknown control '" + call.name + "'"));
        }
      },
      *message);
  return 0;
}
