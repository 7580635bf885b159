#include "obs_client/pending_requests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

PendingRequest with_correlation_id(std::string id) { return PendingRequest{std::move(id), 0, {}}; }

TEST(PendingRequestsTest, RefusesRequestsBeyondItsCountUntilOneIsAnswered) {
  PendingRequests pending;
  for (std::size_t i = 0; i < pending_requests_max; ++i) {
    ASSERT_TRUE(pending.insert("r" + std::to_string(i), with_correlation_id("c")));
  }
  EXPECT_FALSE(pending.insert("one-too-many", with_correlation_id("c")));
  EXPECT_FALSE(pending.take("one-too-many"));
  ASSERT_TRUE(pending.take("r0"));
  EXPECT_TRUE(pending.insert("after-an-answer", PendingRequest{}));
}

TEST(PendingRequestsTest, RefusesCorrelationIdsBeyondTheirBytesUntilRoomIsMade) {
  PendingRequests pending;
  const std::string mebibyte_id(1024 * 1024, 'c');
  const std::size_t fit = pending_correlation_bytes_max / mebibyte_id.size();
  for (std::size_t i = 0; i < fit; ++i) ASSERT_TRUE(pending.insert("r" + std::to_string(i), with_correlation_id(mebibyte_id)));
  EXPECT_FALSE(pending.insert("over", with_correlation_id(mebibyte_id)));
  EXPECT_TRUE(pending.insert("without-id", PendingRequest{})) << "only the ids' bytes are counted";

  ASSERT_TRUE(pending.take("r0"));
  EXPECT_TRUE(pending.insert("after-an-answer", with_correlation_id(mebibyte_id)));
  EXPECT_EQ(pending.clear().size(), fit + 1);
  EXPECT_TRUE(pending.insert("after-clearing", with_correlation_id(mebibyte_id)));
}

}  // namespace
}  // namespace vornix
