/*
 * Extracts the token from an Authorization header whose scheme is "bearer" in any letter case. A
 * header with the scheme and nothing after it, or with no header at all, yields the empty string.
 */
#include "bearer_token.hpp"

#include "text_case.hpp"

namespace vornix::dev_backend {

std::string bearer_token(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  if (authorization.size() <= scheme.size() ||
      !equal_ignoring_case(authorization.substr(0, scheme.size()), scheme)) {
    return {};
  }
  return std::string{authorization.substr(scheme.size())};
}

}  // namespace vornix::dev_backend
