/*
 * Checks that an escape of a percent sign and two hex digits decodes in either letter case while
 * malformed escapes stay as written, and that a request target splits at the question mark into a
 * path and decoded query values looked up by name.
 */
#include "request_target.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

TEST(RequestTargetTest, DecodesPercentEscapesAndLeavesBrokenOnesAlone) {
  EXPECT_EQ(percent_decoded("demo%40vornix.test"), "demo@vornix.test");
  EXPECT_EQ(percent_decoded("a%2fb%2Fc"), "a/b/c");
  EXPECT_EQ(percent_decoded("me+obs"), "me+obs");
  EXPECT_EQ(percent_decoded("100%"), "100%");
  EXPECT_EQ(percent_decoded("%4"), "%4");
  // The bad escape is kept as written and decoding resumes after it, so only the trailing %41
  // becomes A.
  EXPECT_EQ(percent_decoded("%zz%41"), "%zzA");
}

TEST(RequestTargetTest, SplitsPathAndQueryAndFindsQueryValues) {
  const RequestTarget target{
      "/control/agent-status?user=x&email=demo%40vornix.test&email=second&flag"};

  EXPECT_EQ(target.path(), "/control/agent-status");
  // A repeated name yields its first value, and a bare name without an equals sign yields an empty
  // string rather than nullopt.
  EXPECT_EQ(target.query_value("email"), "demo@vornix.test");
  EXPECT_EQ(target.query_value("user"), "x");
  EXPECT_EQ(target.query_value("flag"), "");
  EXPECT_EQ(target.query_value("missing"), std::nullopt);
  EXPECT_EQ(RequestTarget{"/user/profile"}.path(), "/user/profile");
  EXPECT_EQ(RequestTarget{"/user/profile"}.query_value("email"), std::nullopt);
}

}  // namespace
}  // namespace vornix::dev_backend
