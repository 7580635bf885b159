/*
 * Turns the stored WebSocket backend URL into its HTTP base by swapping schemes as plain text and
 * trimming trailing slashes.
 */
#include "backend/http_base_url.hpp"

namespace vornix {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string http_base_url(std::string_view stored_url) {
  std::string base = replace_all(replace_all(std::string{stored_url}, "wss://", "https://"),
                                 "ws://", "http://");
  const auto last_kept = base.find_last_not_of('/');
  base.erase(last_kept == std::string::npos ? 0 : last_kept + 1);
  return base;
}

}  // namespace vornix
