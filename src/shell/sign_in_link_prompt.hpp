#pragma once

#include "lib/sign_in_link.hpp"

#include <QObject>

#include <deque>
#include <functional>
#include <string>

namespace vornix::shell {

// Asks the user, in a native dialog, before a sign-in link's tokens are stored: any web page can
// open a link, and an unchecked one would sign the agent into a stranger's account and hand
// them this OBS. Links that are not sign-in links are ignored without a word. Several links
// are asked about one after the other, in the order they came.
class SignInLinkPrompt final : public QObject {
  Q_OBJECT

 public:
  using SignIn = std::function<void(const SignInLink& link)>;

  // `sign_in` runs, on the main thread, for each link the user agrees to.
  SignInLinkPrompt(SignIn sign_in, QObject* parent);

  void offer(const std::string& url);

 private:
  void ask_next();

  SignIn sign_in_;
  std::deque<SignInLink> waiting_;
  bool asking_ = false;
};

}  // namespace vornix::shell
