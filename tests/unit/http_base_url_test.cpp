// The HTTP base of the backend, from the table of cases the pages' tests read too, so that the core
// and the pages derive the same URLs.

#include "backend/http_base_url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace vornix {
namespace {

nlohmann::json url_cases(const char* table) {
  std::ifstream file{VORNIX_TEST_DATA_DIR "/backend_url_cases.json"};
  const auto cases = nlohmann::json::parse(file).at(table);
  // An empty table would let every case pass unseen.
  EXPECT_FALSE(cases.empty());
  return cases;
}

TEST(HttpBaseUrlTest, DerivesTheHttpBaseFromTheStoredUrl) {
  for (const auto& row : url_cases("bases")) {
    SCOPED_TRACE(row.at("name").get<std::string>());
    EXPECT_EQ(http_base_url(row.at("stored").get<std::string>()), row.at("base").get<std::string>());
  }
}

TEST(HttpBaseUrlTest, AnEndpointPathFollowsTheBaseWithOneSlash) {
  for (const auto& row : url_cases("joined")) {
    SCOPED_TRACE(row.at("name").get<std::string>());
    EXPECT_EQ(http_base_url(row.at("stored").get<std::string>()) + row.at("path").get<std::string>(),
              row.at("url").get<std::string>());
  }
}

}  // namespace
}  // namespace vornix
