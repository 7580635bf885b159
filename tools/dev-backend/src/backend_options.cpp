/*
 * Turns the command-line arguments into BackendOptions and the options into the relay's settings.
 * A table maps each option's exact spelling to a setter that checks the value and either stores it
 * or returns a one-line problem. parse_backend_options starts from the environment's API key,
 * walks the arguments in pairs and stops at the first unknown option, missing value or bad value.
 * A repeated option overwrites the earlier value, except --blocked-agent-version, which adds to a
 * list. relay_settings then copies the relay-related options into RelaySettings and builds the
 * optional version announcement.
 */
#include "backend_options.hpp"

#include "duration_text.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace vornix::dev_backend {

const std::string_view backend_usage =
    "Usage: vornix-dev-backend [options]\n"
    "A local implementation of the Vornix backend for development, demos and end-to-end tests:\n"
    "accounts, sessions, profile, whitelist, user search, streaming targets, the agent relay and "
    "a\n"
    "control API (POST /control/obs-request, GET /control/agent-status). State is in memory\n"
    "unless --state-file is given.\n"
    "\n"
    "  --host ADDRESS                 listen address (default 127.0.0.1)\n"
    "  --port N                       listen port (default 8080; 0 picks a free one)\n"
    "  --demo-password TEXT           password of demo@vornix.test (default: random, printed)\n"
    "  --api-key KEY                  require this relay \"api-key\" header (default: the\n"
    "                                 VORNIX_RELAY_API_KEY environment variable; empty: no check)\n"
    "  --min-agent-version V          close older agents with 4000\n"
    "  --blocked-agent-version V      close agents of this version with 4001 (repeatable)\n"
    "  --ping-interval DURATION       relay pings, frame and message (default 30s; 0: none)\n"
    "  --announce-version V           send each agent a \"version_available\" for V\n"
    "  --macos-download-link URL      link in that announcement\n"
    "  --windows-download-link URL    link in that announcement\n"
    "  --control-timeout DURATION     how long the control API waits for an answer (default 10s)\n"
    "  --refresh-grace DURATION       how long a relay connection may outlive a refresh of its\n"
    "                                 token before it is closed with 1008 (default 5s)\n"
    "  --access-token-lifetime DURATION\n"
    "                                 refuse access tokens this old and close their relay\n"
    "                                 connections with 1008; refresh tokens still work\n"
    "                                 (default: access tokens do not expire)\n"
    "  --state-file PATH              keep accounts and sessions in this file, so that a restart\n"
    "                                 keeps agents signed in; it holds live tokens and passwords\n"
    "                                 (default: none, nothing is written)\n"
    "  --refuse-logout STATUS         answer every sign-out with this HTTP status (400-599) and\n"
    "                                 keep its session, to watch an agent whose sign-out the\n"
    "                                 backend does not take (default: sign-outs are taken)\n"
    "  --help                         print this help and exit\n"
    "\n"
    "DURATION is whole seconds (30, 30s) or milliseconds (250ms).\n";

namespace {

// Sets an option from its value; answers what is wrong with the value, or nothing.
using Problem = std::optional<std::string>;
using Setter = std::function<Problem(BackendOptions&, const std::string&)>;

// Serves every plain-text option through a pointer to its member. Any text is stored, even an
// empty one, which for --api-key turns the relay's key check off.
Setter text_into(std::string BackendOptions::*field) {
  return [field](BackendOptions& options, const std::string& value) {
    options.*field = value;
    return Problem{};
  };
}

// Wraps parse_duration so that every duration option reports the same message, with the refused
// value quoted.
Result<std::chrono::milliseconds> duration_of(const std::string& value) {
  const auto duration = parse_duration(value);
  if (!duration) return failure<std::chrono::milliseconds>("not a duration: '" + value + "'");
  return *duration;
}

// Zero is accepted here; for --ping-interval the usage gives 0 the meaning of no pings.
Setter duration_into(std::chrono::milliseconds BackendOptions::*field) {
  return [field](BackendOptions& options, const std::string& value) {
    const auto duration = duration_of(value);
    if (!duration) return Problem{duration.error()};
    options.*field = *duration;
    return Problem{};
  };
}

// A token refused from the start would only make the agent refresh in a loop.
Problem set_access_token_lifetime(BackendOptions& options, const std::string& value) {
  const auto lifetime = duration_of(value);
  if (!lifetime) return Problem{lifetime.error()};
  // Zero is refused here, while every other duration option accepts it.
  if (lifetime->count() == 0) return Problem{"an access token must live longer than 0"};
  options.access_token_lifetime = *lifetime;
  return Problem{};
}

// The parsed version is moved out of the optional into the Result.
Result<AgentVersion> version_of(const std::string& value) {
  auto version = AgentVersion::parse(value);
  if (!version) return failure<AgentVersion>("not a version: '" + value + "'");
  return std::move(*version);
}

Problem set_logout_refusal(BackendOptions& options, const std::string& value) {
  unsigned status = 0;
  // The whole text must be digits that fit an unsigned. For example "503" is stored, while "503x"
  // leaves `end` short and "302" falls below 400.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), status);
  if (value.empty() || error != std::errc{} || end != value.data() + value.size() || status < 400 ||
      status > 599) {
    return Problem{"not an error status (400-599): '" + value + "'"};
  }
  options.logout_refusal = status;
  return Problem{};
}

Problem set_port(BackendOptions& options, const std::string& value) {
  std::uint16_t port = 0;
  // Parsing straight into uint16_t makes "70000" fail as out of range. "0" is kept and, per
  // BackendOptions, means any free port.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (value.empty() || error != std::errc{} || end != value.data() + value.size()) {
    return Problem{"not a port: '" + value + "'"};
  }
  options.port = port;
  return Problem{};
}

// Built once, on the first call. Keys are matched exactly, so "--port=8080" is not found and is
// reported as an unknown option.
const std::map<std::string, Setter, std::less<>>& setters() {
  static const std::map<std::string, Setter, std::less<>> table{
      {"--host", text_into(&BackendOptions::host)},
      {"--port", set_port},
      {"--demo-password",
       [](BackendOptions& options, const std::string& value) {
         // Without the option, demo_password stays empty and a random password is used; only an
         // explicit empty value is refused.
         if (value.empty()) return Problem{"the demo password must not be empty"};
         options.demo_password = value;
         return Problem{};
       }},
      {"--api-key", text_into(&BackendOptions::api_key)},
      {"--min-agent-version",
       [](BackendOptions& options, const std::string& value) {
         auto version = version_of(value);
         if (!version) return Problem{version.error()};
         options.min_agent_version = std::move(*version);
         return Problem{};
       }},
      {"--blocked-agent-version",
       [](BackendOptions& options, const std::string& value) {
         auto version = version_of(value);
         if (!version) return Problem{version.error()};
         // Each occurrence adds one more blocked version, so the option can be repeated.
         options.blocked_agent_versions.push_back(std::move(*version));
         return Problem{};
       }},
      {"--ping-interval", duration_into(&BackendOptions::ping_interval)},
      {"--announce-version", text_into(&BackendOptions::announce_version)},
      {"--macos-download-link", text_into(&BackendOptions::macos_download_link)},
      {"--windows-download-link", text_into(&BackendOptions::windows_download_link)},
      {"--control-timeout", duration_into(&BackendOptions::control_timeout)},
      {"--refresh-grace", duration_into(&BackendOptions::refresh_grace)},
      {"--access-token-lifetime", set_access_token_lifetime},
      {"--refuse-logout", set_logout_refusal},
      {"--state-file",
       [](BackendOptions& options, const std::string& value) {
         // The path is only checked for being non-empty here; whether the file can be read or
         // written is not tested while parsing.
         if (value.empty()) return Problem{"the state file needs a path"};
         options.state_file = value;
         return Problem{};
       }},
  };
  return table;
}

// No announcement without a version. Each download link is added only when it was given, so a
// message may carry neither link, one or both.
std::optional<nlohmann::json> announcement(const BackendOptions& options) {
  if (options.announce_version.empty()) return std::nullopt;
  nlohmann::json message{{"type", "version_available"},
                         {"latest_version", options.announce_version}};
  if (!options.macos_download_link.empty()) {
    message["macos_download_link"] = options.macos_download_link;
  }
  if (!options.windows_download_link.empty()) {
    message["windows_download_link"] = options.windows_download_link;
  }
  return message;
}

}  // namespace

Result<BackendOptions> parse_backend_options(const std::vector<std::string>& arguments,
                                             const std::string& environment_api_key) {
  BackendOptions options;
  // Set before the loop so that a later --api-key replaces the environment's value.
  options.api_key = environment_api_key;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& name = arguments[index];
    // --help takes no value and does not end parsing, so a bad option after it still makes the
    // whole parse fail.
    if (name == "--help") {
      options.show_help = true;
      continue;
    }
    const auto setter = setters().find(name);
    if (setter == setters().end()) return failure<BackendOptions>("unknown option '" + name + "'");
    // The option is the last argument; for example ["--port"] fails with "option '--port' needs a
    // value".
    if (index + 1 == arguments.size()) {
      return failure<BackendOptions>("option '" + name + "' needs a value");
    }
    // ++index consumes the value so the loop does not read it as an option name. Whatever follows
    // is taken as the value even if it starts with "--", so ["--host", "--port"] sets the host to
    // "--port". The problem is prefixed with the option, as in "--port: not a port: 'x'".
    if (const auto problem = setter->second(options, arguments[++index])) {
      return failure<BackendOptions>(name + ": " + *problem);
    }
  }
  return options;
}

// Host, port, demo password, token lifetime, state file and logout refusal are not carried into
// RelaySettings. The control timeout becomes the relay's answer limit.
RelaySettings relay_settings(const BackendOptions& options) {
  return RelaySettings{
      .api_key = options.api_key,
      .versions = VersionPolicy{options.min_agent_version, options.blocked_agent_versions},
      .ping_interval = options.ping_interval,
      .announcement = announcement(options),
      .refresh_grace = options.refresh_grace,
      .answer_limit = options.control_timeout,
  };
}

}  // namespace vornix::dev_backend
