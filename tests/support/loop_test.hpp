#pragma once

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>

namespace vornix::testing {

// A test whose asynchronous work runs on a loop that the test thread itself drives.
class LoopTest : public ::testing::Test {
 protected:
  // Runs the loop until `condition` holds; false when it still does not after a generous while
  // (a hang guard, not a measure of speed).
  template <class Condition>
  bool run_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{20};
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.run_for(std::chrono::milliseconds{5});
    }
    return true;
  }

  void run_for(std::chrono::steady_clock::duration duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) io.run_for(std::chrono::milliseconds{5});
  }

  boost::asio::io_context io;
};

}  // namespace vornix::testing
