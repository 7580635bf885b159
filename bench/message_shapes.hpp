#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vornix::bench {

// How long a link's reader takes over one message made of many small objects (an array of
// `{}`s, the shape that once cost the square of its length) against one of the same size made of
// a single long text, the floor.
struct MessageShapeFigures {
  std::string reader;  // "relay request", "OBS answer"
  std::size_t bytes = 0;
  std::chrono::nanoseconds many_small_objects{};
  std::chrono::nanoseconds one_long_text{};

  double ratio() const;
};

// A 1 MiB request from the backend through the relay link's reader and a 64 MiB answer through
// the OBS link's, in this process: the median of a few readings of each.
std::vector<MessageShapeFigures> measure_message_shapes();

}  // namespace vornix::bench
