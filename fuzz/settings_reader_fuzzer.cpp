// settings.json as the agent reads it at start: a record it accepts is written back without its
// secrets and reads back as the same record.

#include "json/strict_json.hpp"
#include "fuzz_input.hpp"
#include "store/settings_json.hpp"

namespace {

using namespace vornix;

AgentSettings without_secrets(AgentSettings settings) {
  settings.obs_password.clear();
  settings.access_token.clear();
  settings.refresh_token.clear();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = parse_strict_json(fuzz::text_of(data, size));
  if (!value) return 0;
  const auto settings = settings_from_json(*value);
  if (!settings) return 0;
  fuzz::require(settings->api_key.empty(), "the file never sets the deployment's API key");

  const auto written = parse_strict_json(settings_file_text(*settings));
  fuzz::require(written.has_value(), "the written file is strict JSON");
  const auto reread = settings_from_json(*written);
  fuzz::require(reread && *reread == without_secrets(*settings), "the written file reads back without secrets");
  return 0;
}
