/*
 * Checks the messages of the OBS WebSocket exchange: the authentication answer, the Identify built
 * from a hello, the reading of op codes, the writing of requests and the reading of request
 * responses and the negotiated version. Malformed or oddly typed fields are tested to fall back to
 * a null, empty or absent result rather than fail. The UUID generator used for request ids is
 * tested here as well.
 */
#include "obs_client/obs_authentication.hpp"
#include "obs_client/obs_messages.hpp"

#include "vocabulary/random_uuid.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vornix {
namespace {

using nlohmann::json;

// A fixed password, salt and challenge whose expected answer is known in advance.
TEST(ObsAuthentication, AnswersThePublishedExampleChallenge) {
  EXPECT_EQ(obs_authentication("supersecretpassword", "lM3MkjlwJWiUj5dS0ybMDgWBctciSHY4B5sXIx3uuxQ=",
                               "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="),
            "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
}

struct IdentifyCase {
  const char* name;
  std::string hello;
  std::string password;
  std::string identify;
};

class ObsIdentifyTest : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(ObsIdentifyTest, AuthenticatesOnlyWhenAskedAndAbleTo) {
  // Each case feeds the hello's text and the password and compares with the exact compact Identify
  // text, sorted keys included.
  EXPECT_EQ(obs_messages::identify(json::parse(GetParam().hello), GetParam().password),
            GetParam().identify);
}

// Authentication is left out when none is asked for, when the password is empty or when the
// hello's authentication field is not an object; the last two cases give the same answer, so
// non-text salt and challenge are handled as if they were missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsIdentifyTest,
    ::testing::Values(
        IdentifyCase{"no_authentication_asked", R"({"op":0,"d":{"rpcVersion":1}})", "pw",
                     R"({"d":{"eventSubscriptions":1,"rpcVersion":1},"op":1})"},
        IdentifyCase{"asked_without_password",
                     R"({"op":0,"d":{"authentication":{"salt":"s","challenge":"c"}}})", "",
                     R"({"d":{"eventSubscriptions":1,"rpcVersion":1},"op":1})"},
        IdentifyCase{"authentication_not_an_object", R"({"op":0,"d":{"authentication":"x"}})", "pw",
                     R"({"d":{"eventSubscriptions":1,"rpcVersion":1},"op":1})"},
        IdentifyCase{"salt_and_challenge_not_text",
                     R"({"op":0,"d":{"authentication":{"salt":1,"challenge":[]}}})", "pw",
                     R"({"d":{"authentication":"3ri3xO2vtWqAVptwhT4Lnk+kp/XTS4WjDYP35MzrEOo=","eventSubscriptions":1,"rpcVersion":1},"op":1})"},
        IdentifyCase{"salt_and_challenge_missing", R"({"op":0,"d":{"authentication":{}}})", "pw",
                     R"({"d":{"authentication":"3ri3xO2vtWqAVptwhT4Lnk+kp/XTS4WjDYP35MzrEOo=","eventSubscriptions":1,"rpcVersion":1},"op":1})"}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(ObsMessages, ReadsOpOnlyAsANonNegativeInteger) {
  EXPECT_EQ(obs_messages::op_of(json::parse(R"({"op":7})")), 7u);
  // Negative, fractional or text op values, a missing op and a message that is not an object all
  // give no op.
  for (const char* text : {R"({"op":-1})", R"({"op":7.5})", R"({"op":"7"})", R"({"d":{}})", "[7]", "7"}) {
    EXPECT_FALSE(obs_messages::op_of(json::parse(text))) << text;
  }
}

TEST(ObsMessages, WritesRequestsCompactWithSortedKeys) {
  // A default-built json is null, so requestData is written as null; op 6 marks a request.
  EXPECT_EQ(obs_messages::request("id-1", "GetVersion", json{}),
            R"({"d":{"requestData":null,"requestId":"id-1","requestType":"GetVersion"},"op":6})");
  // Keys are sorted at every depth: "z" after "a", and "b" before "y" inside it.
  EXPECT_EQ(obs_messages::request("id-2", "SetScene", json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}),
            R"({"d":{"requestData":{"a":{"b":3,"y":2},"z":1},"requestId":"id-2","requestType":"SetScene"},"op":6})");
}

TEST(ObsMessages, ReadsWhatTheAgentNeedsOfARequestResponse) {
  const auto full = obs_messages::request_response(
      json::parse(R"({"op":7,"d":{"requestId":"r","responseData":[1,"x"],"requestStatus":{"result":false}}})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->request_id, "r");
  EXPECT_EQ(full->response_data, json::parse(R"([1,"x"])"));

  // A requestId that is not text reads as an empty string, and a missing responseData reads as
  // null.
  const auto bare = obs_messages::request_response(json::parse(R"({"op":7,"d":{"requestId":5}})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->request_id, "");
  EXPECT_TRUE(bare->response_data.is_null());

  // Any op other than 7 is not a request response.
  EXPECT_FALSE(obs_messages::request_response(json::parse(R"({"op":5,"d":{"requestId":"r"}})")));
}

TEST(ObsMessages, ReadsWhetherOBSDidItAndWhetherAToggledOutputRunsOnlyFromBooleans) {
  struct Case {
    const char* data;
    bool succeeded;
    std::optional<bool> output_active;
  };
  // Success needs requestStatus.result to be the boolean true, and outputActive is read only when
  // responseData is an object holding a boolean there; a string "true" or the number 1 do not
  // count.
  const Case cases[] = {
      {R"({"requestStatus":{"result":true},"responseData":{"outputActive":true}})", true, true},
      {R"({"requestStatus":{"result":true},"responseData":{"outputActive":false}})", true, false},
      {R"({"requestStatus":{"result":true}})", true, std::nullopt},
      {R"({"requestStatus":{"result":"true"},"responseData":{"outputActive":1}})", false, std::nullopt},
      {R"({"requestStatus":true,"responseData":[{"outputActive":true}]})", false, std::nullopt},
  };
  for (const auto& [data, succeeded, output_active] : cases) {
    SCOPED_TRACE(data);
    const auto response = obs_messages::request_response(json::parse(std::string{R"({"op":7,"d":)"} + data + "}"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->succeeded, succeeded);
    EXPECT_EQ(response->output_active, output_active);
  }
}

TEST(ObsMessages, TakesTheNegotiatedVersionOrNull) {
  EXPECT_EQ(obs_messages::negotiated_rpc_version(json::parse(R"({"op":2,"d":{"negotiatedRpcVersion":1}})")), 1);
  // When d is not an object the version reads as null.
  EXPECT_TRUE(obs_messages::negotiated_rpc_version(json::parse(R"({"op":2,"d":[]})")).is_null());
}

TEST(RandomUuid, IsAFreshVersionFourUuidInLowerCase) {
  // The third group begins with the version digit 4 and the fourth with one of 8, 9, a or b.
  const std::regex shape{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = random_uuid();
    EXPECT_TRUE(std::regex_match(uuid, shape)) << uuid;
    seen.insert(uuid);
  }
  // A hundred calls give a hundred different values.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace vornix
