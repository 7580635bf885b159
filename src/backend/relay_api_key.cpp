#include "backend/relay_api_key.hpp"

#include "build_identity/build_config.hpp"

#include <cstdlib>

namespace vornix {

std::string configured_relay_api_key() {
  if (const char* from_environment = std::getenv("VORNIX_RELAY_API_KEY")) return from_environment;
  return std::string{build_config::relay_api_key};
}

}  // namespace vornix
