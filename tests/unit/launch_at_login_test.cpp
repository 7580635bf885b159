/*
 * Checks the text of the two desktop entries and the launchd plist that register the agent, and
 * the LaunchAtLogin switch that writes or removes one such file. It also checks where the file
 * goes on non-Apple systems, and that the save_settings command applies the switch. An empty
 * profile name gives the plain entries; a named profile changes the label, the file name and the
 * way the agent is started.
 */
#include "desktop/launch_at_login.hpp"

#include "commands/command_dispatcher.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/launch_agent_plist.hpp"
#include "support/environment_override.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <optional>
#include <string>

namespace vornix {
namespace {

// A path with each character that needs escaping somewhere.
const std::filesystem::path awkward_executable = "/opt/My \"Apps\"/$HOME/100%/a\\b/vornix & <agent>";

// With an empty profile, the entry has the plain name. It hands the opened link to the agent
// through the %u field code, claims the vornix scheme through MimeType, and keeps out of menus
// with NoDisplay.
TEST(DesktopEntryTest, StartsTheAgentWithTheLinkAsItsArgument) {
  EXPECT_EQ(scheme_handler_desktop_entry("/usr/bin/vornix-agent", ""),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vornix Agent\n"
            "Exec=\"/usr/bin/vornix-agent\" %u\n"
            "Terminal=false\n"
            "MimeType=x-scheme-handler/vornix;\n"
            "NoDisplay=true\n");
}

// The autostart entry has no %u, no MimeType and no NoDisplay line, and it turns on GNOME
// autostart instead.
TEST(DesktopEntryTest, AutostartEntryStartsTheAgentWithoutArguments) {
  EXPECT_EQ(autostart_desktop_entry("/usr/bin/vornix-agent", ""),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vornix Agent\n"
            "Exec=\"/usr/bin/vornix-agent\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

// Both builders run with the profile "demo". Each must add the profile to the name in parentheses
// and set VORNIX_PROFILE through env ahead of the quoted executable.
TEST(DesktopEntryTest, AProfilesEntriesStartTheAgentInThatProfileAndSaySo) {
  for (const std::string& entry : {scheme_handler_desktop_entry("/usr/bin/vornix-agent", "demo"),
                                   autostart_desktop_entry("/usr/bin/vornix-agent", "demo")}) {
    EXPECT_NE(entry.find("Name=Vornix Agent (demo)\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=env VORNIX_PROFILE=demo \"/usr/bin/vornix-agent\""), std::string::npos) << entry;
  }
}

// Only the Exec line is searched for, and the whole entry is printed if it is missing. For
// example, a\b becomes a\\b after quoting and a\\\\b in the file, while the space, '&', '<' and
// '>' stay as they are inside the quotes.
TEST(DesktopEntryTest, QuotesAnExecutablePathWithReservedCharacters) {
  // Quoting escapes '"', '$' and '\' with a backslash and doubles '%'; the string escape then
  // doubles every backslash.
  EXPECT_NE(autostart_desktop_entry(awkward_executable, "")
                .find("Exec=\"/opt/My \\\\\"Apps\\\\\"/\\\\$HOME/100%%/a\\\\\\\\b/vornix & <agent>\"\n"),
            std::string::npos)
      << autostart_desktop_entry(awkward_executable, "");
}

// The plist gets the awkward path with XML escaping only: '&', '<' and '>' become entities, while
// quotes, '$', '%' and the backslash stay. The exact match also shows that an empty profile adds
// no EnvironmentVariables dictionary.
TEST(LaunchAgentPlistTest, NamesTheProductTheExecutableAndRunAtLoad) {
  EXPECT_EQ(launch_agent_plist(awkward_executable, ""),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Label</key>\n"
            "  <string>Vornix Agent</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array>\n"
            "    <string>/opt/My \"Apps\"/$HOME/100%/a\\b/vornix &amp; &lt;agent&gt;</string>\n"
            "  </array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(LaunchAgentPlistTest, AProfilesAgentHasALabelOfItsOwnAndStartsInThatProfile) {
  EXPECT_EQ(launch_agent_label("demo"), "Vornix Agent (demo)");
  const std::string plist = launch_agent_plist("/Applications/Vornix Agent.app/Contents/MacOS/Vornix Agent", "demo");
  EXPECT_NE(plist.find("  <key>Label</key>\n  <string>Vornix Agent (demo)</string>\n"), std::string::npos) << plist;
  // The EnvironmentVariables dictionary holding VORNIX_PROFILE must be the last entry, right
  // before the top dictionary closes.
  EXPECT_NE(plist.find("  <key>EnvironmentVariables</key>\n"
                       "  <dict>\n"
                       "    <key>VORNIX_PROFILE</key>\n"
                       "    <string>demo</string>\n"
                       "  </dict>\n"
                       "</dict>\n"),
            std::string::npos)
      << plist;
}

// is_on follows whether the entry file exists. Switching off with no file still succeeds, and
// switch_on must create the autostart folder, which the test never makes.
TEST(LaunchAtLoginTest, SwitchingOnWritesTheEntryAndSwitchingOffRemovesIt) {
  testing::TemporaryFolder folder;
  const LaunchAtLogin registration{folder.path() / "autostart" / "agent.desktop", "entry text\n"};

  EXPECT_FALSE(registration.is_on());
  EXPECT_TRUE(registration.switch_off()) << "off when already off";
  EXPECT_TRUE(registration.switch_on());
  EXPECT_TRUE(registration.is_on());
  EXPECT_EQ(folder.read("autostart/agent.desktop"), "entry text\n");
  // The hand edit is replaced, because apply(true) writes the whole entry again.
  folder.write("autostart/agent.desktop", "edited by hand");
  EXPECT_TRUE(registration.apply(true));
  EXPECT_EQ(folder.read("autostart/agent.desktop"), "entry text\n") << "switching on rewrites";
  EXPECT_TRUE(registration.apply(false));
  EXPECT_FALSE(registration.is_on());
  EXPECT_FALSE(folder.read("autostart/agent.desktop").has_value());
}

#if !defined(__APPLE__)
// An absolute XDG_CONFIG_HOME is used as it stands. A relative one is ignored in favour of
// HOME/.config, and with HOME unset as well, no registration comes back.
TEST(LaunchAtLoginTest, UsesTheXdgAutostartFolder) {
  testing::TemporaryFolder folder;
  {
    const testing::EnvironmentOverride config{"XDG_CONFIG_HOME", folder.path().string()};
    EXPECT_EQ(platform_launch_at_login("/usr/bin/vornix-agent")->entry_path(),
              folder.path() / "autostart" / "com.vornix.agent.desktop");
  }
  const testing::EnvironmentOverride relative_config{"XDG_CONFIG_HOME", "relative/config"};
  const testing::EnvironmentOverride home{"HOME", folder.path().string()};
  EXPECT_EQ(platform_launch_at_login("/usr/bin/vornix-agent")->entry_path(),
            folder.path() / ".config" / "autostart" / "com.vornix.agent.desktop");
  const testing::EnvironmentOverride no_home{"HOME", std::nullopt};
  EXPECT_FALSE(platform_launch_at_login("/usr/bin/vornix-agent"));
}

TEST(LaunchAtLoginTest, AProfileHasAnEntryOfItsOwnThatStartsTheAgentInIt) {
  testing::TemporaryFolder folder;
  const testing::EnvironmentOverride config{"XDG_CONFIG_HOME", folder.path().string()};
  // Characters that could end the name or the Exec line turn into '-'.
  const testing::EnvironmentOverride profile{"VORNIX_PROFILE", "demo x;y"};
  const auto registration = platform_launch_at_login("/usr/bin/vornix-agent");

  ASSERT_TRUE(registration);
  // The cleaned profile goes between the base name and ".desktop", so each profile keeps an entry
  // file of its own.
  EXPECT_EQ(registration->entry_path(), folder.path() / "autostart" / "com.vornix.agent.demo-x-y.desktop");
  ASSERT_TRUE(registration->switch_on());
  const auto entry = folder.read("autostart/com.vornix.agent.demo-x-y.desktop");
  ASSERT_TRUE(entry);
  // The Exec line sets the cleaned name too, so the agent starts in profile demo-x-y rather than
  // in the name as given.
  EXPECT_NE(entry->find("Exec=env VORNIX_PROFILE=demo-x-y \"/usr/bin/vornix-agent\"\n"), std::string::npos) << *entry;
}
#endif

// Builds a full CommandDispatcher with a settings store in the temporary folder and the
// registration passed by pointer. Each save must leave the entry matching the saved
// launchOnStartup value.
TEST(LaunchAtLoginTest, SavingTheSettingAppliesTheSwitch) {
  testing::TemporaryFolder folder;
  testing::MemoryCredentialStore credentials;
  testing::RecordingDiagnostics diagnostics;
  EventBus events;
  boost::asio::io_context io;
  HttpClient http;
  BackendSession backend{http, diagnostics};
  const LaunchAtLogin registration{folder.path() / "autostart" / "agent.desktop", "entry\n"};
  CommandDispatcher dispatcher{
      CommandContext{AppState{std::make_shared<SettingsStore>(AgentSettings{},
                                                              SettingsFile{folder.path() / "settings.json", credentials}),
                              make_bounded_channel<ObsCommand>(io.get_executor()).sender,
                              make_bounded_channel<RelayCommand>(io.get_executor()).sender},
                     AppHandle{events, diagnostics}, backend, nullptr, &registration},
      io.get_executor()};
  // save reads the callback's flag as soon as dispatch returns, and the io_context is never run.
  // So save_settings must report before dispatch returns, or every save would count as failed.
  const auto save = [&dispatcher](bool launch_on_startup) {
    const std::string settings =
        std::string{R"({"settings":{"obsHost":"localhost","obsPort":4455,"obsPassword":"",)"} +
        R"("vornixBackendUrl":"ws://localhost:8080","accessToken":"","refreshToken":"","launchOnStartup":)" +
        (launch_on_startup ? "true" : "false") + "}}";
    bool saved = false;
    dispatcher.dispatch("save_settings", nlohmann::json::parse(settings),
                        [&saved](CommandResult result) { saved = result.has_value(); });
    return saved;
  };

  ASSERT_TRUE(save(true));
  EXPECT_TRUE(registration.is_on());
  // Saving true a second time keeps the entry on rather than toggling it.
  ASSERT_TRUE(save(true));
  EXPECT_TRUE(registration.is_on());
  ASSERT_TRUE(save(false));
  EXPECT_FALSE(registration.is_on());
}

}  // namespace
}  // namespace vornix
