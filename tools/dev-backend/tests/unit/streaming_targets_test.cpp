/*
 * Checks the per-owner streaming target store. add validates a JSON request and files the target
 * under the lower-cased platform name with a generated 36-character uuid, list returns one owner's
 * targets, and remove deletes by owner and uuid. A refusal comes back as an error message and
 * leaves the store unchanged. Each owner is independent and is limited to three targets and one
 * per platform.
 */
#include "streaming_targets.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

// Builds an add request with a default key and an empty custom address, so each test sets only
// what it varies.
nlohmann::json target_request(const std::string& platform, const std::string& key = "live_key",
                              const std::string& custom_base_url = "") {
  return {
      {"streaming_platform", platform}, {"stream_key", key}, {"custom_base_url", custom_base_url}};
}

TEST(StreamingTargetsTest, AddsATargetUnderTheLowerCasePlatformName) {
  StreamingTargets targets;

  const auto added =
      targets.add("owner", target_request("Twitch", "live_key", "rtmps://ingest/app"));

  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(added->name, "twitch");
  EXPECT_EQ(added->stream_key, "live_key");
  EXPECT_EQ(added->custom_base_url, "rtmps://ingest/app");
  // 36 characters is the length of a uuid in its hyphenated text form.
  EXPECT_EQ(added->uuid.size(), 36u);
  ASSERT_EQ(targets.list("owner").size(), 1u);
  EXPECT_EQ(targets.list("owner").front().uuid, added->uuid);
  // One owner's targets are not visible to another owner.
  EXPECT_TRUE(targets.list("someone else").empty());
}

struct RefusalCase {
  const char* name;
  nlohmann::json request;
  std::string message;
};

// Lets gtest print a case by its name instead of dumping the JSON request.
void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class StreamingTargetRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StreamingTargetRefusalTest, RefusesWithAMessageAndAddsNothing) {
  StreamingTargets targets;

  const auto added = targets.add("owner", GetParam().request);

  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), GetParam().message);
  EXPECT_TRUE(targets.list("owner").empty());
}

// Each case breaks one rule. A value of the wrong JSON type gets the same message as a missing
// one, and a key made only of blanks counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamingTargetRefusalTest,
    ::testing::Values(
        RefusalCase{"no_platform", {{"stream_key", "k"}}, "streaming_platform is required"},
        RefusalCase{"numeric_platform",
                    {{"streaming_platform", 3}, {"stream_key", "k"}},
                    "streaming_platform is required"},
        RefusalCase{"unknown_platform", target_request("myspace"),
                    "Unsupported streaming platform: myspace"},
        RefusalCase{"no_key", {{"streaming_platform", "kick"}}, "A stream key is required"},
        RefusalCase{"blank_key", target_request("kick", " \t"), "A stream key is required"},
        RefusalCase{"numeric_key",
                    {{"streaming_platform", "kick"}, {"stream_key", 7}},
                    "A stream key is required"},
        RefusalCase{"custom_address_not_rtmp", target_request("kick", "k", "http://ingest/app"),
                    "custom_base_url must be an rtmp:// or rtmps:// address"}),
    [](const auto& test) { return std::string{test.param.name}; });

// The duplicate check compares lower-cased names, so TWITCH clashes with twitch, and the error
// uses the lower-cased form.
TEST(StreamingTargetsTest, RefusesASecondTargetForTheSamePlatformWhateverItsCase) {
  StreamingTargets targets;
  ASSERT_TRUE(targets.add("owner", target_request("twitch")).has_value());

  const auto again = targets.add("owner", target_request("TWITCH"));

  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "A streaming target for twitch already exists");
  // The one-per-platform rule applies within each owner, not across owners.
  EXPECT_TRUE(targets.add("someone else", target_request("twitch")).has_value());
}

TEST(StreamingTargetsTest, RefusesAFourthTargetAndTakesOneAgainAfterADelete) {
  StreamingTargets targets;
  // Fills all three of the owner's slots.
  for (const char* platform : {"kick", "twitch", "youtube"}) {
    ASSERT_TRUE(targets.add("owner", target_request(platform)).has_value());
  }

  const auto fourth = targets.add("owner", target_request("facebook"));
  ASSERT_FALSE(fourth.has_value());
  EXPECT_EQ(fourth.error(), "At most 3 streaming targets are allowed");

  // Frees a slot by deleting the first listed target, after which a fourth platform is accepted.
  ASSERT_TRUE(targets.remove("owner", targets.list("owner").front().uuid));
  EXPECT_TRUE(targets.add("owner", target_request("facebook")).has_value());
  EXPECT_EQ(targets.list("owner").size(), 3u);
}

TEST(StreamingTargetsTest, RemovesOnlyTheOwnersOwnTargets) {
  StreamingTargets targets;
  const auto added = targets.add("owner", target_request("kick"));
  ASSERT_TRUE(added.has_value());

  // A uuid is only removed for the owner that holds it; for anyone else remove returns false and
  // changes nothing.
  EXPECT_FALSE(targets.remove("someone else", added->uuid));
  EXPECT_FALSE(targets.remove("owner", "no-such-uuid"));
  EXPECT_TRUE(targets.remove("owner", added->uuid));
  EXPECT_TRUE(targets.list("owner").empty());
}

}  // namespace
}  // namespace vornix::dev_backend
