// The OBS link against the real OBS Studio.

#include "integration/obs_link_harness.hpp"
#include "integration/throwaway_secret.hpp"
#include "support/obs_studio.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace vornix {
namespace {

using testing::connected;
using testing::disconnected;
using testing::ObsStudio;

// OBS's log line for a client it refused to identify.
const std::string refusal = "has disconnected with code `4009`";

// Counts overlapping occurrences, because each search restarts one character past the last match:
// "aaa" holds "aa" twice. Here it counts OBS's refusal lines, so each connect can be shown to cost
// exactly one attempt.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The password is declared before obs because members are built in declaration order and obs is
// constructed from it; swapping the two lines would hand ObsStudio a string not yet constructed.
class ObsClientRealTest : public testing::ObsLinkHarness {
 protected:
  const std::string password = testing::throwaway_secret();
  ObsStudio obs{password};
};

TEST_F(ObsClientRealTest, ConnectsWithTheRightPasswordAndBringsBackObsAnswers) {
  start_client();
  connect_to(obs.port(), password);
  // On a timeout the OBS log goes into the failure message, which is where a refused or failed
  // start shows.
  ASSERT_TRUE(run_until([&] { return !statuses.empty(); })) << obs.log();
  EXPECT_EQ(statuses, std::vector<std::string>{connected});
  EXPECT_EQ(lines(), std::vector<std::string>{"out: [OBS] connected, rpcVersion=1"});

  // Three requests, but only two answers are awaited: GetStats carries no correlation id, so its
  // answer is not expected on the responses channel, and the second answer must be the one for
  // "scenes".
  request("GetVersion", "version");
  request("GetStats", std::nullopt);
  request("GetSceneList", "scenes");
  const auto answers = received_responses(2);

  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].correlation_id, "version");
  EXPECT_EQ(answers[0].response_data.value("obsWebSocketVersion", ""), "5.1.0");
  EXPECT_TRUE(answers[0].response_data.contains("availableRequests"));
  EXPECT_EQ(answers[1].correlation_id, "scenes") << "the answer to GetStats had nowhere to go";
  EXPECT_TRUE(answers[1].response_data["scenes"].is_array());
  // GetStats's answer too leaves the table (only the activity log hears of it), whenever OBS
  // sends it.
  EXPECT_TRUE(run_until([&] { return pending->empty(); }));
}

TEST_F(ObsClientRealTest, AWrongOrMissingPasswordIsTriedExactlyOnce) {
  start_client();
  // One pass for a changed password, one for an empty one; the counts taken before each connect
  // make every pass judge only its own attempt.
  for (const std::string& wrong : {"not-" + password, std::string{}}) {
    SCOPED_TRACE("password given: \"" + wrong + "\"");
    const auto refusals_before = count_of(obs.log(), refusal);
    const auto states_before = states.size();

    connect_to(obs.port(), wrong);

    ASSERT_TRUE(run_until([&] { return states.size() > states_before && states.back() == "refused"; }))
        << obs.log();
    // Two seconds is well past the 400 ms backoff ceiling in the harness timings, so a retry would
    // have added a second refusal to the OBS log.
    run_for(std::chrono::seconds{2});
    EXPECT_EQ(count_of(obs.log(), refusal), refusals_before + 1) << "no second attempt";
    EXPECT_TRUE(statuses.empty());
  }
  // One identical error line per pass, and no "connected" line in between.
  EXPECT_EQ(lines(), std::vector<std::string>(
                         2, "err: [OBS] connect failed: OBS refused the password; no more attempts until the next connect"));
}

TEST_F(ObsClientRealTest, ObsKilledAndStartedAgainIsReconnectedByItself) {
  start_client();
  connect_to(obs.port(), password);
  ASSERT_TRUE(run_until([&] { return statuses.size() == 1; })) << obs.log();
  // A pending entry planted by hand shows what happens to a request still outstanding when the
  // connection drops.
  pending->insert("request that OBS will never answer", PendingRequest{.correlation_id = "correlation"});

  obs.kill();
  // The second status is the disconnected one; by then the table must be empty and the planted
  // entry answered with null data.
  ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));
  EXPECT_TRUE(pending->empty());
  const auto unanswered = received_responses(1);
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0].correlation_id, "correlation") << "told at once that no answer will come";
  EXPECT_TRUE(unanswered[0].response_data.is_null());

  // No connect command follows, so the third status can only come from the client reconnecting by
  // itself.
  obs.start();
  ASSERT_TRUE(run_until([&] { return statuses.size() == 3; })) << obs.log();
  EXPECT_EQ(statuses, (std::vector<std::string>{connected, disconnected, connected}));
  request("GetVersion", "after the restart");
  EXPECT_EQ(received_responses(1).at(0).response_data.value("obsWebSocketVersion", ""), "5.1.0");
}

}  // namespace
}  // namespace vornix
