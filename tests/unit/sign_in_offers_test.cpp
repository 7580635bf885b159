// Sign-in links waiting for the user: the tray is asked by number, and only an accepted answer
// signs in, with the link's own tokens.

#include "core/sign_in_offers.hpp"
#include "ipc/core_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vornix {
namespace {

class SignInOffersTest : public ::testing::Test {
 protected:
  std::vector<std::uint64_t> questions_asked() const {
    std::vector<std::uint64_t> questions;
    for (const auto& line : asked) {
      const auto directive = std::get<ipc::Directive>(*ipc::parse_core_message(line));
      EXPECT_EQ(directive.name, "ask_sign_in");
      // The tray learns the question's number and nothing of the link.
      EXPECT_EQ(line.find("token"), std::string::npos) << line;
      questions.push_back(directive.message.at("question").get<std::uint64_t>());
    }
    return questions;
  }

  std::vector<std::string> asked;
  std::vector<SignInLink> signed_in;
  SignInOffers offers{[this](std::string line) { asked.push_back(std::move(line)); },
                      [this](const SignInLink& link) { signed_in.push_back(link); }};
};

TEST_F(SignInOffersTest, SignsInOnlyWithTheLinksTheUserAccepts) {
  offers.offer("vornix://auth?token=first");
  offers.offer("https://example.test/not-a-link");
  offers.offer("vornix://auth?token=second&refresh_token=r2");
  ASSERT_EQ(questions_asked(), (std::vector<std::uint64_t>{1, 2}));

  EXPECT_TRUE(offers.answer(1, false));
  EXPECT_TRUE(offers.answer(2, true));
  ASSERT_EQ(signed_in.size(), 1U);
  EXPECT_EQ(signed_in[0].token, "second");
  EXPECT_EQ(signed_in[0].refresh_token, "r2");

  // Each question is answered once; a number never asked is no answer.
  EXPECT_FALSE(offers.answer(2, true));
  EXPECT_FALSE(offers.answer(99, true));
  EXPECT_EQ(signed_in.size(), 1U);
}

TEST_F(SignInOffersTest, AsksANewTrayAboutEveryLinkStillWaiting) {
  offers.offer("vornix://auth?token=a");
  offers.offer("vornix://auth?token=b");
  ASSERT_TRUE(offers.answer(1, false));
  asked.clear();
  offers.tray_attached();
  EXPECT_EQ(questions_asked(), (std::vector<std::uint64_t>{2}));
}

}  // namespace
}  // namespace vornix
