#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

namespace vornix::shell {

// Asks the user, in a native dialog, before a sign-in link's tokens are stored: any web page can
// open a link, and an unchecked one would sign the agent into a stranger's account and hand
// them this OBS. The core keeps the links; the prompt only knows each question's number.
// Several questions are asked one after the other, in the order they came.
class SignInLinkPrompt final : public QObject {
  Q_OBJECT

 public:
  using Answer = std::function<void(std::uint64_t question, bool accepted)>;

  // `answer` runs, on the main thread, once for each question.
  SignInLinkPrompt(Answer answer, QObject* parent);

  void ask(std::uint64_t question);

 private:
  void ask_next();

  Answer answer_;
  std::deque<std::uint64_t> waiting_;
  bool asking_ = false;
};

}  // namespace vornix::shell
