// Request paths from the web view: every path finds an asset of the table (the page skeleton at
// the latest) after at most three fallbacks.

#include "fuzz_input.hpp"
#include "assets/asset_lookup.hpp"

#include <array>
#include <string_view>

namespace {

using namespace vornix;

constexpr std::array<EmbeddedAsset, 5> pages{{
    {"/index.html", {}},
    {"/settings.html", {}},
    {"/help/index.html", {}},
    {"/assets/app.js", {}},
    {"/assets/app.css", {}},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fallbacks = 0;
  const EmbeddedAsset* found =
      find_asset(pages, fuzz::text_of(data, size), [&fallbacks](std::string_view) { ++fallbacks; });
  fuzz::require(found != nullptr, "a table with a skeleton answers every path");
  fuzz::require(fallbacks <= 3, "at most three fallbacks");
  fuzz::require(!asset_content_type(found->path).empty(), "every asset has a content type");
  return 0;
}
