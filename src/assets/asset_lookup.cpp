/*
 * Maps a request target onto one of the embedded assets and names the content type to serve it
 * with. find_asset turns the target into a key, then tries the key, the key with ".html", the key
 * with "/index.html" and finally "index.html", in that order, and tells the caller's note about
 * each step down. asset_content_type reads only the path's ending.
 */
#include "assets/asset_lookup.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace vornix {

namespace {

constexpr std::string_view skeleton_key = "index.html";

// The key of a request: the path without query, fragment, one trailing "/" and the leading "/".
std::string request_key(std::string_view target) {
  // For example, "/docs/?x=1" cuts to "/docs/", then loses the slash to "/docs" and the leading
  // slash to "docs".
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  // An empty path, as for "/" or "?q=1", goes straight to the skeleton key.
  return path.empty() ? std::string{skeleton_key} : std::string{path};
}

const EmbeddedAsset* find_key(std::span<const EmbeddedAsset> assets, std::string_view key) {
  const auto found = std::ranges::find_if(assets, [key](const EmbeddedAsset& asset) {
    // An asset whose path lacks the leading "/" never matches any key.
    return asset.path.starts_with('/') && asset.path.substr(1) == key;
  });
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view target,
                                const AssetFallbackNote& note_fallback) {
  const std::string key = request_key(target);
  const std::array candidates{key, key + ".html", key + "/index.html", std::string{skeleton_key}};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The note runs only before a fallback, so a hit on the first candidate never calls it, and a
    // miss on all four calls it three times.
    if (i > 0) note_fallback("asset '" + candidates[i - 1] + "' not found, trying '" + candidates[i] + "'");
    if (const EmbeddedAsset* asset = find_key(assets, candidates[i])) return asset;
  }
  return nullptr;
}

std::string_view asset_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  const auto found = std::ranges::find_if(
      types, [path](const auto& type) { return path.ends_with(type.first); });
  // The match is case-sensitive, so "logo.PNG" or a path without an extension gets
  // "application/octet-stream".
  return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace vornix
