#include "lib/sign_in_link.hpp"

#include "lib/utf8_lossy.hpp"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/params_encoded_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>

namespace vornix {

namespace {

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte.
std::string form_decode(boost::urls::pct_string_view encoded) {
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  return utf8_lossy(encoded.decode(form));
}

// The decoded value of the first pair called `name`.
std::optional<std::string> first_value(const boost::urls::url_view& url, std::string_view name) {
  for (const auto& pair : url.encoded_params()) {
    if (form_decode(pair.key) == name) return pair.has_value ? form_decode(pair.value) : std::string{};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SignInLink> parse_sign_in_link(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  std::string scheme{parsed->scheme()};
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "vornix" || !parsed->has_authority() || parsed->encoded_host() != "auth") {
    return std::nullopt;
  }
  auto token = first_value(*parsed, "token");
  if (!token) return std::nullopt;
  return SignInLink{std::move(*token), first_value(*parsed, "refresh_token")};
}

}  // namespace vornix
