/*
 * Tests that saving replaces an existing file with one readable and writable only by its owner,
 * leaves no other file in the folder, and loads back the same state. Loading tells a missing file,
 * which gives an empty result, from a malformed one, which gives an error naming the path.
 */
#include "state_file.hpp"

#include "seeded_accounts.hpp"

#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

namespace vornix::dev_backend {
namespace {

namespace fs = std::filesystem;
using vornix::testing::TemporaryFolder;

// Builds a state from the seeded accounts plus one session for the first account, issued at the
// system clock's epoch.
BackendState some_state() {
  const AccountDirectory accounts = seeded_accounts(std::nullopt);
  const std::string user_id = accounts.accounts().front().id;
  return {{accounts.accounts().begin(), accounts.accounts().end()},
          {{user_id, {"access-1", "refresh-1"}, std::chrono::system_clock::time_point{}}}};
}

TEST(StateFileTest, ReplacesTheFileWithOneForItsOwnerOnlyAndReadsBackWhatItWrote) {
  const TemporaryFolder folder;
  folder.write("state.json", "left by an earlier run");
  // The old file starts out readable by group and others, so the check below proves that save sets
  // the permissions rather than keeping them.
  fs::permissions(folder.path() / "state.json", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::others_read);
  const StateFile file{folder.path() / "state.json"};
  const BackendState state = some_state();

  ASSERT_TRUE(file.save(state));

  EXPECT_EQ(fs::status(file.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Exactly one entry, so no temporary or backup file is left beside the state file.
  EXPECT_EQ(std::distance(fs::directory_iterator{folder.path()}, fs::directory_iterator{}), 1);
  const auto loaded = file.load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  // The two states are compared through their text form.
  EXPECT_EQ(backend_state_text(**loaded), backend_state_text(state));
}

TEST(StateFileTest, LoadsNothingWhereThereIsNoFileAndNamesTheFileOfAMalformedOne) {
  const TemporaryFolder folder;
  folder.write("malformed.json", "[]");

  const auto missing = StateFile{folder.path() / "missing.json"}.load();
  const auto malformed = StateFile{folder.path() / "malformed.json"}.load();

  ASSERT_TRUE(missing.has_value()) << missing.error();
  // A missing file loads as success with no state inside, not as an error.
  EXPECT_FALSE(missing->has_value());
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error(),
            "state file " + (folder.path() / "malformed.json").string() + ": not a JSON object");
}

}  // namespace
}  // namespace vornix::dev_backend
