#pragma once

#include "vocabulary/result.hpp"
#include "session/sign_in_link.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vornix {

// Sign-in links waiting for the user's answer. The tray asks the user (any web page can open a
// link, and an unchecked one would sign the agent into a stranger's account); the tokens stay in
// the core, and the tray only ever sees the question's number. A tray that attaches is asked
// about every link still waiting, so a link given at start or across a tray's restart is not lost.
// On the local server's thread.
class SignInOffers {
 public:
  using AskTray = std::function<void(std::string line)>;
  using SignIn = std::function<void(const SignInLink& link)>;

  SignInOffers(AskTray ask, SignIn sign_in);

  // Links that are not sign-in links are ignored without a word.
  void offer(const std::string& url);
  void tray_attached();
  Result<nlohmann::ordered_json> answer(std::uint64_t question, bool accepted);

 private:
  AskTray ask_;
  SignIn sign_in_;
  std::map<std::uint64_t, SignInLink> waiting_;
  std::uint64_t next_question_ = 1;
};

}  // namespace vornix
