#pragma once

#include <span>
#include <string_view>

namespace vornix {

// One file of the pages, compiled into the program Brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;  // the URL path under the private origin, with a leading "/"
  std::span<const unsigned char> compressed;
};

// The pages the program carries. Defined by the asset table generated at build time; each
// program links exactly one table.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace vornix
