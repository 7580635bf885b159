#include "session/sign_in_link.hpp"

#include "session/utf8_lossy.hpp"
#include "vocabulary/ascii_case.hpp"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>


namespace vornix {

namespace {

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte.
std::string form_decode(boost::urls::pct_string_view encoded) {
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  return utf8_lossy(encoded.decode(form));
}

// The decoded value of the first pair called `name`. The pairs are split here: Boost.URL 1.81's
// params iterator reads past the end of an empty query that a fragment follows ("auth?#x").
// Splitting a valid query at "&" and "=" leaves every escape whole.
std::optional<std::string> first_value(std::string_view query, std::string_view name) {
  for (;;) {
    const auto pair_end = query.find('&');
    const auto pair = query.substr(0, pair_end);
    const auto equals = pair.find('=');
    if (form_decode(pair.substr(0, equals)) == name) {
      return equals == std::string_view::npos ? std::string{} : form_decode(pair.substr(equals + 1));
    }
    if (pair_end == std::string_view::npos) return std::nullopt;
    query.remove_prefix(pair_end + 1);
  }
}

}  // namespace

std::optional<SignInLink> parse_sign_in_link(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  if (!equals_ignoring_case(parsed->scheme(), "vornix") || !parsed->has_authority() || parsed->encoded_host() != "auth") {
    return std::nullopt;
  }
  const std::string_view query = parsed->encoded_query();
  auto token = first_value(query, "token");
  if (!token) return std::nullopt;
  return SignInLink{std::move(*token), first_value(query, "refresh_token")};
}

}  // namespace vornix
