#include "store/settings_json.hpp"

#include "vocabulary/tcp_port.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vornix {

namespace {

using json = nlohmann::json;

// Whether a key that is not in the object is a fault (a whole record) or leaves its field as it
// was (a set of changes).
enum class AbsentKey { missing_field, unchanged };

// Reads typed fields from an object into a record and keeps the first problem it meets; after
// that, no field is read.
class FieldReader {
 public:
  FieldReader(const json& object, AbsentKey absent) : object_{object}, absent_{absent} {}

  void text(std::string_view key, std::string& into) {
    const json* field = find(key);
    if (!field) return;
    if (!field->is_string()) return fail(key, "invalid type for '", "': expected a string");
    into = field->get<std::string>();
  }

  void optional_text(std::string_view key, std::string& into) {
    if (object_.contains(key)) text(key, into);
  }

  void port(std::string_view key, std::uint16_t& into) {
    const json* field = find(key);
    if (!field) return;
    const auto port = tcp_port_of(*field);
    if (!port) return fail(key, "invalid value for '", "': expected an integer from 0 to 65535");
    into = *port;
  }

  void flag(std::string_view key, bool& into) {
    const json* field = find(key);
    if (!field) return;
    if (!field->is_boolean()) return fail(key, "invalid type for '", "': expected true or false");
    into = field->get<bool>();
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const json* find(std::string_view key) {
    if (error_) return nullptr;
    const auto found = object_.find(key);
    if (found == object_.end()) {
      if (absent_ == AbsentKey::missing_field) fail(key, "missing field '", "'");
      return nullptr;
    }
    return &*found;
  }

  void fail(std::string_view key, std::string_view before, std::string_view after) {
    error_ = std::string{before}.append(key).append(after);
  }

  const json& object_;
  AbsentKey absent_;
  std::optional<std::string> error_;
};

// The persisted fields over `settings`, as `absent` says for those the object lacks.
Result<AgentSettings> read_fields(const json& value, AgentSettings settings, AbsentKey absent) {
  if (!value.is_object()) return failure<AgentSettings>("invalid type: expected an object");

  FieldReader fields{value, absent};
  fields.text("obsHost", settings.obs_host);
  fields.port("obsPort", settings.obs_port);
  fields.text("obsPassword", settings.obs_password);
  fields.text("vornixBackendUrl", settings.vornix_backend_url);
  fields.text("accessToken", settings.access_token);
  fields.optional_text("refreshToken", settings.refresh_token);
  fields.flag("launchOnStartup", settings.launch_on_startup);
  if (fields.error()) return failure<AgentSettings>(*fields.error());
  return settings;
}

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
  // A fresh record's empty refresh token is what an absent "refreshToken" reads as.
  return read_fields(value, AgentSettings{}, AbsentKey::missing_field);
}

Result<AgentSettings> settings_with_changes(AgentSettings settings, const json& changes) {
  return read_fields(changes, std::move(settings), AbsentKey::unchanged);
}

}  // namespace vornix
