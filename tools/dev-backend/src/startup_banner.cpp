/*
 * Writes the startup text in a fixed order: account table, session settings, relay settings,
 * control API endpoints, a warning for hosts that are not loopback, the agent's WebSocket URL, and
 * the listening line last. Each helper reads only the options or directory it is given.
 */
#include "startup_banner.hpp"

#include "duration_text.hpp"
#include "seeded_accounts.hpp"

#include <boost/asio/ip/address.hpp>

#include <iomanip>

namespace vornix::dev_backend {

namespace {

// "localhost" counts by name; any other host must parse as an IP address in the loopback range, so
// other host names always get the warning.
bool is_loopback(const std::string& host) {
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(host, error);
  return host == "localhost" || (!error && address.is_loopback());
}

void print_accounts(std::ostream& out, const AccountDirectory& accounts) {
  out << "accounts:\n";
  for (const auto& account : accounts.accounts()) {
    // Left-aligned columns of 20 and 16 characters; a longer email or username pushes the rest of
    // its row along. std::left stays set on the stream.
    out << "  " << std::left << std::setw(20) << account.email << std::setw(16) << account.username
        << "password: "
        << (account.password_given ? "(as given with --demo-password)" : account.password) << '\n';
  }
}

void print_sessions(std::ostream& out, const BackendOptions& options) {
  out << "sessions: access tokens "
      << (options.access_token_lifetime
              ? "expire after " + duration_text(*options.access_token_lifetime)
              : "do not expire");
  out << "; " << (options.state_file ? "kept in " + options.state_file->string() : "in memory only")
      << '\n';
}

void print_relay(std::ostream& out, const BackendOptions& options) {
  out << "relay: api-key " << (options.api_key.empty() ? "not checked" : "required");
  out << "; minimum agent version "
      << (options.min_agent_version ? options.min_agent_version->text() : "none");
  out << "; blocked versions";
  if (options.blocked_agent_versions.empty()) out << " none";
  for (const auto& version : options.blocked_agent_versions) out << ' ' << version.text();
  // A zero interval prints as off, matching the relay's rule that zero means no pings.
  out << "; pings "
      << (options.ping_interval.count() == 0 ? "off"
                                             : "every " + duration_text(options.ping_interval));
  out << "; announced version "
      << (options.announce_version.empty() ? "none" : options.announce_version) << '\n';
}

}  // namespace

void print_startup_banner(std::ostream& out, const BackendOptions& options,
                          const AccountDirectory& accounts, std::uint16_t port) {
  const std::string origin = "http://" + options.host + ":" + std::to_string(port);
  print_accounts(out, accounts);
  print_sessions(out, options);
  print_relay(out, options);
  out << "control API: POST " << origin << "/control/obs-request, GET " << origin
      << "/control/agent-status?email=" << demo_email << '\n';
  if (!is_loopback(options.host)) {
    out << "warning: the control API has no sign-in; anyone who reaches " << options.host
        << " can send OBS requests through the connected agents\n";
  }
  out << "agent backend URL: ws://" << options.host << ":" << port << '\n';
  // std::endl flushes, so the ready line is not left waiting in a buffer.
  out << "listening on " << origin << std::endl;
}

}  // namespace vornix::dev_backend
