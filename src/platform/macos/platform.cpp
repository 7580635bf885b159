#include "platform/platform.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include <CoreFoundation/CoreFoundation.h>
#include <SystemConfiguration/SystemConfiguration.h>
#include <mach-o/dyld.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::platform {

namespace {

std::optional<std::filesystem::path> in_library(const char* folder) {
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / "Library" / folder;
}

void set_tcp_option(int socket, int option, int value) {
  ::setsockopt(socket, IPPROTO_TCP, option, &value, sizeof value);
}

std::optional<std::string> text_of(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
  const auto text = static_cast<CFStringRef>(value);
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8)) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::optional<int> number_of(CFTypeRef value) {
  int number = 0;
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &number)) {
    return std::nullopt;
  }
  return number;
}

// One proxy of the network settings (HTTP or HTTPS) as a proxy URL, when it is switched on.
std::optional<std::string> proxy_url_of(CFDictionaryRef settings, CFStringRef enabled, CFStringRef host,
                                        CFStringRef port) {
  if (number_of(CFDictionaryGetValue(settings, enabled)).value_or(0) == 0) return std::nullopt;
  const auto name = text_of(CFDictionaryGetValue(settings, host));
  if (!name || name->empty()) return std::nullopt;
  const auto number = number_of(CFDictionaryGetValue(settings, port));
  return "http://" + *name + (number ? ":" + std::to_string(*number) : std::string{});
}

// The settings' exceptions, in no_proxy's form.
std::optional<std::string> exceptions_of(CFDictionaryRef settings) {
  const CFTypeRef list = CFDictionaryGetValue(settings, kSCPropNetProxiesExceptionsList);
  if (list == nullptr || CFGetTypeID(list) != CFArrayGetTypeID()) return std::nullopt;
  std::string hosts;
  const auto entries = static_cast<CFArrayRef>(list);
  for (CFIndex index = 0; index < CFArrayGetCount(entries); ++index) {
    const auto entry = text_of(CFArrayGetValueAtIndex(entries, index));
    if (!entry) continue;
    // The settings write "*.example.com" where no_proxy says "example.com".
    const std::string_view host = entry->starts_with("*.") ? std::string_view{*entry}.substr(2) : *entry;
    hosts.append(hosts.empty() ? "" : ",").append(host);
  }
  return hosts;
}

ProxyVariables proxy_variables_from_network_settings() {
  const CFDictionaryRef settings = SCDynamicStoreCopyProxies(nullptr);
  if (settings == nullptr) return {};
  ProxyVariables variables{
      .http_proxy = proxy_url_of(settings, kSCPropNetProxiesHTTPEnable, kSCPropNetProxiesHTTPProxy,
                                 kSCPropNetProxiesHTTPPort),
      .https_proxy = proxy_url_of(settings, kSCPropNetProxiesHTTPSEnable, kSCPropNetProxiesHTTPSProxy,
                                  kSCPropNetProxiesHTTPSPort),
      .no_proxy = exceptions_of(settings)};
  CFRelease(settings);
  return variables;
}

}  // namespace

std::string_view name() { return "macos"; }

bool has_graphical_session() { return true; }

std::optional<std::filesystem::path> base_folder(BaseFolder folder) {
  switch (folder) {
    case BaseFolder::data:
    case BaseFolder::state:
    case BaseFolder::config: return in_library("Application Support");
    case BaseFolder::logs: return in_library("Logs");
    case BaseFolder::login_items: return in_library("LaunchAgents");
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_runtime_folder() {
  std::string folder(1024, '\0');
  const std::size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, folder.data(), folder.size());
  if (length == 0 || length > folder.size()) return std::nullopt;
  folder.resize(length - 1);
  return std::filesystem::path{folder};
}

LoginItemForm login_item_form() { return LoginItemForm::launch_agent; }

// The bundle's Info.plist declares the scheme; Launch Services reads it at installation.
bool registers_link_scheme_at_run_time() { return false; }

// A program started from a terminal follows the terminal's variables, as curl there does; one
// started at login has none and follows the network settings.
ProxyVariables system_proxy_variables() {
  auto variables = proxy_variables_from_environment();
  if (variables.http_proxy || variables.https_proxy || variables.all_proxy) return variables;
  return proxy_variables_from_network_settings();
}

Result<std::filesystem::path> running_program() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return failure<std::filesystem::path>("no program path");
  path.resize(std::strlen(path.c_str()));
  std::error_code error;
  const auto program = std::filesystem::canonical(path, error);
  if (error) return failure<std::filesystem::path>("cannot find the agent's own program: " + error.message());
  return success(program);
}

void pass_only_standard_descriptors(posix_spawn_file_actions_t& actions, short& flags) {
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addinherit_np(&actions, standard);
  }
}

// macOS names the idle time TCP_KEEPALIVE and bounds unacknowledged data with
// TCP_RXT_CONNDROPTIME, in seconds.
void set_tcp_keep_alive(int socket, const TcpKeepAlive& keep_alive) {
  set_tcp_option(socket, TCP_KEEPALIVE, keep_alive.idle_seconds);
  set_tcp_option(socket, TCP_KEEPINTVL, keep_alive.probe_interval_seconds);
  set_tcp_option(socket, TCP_KEEPCNT, keep_alive.probe_count);
  set_tcp_option(socket, TCP_RXT_CONNDROPTIME, keep_alive.unacknowledged_limit_seconds);
}

std::optional<uid_t> peer_user(int socket) {
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(socket, &user, &group) != 0) return std::nullopt;
  return user;
}

}  // namespace vornix::platform
