#include "lib/sign_in_link.hpp"

#include "lib/utf8_lossy.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <cctype>
#include <charconv>

namespace vornix {

namespace {

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte; a "%" without two hex
// digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
      continue;
    }
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto digits = text.substr(i + 1, 2);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
      if (error == std::errc{} && end == digits.data() + 2) {
        bytes += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

// The decoded value of the first pair called `name`.
std::optional<std::string> first_value(std::string_view query, std::string_view name) {
  while (true) {
    const auto separator = query.find('&');
    const std::string_view pair = query.substr(0, separator);
    const auto equals = pair.find('=');
    if (form_decode(pair.substr(0, equals)) == name) {
      return equals == std::string_view::npos ? std::string{} : form_decode(pair.substr(equals + 1));
    }
    if (separator == std::string_view::npos) return std::nullopt;
    query.remove_prefix(separator + 1);
  }
}

}  // namespace

std::optional<SignInLink> parse_sign_in_link(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  std::string scheme{parsed->scheme()};
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "vornix" || !parsed->has_authority() || parsed->encoded_host() != "auth") {
    return std::nullopt;
  }
  const std::string_view query = parsed->encoded_query();
  auto token = first_value(query, "token");
  if (!token) return std::nullopt;
  return SignInLink{std::move(*token), first_value(query, "refresh_token")};
}

}  // namespace vornix
