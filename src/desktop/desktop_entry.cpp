#include "desktop/desktop_entry.hpp"

#include "build_identity/build_config.hpp"

#include <string_view>

namespace vornix {

namespace {

// The executable as one quoted argument of an Exec key: inside the quotes '"', '`', '$' and '\'
// take a backslash and '%' is doubled (it would start a field code); then the whole value is
// escaped as a desktop entry string, which doubles every backslash again.
std::string exec_argument(const std::filesystem::path& executable) {
  std::string quoted = "\"";
  for (const char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';

  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string entry_head(const std::filesystem::path& executable, std::string_view profile,
                       std::string_view exec_tail) {
  // A profile's entries start the agent in that profile, and say which one they are.
  const std::string name = std::string{build_config::product_name} +
                           (profile.empty() ? "" : " (" + std::string{profile} + ")");
  const std::string environment = profile.empty() ? "" : "env VORNIX_PROFILE=" + std::string{profile} + " ";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + name + "\n"
         "Exec=" + environment + exec_argument(executable) + std::string{exec_tail} + "\n"
         "Terminal=false\n";
}

}  // namespace

std::string scheme_handler_desktop_entry(const std::filesystem::path& executable, std::string_view profile) {
  return entry_head(executable, profile, " %u") +
         "MimeType=x-scheme-handler/vornix;\n"
         "NoDisplay=true\n";
}

std::string autostart_desktop_entry(const std::filesystem::path& executable, std::string_view profile) {
  return entry_head(executable, profile, "") + "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace vornix
