// Where the core finds the tray and window programs: in an installed tree (bindir and the
// package's own libexec folder) and in the build tree (all programs in one folder).

#include "desktop/companion_program.hpp"

#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornix {
namespace {

struct LayoutCase {
  const char* name;
  std::vector<std::string> files;
  const char* core;
  const char* expected;
};

TEST(CompanionProgramTest, FindsTheProgramInTheInstalledAndTheBuildLayout) {
  const std::vector<LayoutCase> cases{
      {"installed", {"usr/bin/vornix-agent", "usr/libexec/vornix-agent/vornix-agent-tray"}, "usr/bin/vornix-agent",
       "usr/libexec/vornix-agent/vornix-agent-tray"},
      {"build tree", {"build/bin/vornix-agent", "build/bin/vornix-agent-tray"}, "build/bin/vornix-agent",
       "build/bin/vornix-agent-tray"},
      // A stray copy in bindir must not shadow the installed one.
      {"both",
       {"usr/bin/vornix-agent", "usr/bin/vornix-agent-tray", "usr/libexec/vornix-agent/vornix-agent-tray"},
       "usr/bin/vornix-agent", "usr/libexec/vornix-agent/vornix-agent-tray"},
      // Missing everywhere: the installed place, for the failed start's message.
      {"missing", {"usr/bin/vornix-agent", "usr/libexec/vornix-agent/vornix-agent-window"}, "usr/bin/vornix-agent",
       "usr/libexec/vornix-agent/vornix-agent-tray"},
  };
  for (const auto& layout : cases) {
    const testing::TemporaryFolder root;
    for (const auto& file : layout.files) root.write(file, "");
    EXPECT_EQ(companion_program(root.path() / layout.core, "vornix-agent-tray"), root.path() / layout.expected)
        << layout.name;
  }
}

}  // namespace
}  // namespace vornix
