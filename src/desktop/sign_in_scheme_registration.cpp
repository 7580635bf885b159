#include "desktop/sign_in_scheme_registration.hpp"

#include "files/atomic_file.hpp"
#include "build_identity/build_config.hpp"
#include "build_identity/profile_identifier.hpp"
#include "files/whole_file.hpp"
#include "desktop/desktop_entry.hpp"
#include "platform/platform.hpp"

#include <string>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

namespace vornix {

namespace {

constexpr std::string_view source = "vornix.shell";

// Runs xdg-mime detached: the desktop's own tools may take their time, and the agent neither
// waits for them nor keeps a child to reap (the middle process ends at once).
bool set_default_handler(const std::string& entry_name) {
  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) {
    if (::fork() == 0) {
      // The desktop's tools get none of the agent's sockets.
      ::closefrom(STDERR_FILENO + 1);
      ::execlp("xdg-mime", "xdg-mime", "default", entry_name.c_str(), "x-scheme-handler/vornix", nullptr);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(middle, &status, 0);
  return true;
}

// Whether the installation this program belongs to carries a desktop entry of that name, as the
// packages do (share/applications beside bin). That entry declares the scheme already, and a
// per-user entry of the same name would take its place and hide the agent from the menus.
bool installation_has_entry(const std::filesystem::path& executable, const std::string& entry_name) {
  std::error_code ignored;
  return std::filesystem::exists(executable.parent_path() / build_config::installed_applications_folder / entry_name,
                                 ignored);
}

}  // namespace

void register_sign_in_scheme(const std::filesystem::path& executable, const LogRecorder& log) {
  if (!platform::registers_link_scheme_at_run_time()) return;
  const std::string entry_name = profile_identifier() + ".desktop";
  if (installation_has_entry(executable, entry_name)) return;
  const auto data_home = platform::base_folder(platform::BaseFolder::data);
  if (!data_home) {
    log.record(source, LogLevel::warn, "no home folder: vornix links will not reach the agent");
    return;
  }
  const auto entry_path = *data_home / "applications" / entry_name;
  const std::string entry = scheme_handler_desktop_entry(executable, profile_name());
  if (read_whole_file(entry_path) == entry) return;
  if (!replace_file_atomically(entry_path, entry)) {
    log.record(source, LogLevel::warn, "cannot write " + entry_path.string() + ": vornix links will not reach the agent");
    return;
  }
  log.record(source, LogLevel::info, "registered the handler of vornix links in " + entry_path.string());
  if (!set_default_handler(entry_name)) {
    log.record(source, LogLevel::warn, "xdg-mime could not be started: set the vornix link handler by hand");
  }
}

}  // namespace vornix
