/*
 * Builds the relay's opening URL and headers from the stored backend URL and credentials. Every
 * header value is checked, and one with a byte outside tab and 0x20..0x7E is dropped instead of
 * being sent.
 */
#include "relay_client/relay_request.hpp"

#include "build_identity/build_config.hpp"

#include <algorithm>

namespace vornix {

namespace {

// Visible ASCII, space and tab: what every HTTP stack passes through unchanged.
bool valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    // The cast keeps bytes 0x80 and above from becoming negative chars, so UTF-8 bytes fail the
    // range test.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
  });
}

void add_header(RelayRequest& request, std::string name, std::string value) {
  if (valid_header_value(value)) request.headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

RelayRequest relay_request(std::string_view base_url, std::string_view access_token,
                           std::string_view api_key) {
  const auto end = base_url.find_last_not_of('/');
  RelayRequest request{
      std::string{base_url.substr(0, end == std::string_view::npos ? 0 : end + 1)} +
          "/user/obs-agent/relay",
      {}};
  // An empty token still yields "Bearer ". A token containing a newline leaves out the whole
  // header.
  add_header(request, "Authorization", "Bearer " + std::string{access_token});
  if (!api_key.empty()) add_header(request, "api-key", std::string{api_key});
  add_header(request, "x-agent-version", std::string{build_config::version});
  return request;
}

}  // namespace vornix
