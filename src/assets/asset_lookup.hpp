#pragma once

#include "assets/embedded_asset.hpp"

#include <functional>
#include <span>
#include <string_view>

namespace vornix {

// Told about every fallback the lookup takes: the missing key and the key tried next.
using AssetFallbackNote = std::function<void(std::string_view line)>;

// The asset that answers a request for `target` (a URL path, possibly with query and fragment):
// the named asset, else the name with ".html", else with "/index.html", else "index.html", so
// that every path without an asset of its own yields the page skeleton. Nothing when even
// "index.html" is missing.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view target,
                                const AssetFallbackNote& note_fallback);

// The content type of an asset, by the extension of its path.
std::string_view asset_content_type(std::string_view path);

}  // namespace vornix
