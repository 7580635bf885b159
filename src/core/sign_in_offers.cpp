/*
 * Keeps parsed sign-in links in a map keyed by a counter that starts at 1. The tray gets only
 * "ask_sign_in" lines with the number. answer looks the number up, signs in when it was accepted,
 * and drops the entry either way.
 */
#include "core/sign_in_offers.hpp"

#include "ipc/core_message.hpp"

#include <utility>

namespace vornix {

namespace {

std::string question_line(std::uint64_t question) {
  return ipc::directive_line("ask_sign_in", {{"question", question}});
}

}  // namespace

SignInOffers::SignInOffers(AskTray ask, SignIn sign_in) : ask_{std::move(ask)}, sign_in_{std::move(sign_in)} {}

void SignInOffers::offer(const std::string& url) {
  auto link = parse_sign_in_link(url);
  if (!link) return;
  // Numbers are never reused: two offers get 1 and 2, and answering 1 leaves 2 waiting.
  const std::uint64_t question = next_question_++;
  waiting_.emplace(question, std::move(*link));
  ask_(question_line(question));
}

void SignInOffers::tray_attached() {
  // The map is ordered, so the questions are asked again oldest first.
  for (const auto& entry : waiting_) ask_(question_line(entry.first));
}

Result<nlohmann::ordered_json> SignInOffers::answer(std::uint64_t question, bool accepted) {
  const auto link = waiting_.find(question);
  if (link == waiting_.end()) return failure<nlohmann::ordered_json>("no sign-in link waits for this answer");
  if (accepted) sign_in_(link->second);
  // The entry is erased whether or not it was accepted, so a repeated answer fails.
  waiting_.erase(link);
  return success(nlohmann::ordered_json{});
}

}  // namespace vornix
