/*
 * Splits a target at its first '?' into a path and a raw query, and decodes a pair's name and
 * value only while looking it up, after splitting on the raw '&' and '=', so an encoded "%26"
 * stays inside its value.
 */
#include "request_target.hpp"

namespace vornix::dev_backend {

namespace {

// Either case counts; -1 for anything else makes the caller keep the '%' as it is.
int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t index = 0; index < text.size(); ++index) {
    // A '%' needs two hex digits after it: "%zz", or "%4" at the end, is copied byte by byte.
    const bool escape = text[index] == '%' && index + 2 < text.size() &&
                        hex_value(text[index + 1]) >= 0 && hex_value(text[index + 2]) >= 0;
    if (!escape) {
      decoded.push_back(text[index]);
      continue;
    }
    // "%41" gives 4*16+1 = 65, the byte 'A'; the index then skips both digits.
    decoded.push_back(
        static_cast<char>(hex_value(text[index + 1]) * 16 + hex_value(text[index + 2])));
    index += 2;
  }
  return decoded;
}

RequestTarget::RequestTarget(std::string_view target) {
  const auto question_mark = target.find('?');
  path_ = target.substr(0, question_mark);
  if (question_mark != std::string_view::npos) query_ = target.substr(question_mark + 1);
}

std::optional<std::string> RequestTarget::query_value(std::string_view name) const {
  std::string_view rest = query_;
  while (!rest.empty()) {
    const auto ampersand = rest.find('&');
    const std::string_view pair = rest.substr(0, ampersand);
    rest = ampersand == std::string_view::npos ? std::string_view{} : rest.substr(ampersand + 1);
    const auto equals = pair.find('=');
    // A pair without '=' is all name, so a matching name yields an empty string, unlike nullopt
    // for an absent one.
    if (percent_decoded(pair.substr(0, equals)) != name) continue;
    return equals == std::string_view::npos ? std::string{}
                                            : percent_decoded(pair.substr(equals + 1));
  }
  return std::nullopt;
}

}  // namespace vornix::dev_backend
