#include "desktop/launch_agent_plist.hpp"

#include "build_identity/build_config.hpp"

#include <string_view>

namespace vornix {

namespace {

std::string xml_text(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string launch_agent_label(std::string_view profile) {
  std::string label{build_config::product_name};
  if (!profile.empty()) label += " (" + std::string{profile} + ")";
  return label;
}

std::string launch_agent_plist(const std::filesystem::path& executable, std::string_view profile) {
  // The profile's name is letters, digits, '-' and '_' only: nothing to escape.
  const std::string environment =
      profile.empty() ? ""
                      : "  <key>EnvironmentVariables</key>\n"
                        "  <dict>\n"
                        "    <key>VORNIX_PROFILE</key>\n"
                        "    <string>" + std::string{profile} + "</string>\n"
                        "  </dict>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + xml_text(launch_agent_label(profile)) + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>\n"
         "    <string>" + xml_text(executable.string()) + "</string>\n"
         "  </array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n" +
         environment +
         "</dict>\n"
         "</plist>\n";
}

}  // namespace vornix
