#pragma once

#include <string>

namespace vornix::testing {

// settings.json as the agent writes it, with every setting away from its default. Older versions
// wrote the secrets into it; the current one writes them as "".
inline std::string settings_file_text(const std::string& obs_password,
                                      const std::string& access_token,
                                      const std::string& refresh_token) {
  return "{\n"
         "  \"obsHost\": \"studio.lan\",\n"
         "  \"obsPort\": 4460,\n"
         "  \"obsPassword\": \"" + obs_password + "\",\n"
         "  \"vornixBackendUrl\": \"wss://backend.example\",\n"
         "  \"accessToken\": \"" + access_token + "\",\n"
         "  \"refreshToken\": \"" + refresh_token + "\",\n"
         "  \"launchOnStartup\": true\n"
         "}";
}

}  // namespace vornix::testing
