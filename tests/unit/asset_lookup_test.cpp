#include "assets/asset_lookup.hpp"
#include "assets/brotli_decompress.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vornix {
namespace {

// Lookup looks at paths only; the bytes stay empty.
constexpr std::array<EmbeddedAsset, 5> pages{{
    {"/index.html", {}},
    {"/assets/index-BLmy1eiX.css", {}},
    {"/assets/index-BxbulgAT.js", {}},
    {"/guide.html", {}},
    {"/help/index.html", {}},
}};

struct LookupCase {
  const char* name;
  std::string target;
  std::string found;  // empty: not found
  std::vector<std::string> fallback_notes;
};

class AssetLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookupTest, FindsTheAssetAndNotesEveryFallback) {
  std::vector<std::string> notes;
  const EmbeddedAsset* asset =
      find_asset(pages, GetParam().target, [&notes](std::string_view line) { notes.emplace_back(line); });

  EXPECT_EQ(asset == nullptr ? "" : std::string{asset->path}, GetParam().found);
  EXPECT_EQ(notes, GetParam().fallback_notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssetLookupTest,
    ::testing::Values(
        LookupCase{"root", "/", "/index.html", {}},
        LookupCase{"empty", "", "/index.html", {}},
        LookupCase{"named", "/index.html", "/index.html", {}},
        LookupCase{"style_sheet_with_query", "/assets/index-BLmy1eiX.css?v=3", "/assets/index-BLmy1eiX.css", {}},
        LookupCase{"fragment", "/assets/index-BxbulgAT.js#top", "/assets/index-BxbulgAT.js", {}},
        LookupCase{"one_trailing_slash", "/guide.html/", "/guide.html", {}},
        LookupCase{"html_fallback", "/guide", "/guide.html", {"asset 'guide' not found, trying 'guide.html'"}},
        LookupCase{"folder_fallback",
                   "/help/",
                   "/help/index.html",
                   {"asset 'help' not found, trying 'help.html'",
                    "asset 'help.html' not found, trying 'help/index.html'"}},
        LookupCase{"unknown_path_gives_the_skeleton",
                   "/settings/obs/advanced?tab=2",
                   "/index.html",
                   {"asset 'settings/obs/advanced' not found, trying 'settings/obs/advanced.html'",
                    "asset 'settings/obs/advanced.html' not found, trying 'settings/obs/advanced/index.html'",
                    "asset 'settings/obs/advanced/index.html' not found, trying 'index.html'"}},
        LookupCase{"two_trailing_slashes_keep_one", "/guide.html//", "/index.html",
                   {"asset 'guide.html/' not found, trying 'guide.html/.html'",
                    "asset 'guide.html/.html' not found, trying 'guide.html//index.html'",
                    "asset 'guide.html//index.html' not found, trying 'index.html'"}}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(AssetLookupWithoutSkeletonTest, FailsWhenEvenTheSkeletonIsMissing) {
  constexpr std::array<EmbeddedAsset, 1> only_script{{{"/assets/app.js", {}}}};
  std::vector<std::string> notes;

  EXPECT_EQ(find_asset(only_script, "/missing", [&notes](std::string_view line) { notes.emplace_back(line); }),
            nullptr);
  EXPECT_EQ(notes.size(), 3U);
  EXPECT_EQ(find_asset(std::span<const EmbeddedAsset>{}, "/", [](std::string_view) {}), nullptr);
}

TEST(AssetContentTypeTest, FollowsTheExtension) {
  EXPECT_EQ(asset_content_type("/index.html"), "text/html");
  EXPECT_EQ(asset_content_type("/assets/index-BxbulgAT.js"), "text/javascript");
  EXPECT_EQ(asset_content_type("/assets/index-BLmy1eiX.css"), "text/css");
  EXPECT_EQ(asset_content_type("/assets/vornix-symbol-H4RQME-V.png"), "image/png");
  EXPECT_EQ(asset_content_type("/assets/data.bin"), "application/octet-stream");
  EXPECT_EQ(asset_content_type("/assets/html"), "application/octet-stream");
}

std::vector<unsigned char> brotli(const std::string& plain) {
  std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = compressed.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                                    &size, compressed.data()));
  compressed.resize(size);
  return compressed;
}

TEST(BrotliDecompressTest, GivesBackThePlainBytesOfAnyLength) {
  std::string large;
  for (int i = 0; i < 50000; ++i) large += std::to_string(i * 7919 % 1000) + (i % 13 == 0 ? "\n" : ",");
  for (const std::string& plain : {std::string{}, std::string{"<!doctype html>"}, std::string{"\0\xff\x01", 3}, large}) {
    const auto decompressed = brotli_decompress(brotli(plain));
    ASSERT_TRUE(decompressed) << decompressed.error();
    EXPECT_EQ(*decompressed, plain);
  }
}

TEST(BrotliDecompressTest, RefusesCorruptTruncatedAndTrailingInput) {
  auto stream = brotli("body { color: #5b3df5; } body { color: #5b3df5; }");
  auto truncated = stream;
  truncated.pop_back();
  auto trailing = stream;
  trailing.push_back(0);
  const std::vector<unsigned char> garbage{0xff, 0xff, 0xff, 0xff};

  EXPECT_FALSE(brotli_decompress(truncated));
  EXPECT_FALSE(brotli_decompress(trailing));
  EXPECT_FALSE(brotli_decompress(garbage));
  EXPECT_FALSE(brotli_decompress({}));
}

}  // namespace
}  // namespace vornix
