#include "store/settings_json.hpp"

#include "common/tcp_port.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vornix {

namespace {

using json = nlohmann::json;

// Reads typed fields from an object and keeps the first problem it meets; after that, every
// read answers a default value.
class FieldReader {
 public:
  explicit FieldReader(const json& object) : object_{object} {}

  std::string text(std::string_view key) {
    const json* field = find(key);
    if (!field) return {};
    if (!field->is_string()) {
      fail(key, "invalid type for '", "': expected a string");
      return {};
    }
    return field->get<std::string>();
  }

  std::string optional_text(std::string_view key) {
    return object_.contains(key) ? text(key) : std::string{};
  }

  std::uint16_t port(std::string_view key) {
    const json* field = find(key);
    if (!field) return 0;
    const auto port = tcp_port_of(*field);
    if (!port) {
      fail(key, "invalid value for '", "': expected an integer from 0 to 65535");
      return 0;
    }
    return *port;
  }

  bool flag(std::string_view key) {
    const json* field = find(key);
    if (!field) return false;
    if (!field->is_boolean()) {
      fail(key, "invalid type for '", "': expected true or false");
      return false;
    }
    return field->get<bool>();
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const json* find(std::string_view key) {
    if (error_) return nullptr;
    const auto found = object_.find(key);
    if (found == object_.end()) {
      fail(key, "missing field '", "'");
      return nullptr;
    }
    return &*found;
  }

  void fail(std::string_view key, std::string_view before, std::string_view after) {
    error_ = std::string{before}.append(key).append(after);
  }

  const json& object_;
  std::optional<std::string> error_;
};

nlohmann::ordered_json json_form(const AgentSettings& settings, bool with_secrets) {
  const auto secret = [with_secrets](const std::string& value) {
    return with_secrets ? value : std::string{};
  };
  return {
      {"obsHost", settings.obs_host},
      {"obsPort", settings.obs_port},
      {"obsPassword", secret(settings.obs_password)},
      {"vornixBackendUrl", settings.vornix_backend_url},
      {"accessToken", secret(settings.access_token)},
      {"refreshToken", secret(settings.refresh_token)},
      {"launchOnStartup", settings.launch_on_startup},
  };
}

}  // namespace

nlohmann::ordered_json settings_to_json(const AgentSettings& settings) {
  return json_form(settings, true);
}

std::string settings_file_text(const AgentSettings& settings) {
  return json_form(settings, false).dump(2, ' ', false, json::error_handler_t::replace);
}

Result<AgentSettings> settings_from_json(const json& value) {
  if (!value.is_object()) return failure<AgentSettings>("invalid type: expected an object");

  FieldReader fields{value};
  AgentSettings settings;
  settings.obs_host = fields.text("obsHost");
  settings.obs_port = fields.port("obsPort");
  settings.obs_password = fields.text("obsPassword");
  settings.vornix_backend_url = fields.text("vornixBackendUrl");
  settings.access_token = fields.text("accessToken");
  settings.refresh_token = fields.optional_text("refreshToken");
  settings.launch_on_startup = fields.flag("launchOnStartup");
  if (fields.error()) return failure<AgentSettings>(*fields.error());
  return settings;
}

}  // namespace vornix
