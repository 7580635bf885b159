// The user's desktop entry for vornix:// links: written for an agent run from the build tree, and
// left out for an installed one, whose own entry of the same name it would hide from the menus.

#include "desktop/sign_in_scheme_registration.hpp"

#include "support/environment_override.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

struct RegistrationCase {
  const char* name;
  std::vector<std::string> files;
  const char* program;
  bool writes_user_entry;
};

TEST(SignInSchemeRegistrationTest, WritesTheUsersEntryUnlessTheInstallationCarriesOne) {
  const std::vector<RegistrationCase> cases{
      {"installed", {"usr/bin/vornix-agent", "usr/share/applications/com.vornix.agent.desktop"}, "usr/bin/vornix-agent",
       false},
      {"build tree", {"build/bin/vornix-agent"}, "build/bin/vornix-agent", true},
      // Another installation's entry says nothing about this program.
      {"elsewhere", {"opt/bin/vornix-agent", "usr/share/applications/com.vornix.agent.desktop"}, "opt/bin/vornix-agent",
       true},
  };
  for (const auto& registration : cases) {
    const testing::TemporaryFolder root;
    for (const auto& file : registration.files) root.write(file, "");
    const testing::EnvironmentOverride data_home{"XDG_DATA_HOME", (root.path() / "data").string()};
    const testing::EnvironmentOverride profile{"VORNIX_PROFILE", std::nullopt};
    // No xdg-mime to find: the test must not change this user's default handlers.
    const testing::EnvironmentOverride path{"PATH", (root.path() / "no-programs").string()};
    const LogRecorder log{-1, std::nullopt};

    register_sign_in_scheme(root.path() / registration.program, log);

    EXPECT_EQ(root.read("data/applications/com.vornix.agent.desktop").has_value(), registration.writes_user_entry)
        << registration.name;
  }
}

}  // namespace
}  // namespace vornix
