/*
 * Tests that ActivityLog keeps only its newest entries, settles each entry once and reports every
 * change to its observer in order across threads. Also tests that activity_request_type escapes
 * control characters and cuts long names at 64 bytes on a character boundary.
 */
#include "forwarding/activity_log.hpp"
#include "permission/activity_request_type.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;

TEST(ActivityLogTest, KeepsTheLastEntriesAndSettlesEachOnce) {
  std::vector<ActivityEntry> told;
  // The test expects the second argument to bound the kept entries: four are added and the last
  // three remain.
  ActivityLog log{[&](const ActivityEntry& entry) { told.push_back(entry); }, 3};
  const auto first = log.add("GetVersion", true, 60);
  for (const char* type : {"GetSceneList", "GetStats", "StartStream"}) log.add(type, false, 50);

  const auto kept = log.entries();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().request_type, "GetSceneList");
  EXPECT_EQ(kept.back().request_type, "StartStream");

  // The first entry was pushed out by the fourth, so settling it must not reach the observer.
  log.settle(first, ActivityOutcome::answered, 200, 5ms);  // gone: nothing happens
  log.settle(kept.back().id, ActivityOutcome::failed, 120, 2500us);
  log.settle(kept.back().id, ActivityOutcome::answered, 999, 1ms);  // settled already

  EXPECT_EQ(log.entries().back().outcome, ActivityOutcome::failed);
  EXPECT_EQ(log.entries().back().bytes_out, 120u);
  // The count is four additions plus the one settlement that took effect.
  ASSERT_EQ(told.size(), 5u) << "four added and one settled";
  EXPECT_EQ(told.back(), log.entries().back());
  // 2500 microseconds is 2.5 milliseconds in obsMs.
  EXPECT_EQ(activity_entry_json(told.back())["obsMs"], 2.5);
  EXPECT_EQ(activity_entry_json(told.back())["outcome"], "failed");
  // A pending entry has no timing yet, so obsMs is null.
  EXPECT_TRUE(activity_entry_json(kept.front())["obsMs"].is_null());
}

TEST(ActivityLogTest, AnEntrysNewsArriveInOrderWhicheverThreadMakesThem) {
  std::vector<std::uint64_t> pending_seen;
  std::vector<std::uint64_t> out_of_order;
  // A settled notice whose id had no pending notice before it counts as out of order.
  ActivityLog log{[&](const ActivityEntry& entry) {
    if (entry.outcome == ActivityOutcome::pending) {
      pending_seen.push_back(entry.id);
    } else if (std::find(pending_seen.begin(), pending_seen.end(), entry.id) == pending_seen.end()) {
      out_of_order.push_back(entry.id);
    }
  }};
  std::vector<std::thread> settlers;
  std::thread adder{[&] {
    for (int i = 0; i < 200; ++i) log.add("GetStats", true, 40);
  }};
  for (int t = 0; t < 2; ++t) {
    settlers.emplace_back([&] {
      // The settlers race the adder, so some ids may be settled before they exist. The test
      // expects those settlements to produce no notice.
      for (std::uint64_t id = 1; id <= 200; ++id) log.settle(id, ActivityOutcome::answered, 80, 1ms);
    });
  }
  adder.join();
  for (auto& settler : settlers) settler.join();
  EXPECT_TRUE(out_of_order.empty());
}

TEST(ActivityRequestTypeTest, KeepsTheTablesNameOrAShortEscapedCutOfAnyOtherType) {
  const std::string ellipsis = "\u2026";
  const std::string two_byte_letter = "\xC3\xA9";
  std::string letters_after_one_byte = "a";
  // 1 + 40 × 2 = 81 bytes. Byte index 63 starts the 32nd letter and 64 ends it, so the cut keeps
  // "a" and 31 letters, 63 bytes.
  for (int i = 0; i < 40; ++i) letters_after_one_byte += two_byte_letter;
  std::string kept_letters = "a";
  for (int i = 0; i < 31; ++i) kept_letters += two_byte_letter;

  const std::vector<std::pair<std::string, std::string>> cases{
      {"GetVersion", "GetVersion"},
      {"SomeVendorRequest", "SomeVendorRequest"},
      {"Get\nVersion\"", "Get\\nVersion\\\""},
      {std::string(1'048'000, 'x'), std::string(64, 'x') + ellipsis},
      {std::string(65, 'x'), std::string(64, 'x') + ellipsis},
      {std::string(64, 'x'), std::string(64, 'x')},
      // Byte 64 is the second of a letter's two: the cut keeps the letter out whole.
      {letters_after_one_byte, kept_letters + ellipsis},
  };
  // The failure message shows only the first 80 bytes, so the million-byte case does not flood the
  // output.
  for (const auto& [sent, kept] : cases) {
    EXPECT_EQ(activity_request_type(sent), kept) << sent.substr(0, 80);
  }
}

}  // namespace
}  // namespace vornix
