/*
 * Tests per-owner whitelists. add and remove return whether anything changed, members keeps
 * insertion order without duplicates, and an unknown owner has an empty list.
 */
#include "whitelists.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

using Members = std::vector<std::string>;

TEST(WhitelistsTest, AddingTheSameMemberTwiceKeepsOneEntryInTheOrderAdded) {
  Whitelists whitelists;

  EXPECT_TRUE(whitelists.add("owner", "bob"));
  EXPECT_TRUE(whitelists.add("owner", "alice"));
  // Re-adding returns false and does not move bob to the end.
  EXPECT_FALSE(whitelists.add("owner", "bob"));

  EXPECT_EQ(whitelists.members("owner"), (Members{"bob", "alice"}));
}

TEST(WhitelistsTest, RemovesOnlyWhatIsThereAndOnlyFromThatOwner) {
  Whitelists whitelists;
  whitelists.add("owner", "bob");
  whitelists.add("other", "bob");

  EXPECT_FALSE(whitelists.remove("owner", "alice"));
  EXPECT_TRUE(whitelists.remove("owner", "bob"));
  EXPECT_FALSE(whitelists.remove("owner", "bob"));

  EXPECT_EQ(whitelists.members("owner"), Members{});
  // Removing a name from one owner leaves the same name in another owner's list.
  EXPECT_EQ(whitelists.members("other"), Members{"bob"});
  EXPECT_EQ(whitelists.members("nobody"), Members{});
}

}  // namespace
}  // namespace vornix::dev_backend
