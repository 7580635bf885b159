#pragma once

#include <random>
#include <string>

namespace vornix::testing {

// A fresh fake secret per call, so no real-looking secret is written down anywhere and a value
// left behind by another run can never be mistaken for this one.
inline std::string throwaway_secret() {
  std::random_device random;
  return "test-secret-" + std::to_string(random()) + std::to_string(random());
}

}  // namespace vornix::testing
