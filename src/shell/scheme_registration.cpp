/*
 * On Linux, registers the vornix link handler. It writes the user's desktop entry only when the
 * text differs, then starts xdg-mime to make that entry the default. On Apple builds the function
 * does nothing. Every failure is logged, and the function returns without an error.
 */
#include "shell/scheme_registration.hpp"

#include "common/atomic_file.hpp"
#include "common/build_config.hpp"
#include "lib/desktop_entry.hpp"
#include "lib/user_folder.hpp"
#include "shell/log_categories.hpp"

#include <QProcess>
#include <QString>

#include <fstream>
#include <iterator>
#include <string>

namespace vornix::shell {

#if defined(__APPLE__)

// The bundle's Info.plist declares the scheme; Launch Services reads it at installation.
void register_sign_in_scheme(const std::filesystem::path&) {}

#else

namespace {

// A missing or unreadable file reads as empty text.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

}  // namespace

void register_sign_in_scheme(const std::filesystem::path& executable) {
  // The base is XDG_DATA_HOME or a .local/share fallback; no result means neither could be found,
  // and nothing is registered.
  const auto data_home = xdg_base_folder("XDG_DATA_HOME", std::filesystem::path{".local"} / "share");
  if (!data_home) {
    qCWarning(shell_category, "no home folder: vornix links will not reach the agent");
    return;
  }
  const std::string entry_name = std::string{build_config::bundle_identifier} + ".desktop";
  const auto entry_path = *data_home / "applications" / entry_name;
  const std::string entry = scheme_handler_desktop_entry(executable);
  // An unchanged entry skips both the rewrite and xdg-mime, so repeated starts of the same
  // executable leave the desktop alone.
  if (file_text(entry_path) == entry) return;

  if (!replace_file_atomically(entry_path, entry)) {
    qCWarning(shell_category, "cannot write %s: vornix links will not reach the agent", entry_path.c_str());
    return;
  }
  qCInfo(shell_category, "registered the handler of vornix links in %s", entry_path.c_str());
  // Detached: the desktop's own tools may take their time, and the agent does not wait for them.
  if (!QProcess::startDetached(QStringLiteral("xdg-mime"),
                               {QStringLiteral("default"), QString::fromStdString(entry_name),
                                QStringLiteral("x-scheme-handler/vornix")})) {
    // Only the start of the process is checked; xdg-mime's own outcome is not awaited.
    qCWarning(shell_category, "xdg-mime could not be started: set the vornix link handler by hand");
  }
}

#endif

}  // namespace vornix::shell
