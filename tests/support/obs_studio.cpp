/*
 * Starts the real OBS Studio as a child process on a private X display, with its home and XDG
 * folders inside a temporary folder. Either global.ini is pre-written with WebSocket settings on a
 * chosen free port, or OBS is left to write its own settings on its first start. Startup is
 * confirmed by polling with eventually(): either the port accepts a connection, or the settings
 * file gains its section. On failure an exception is thrown that carries OBS's output.
 */
#include "support/obs_studio.hpp"

#include "support/loopback_port.hpp"

#include <csignal>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::testing {

namespace {

// Actually connects, so OBS's WebSocket server sees a brief connection each time this succeeds.
bool accepts_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// With an empty password, AuthRequired is false and ServerPassword is left empty.
std::string global_settings(std::uint16_t port, const std::string& password) {
  return "[General]\n"
         "FirstRun=true\n"
         "\n"
         "[OBSWebSocket]\n"
         "FirstLoad=false\n"
         "ServerEnabled=true\n"
         "ServerPort=" + std::to_string(port) + "\n"
         "AlertsEnabled=false\n"
         "AuthRequired=" + (password.empty() ? "false" : "true") + "\n"
         "ServerPassword=" + password + "\n";
}

}  // namespace

ObsStudio::ObsStudio(const std::string& password) : port_{free_loopback_port()} {
  home_.write(".config/obs-studio/global.ini", global_settings(port_, password));
  start();
}

ObsStudio::ObsStudio(FirstStart) {
  // Past the first run's wizard, and nothing else.
  home_.write(".config/obs-studio/global.ini", "[General]\nFirstRun=true\n");
  launch();
  // A missing file reads as empty, so the check keeps polling until OBS writes the section or 60
  // seconds pass.
  const bool written = eventually(
      [&] { return home_.read(".config/obs-studio/global.ini").value_or("").find("[OBSWebSocket]") != std::string::npos; },
      std::chrono::seconds{60});
  if (!written) throw std::runtime_error{"OBS Studio wrote no WebSocket settings:\n" + log()};
}

std::filesystem::path ObsStudio::settings_folder() const { return home_.path() / ".config" / "obs-studio"; }

void ObsStudio::start() {
  launch();
  if (!eventually([&] { return accepts_connections(port_); }, std::chrono::seconds{60})) {
    throw std::runtime_error{"OBS Studio did not open its WebSocket port:\n" + log()};
  }
}

void ObsStudio::launch() {
  const std::string home = home_.path().string();
  // All XDG folders point into the private home so the user's own OBS settings are never read or
  // changed. The Wayland and D-Bus variables are set to empty.
  process_ = std::make_unique<ChildProcess>(
      "/usr/bin/obs", std::vector<std::string>{"--minimize-to-tray", "--disable-updater", "--multi"},
      std::map<std::string, std::string>{{"HOME", home},
                                         {"XDG_CONFIG_HOME", home + "/.config"},
                                         {"XDG_DATA_HOME", home + "/.local/share"},
                                         {"XDG_CACHE_HOME", home + "/.cache"},
                                         {"DISPLAY", display_.name()},
                                         {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"DBUS_SESSION_BUS_ADDRESS", ""}},
      std::filesystem::path{"/dev/null"});
}

ObsStudio::~ObsStudio() { kill(); }

void ObsStudio::kill() {
  // The process object is kept after the kill, so log() still returns the output of the run that
  // was killed.
  if (!process_) return;
  process_->signal(SIGKILL);
  process_->wait_for_exit(std::chrono::seconds{10});
}

std::string ObsStudio::log() const {
  // Standard output followed by standard error, not interleaved in the order they were written.
  return process_ ? process_->standard_output() + process_->standard_error() : std::string{};
}

}  // namespace vornix::testing
