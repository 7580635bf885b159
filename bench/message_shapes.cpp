/*
 * Builds two messages of the same size for a link's reader and times the reader over each. One
 * wraps an array of empty objects in a fixed prefix and suffix; the other wraps a single string of
 * 'x's in the same prefix and suffix. measured pairs the two medians into a MessageShapeFigures,
 * and ratio divides them. measure_message_shapes does this for the relay reader at 1 MiB and for
 * the OBS link's reader at 64 MiB.
 */
#include "message_shapes.hpp"

#include "json/socket_json.hpp"
#include "obs_client/obs_messages.hpp"
#include "relay_client/relay_messages.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace vornix::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int readings = 5;

// `before` + a value that fills the message to `bytes` + `after`.
std::string many_small_objects(const std::string& before, const std::string& after, std::size_t bytes) {
  std::string text = before + "[{}";
  while (text.size() + 3 + 1 + after.size() <= bytes) text += ",{}";
  return text + "]" + after;
}

std::string one_long_text(const std::string& before, const std::string& after, std::size_t bytes) {
  // The 2 is for the two quotes, so the result is exactly `bytes` long; this needs `bytes` to be
  // at least before.size() + after.size() + 2.
  return before + "\"" + std::string(bytes - before.size() - after.size() - 2, 'x') + "\"" + after;
}

std::chrono::nanoseconds median_reading(const std::string& message, const std::function<bool(const std::string&)>& read) {
  std::vector<std::chrono::nanoseconds> taken;
  for (int i = 0; i < readings; ++i) {
    const auto start = Clock::now();
    // Throws so that a reader that rejects the message never yields a timing.
    if (!read(message)) throw std::runtime_error{"a reader refused the benchmark's message"};
    taken.push_back(Clock::now() - start);
  }
  // With 5 readings, index 2 is the median; nth_element places only that element and leaves the
  // others unordered.
  std::nth_element(taken.begin(), taken.begin() + readings / 2, taken.end());
  return taken[readings / 2];
}

MessageShapeFigures measured(std::string reader, const std::string& before, const std::string& after, std::size_t bytes,
                             const std::function<bool(const std::string&)>& read) {
  return {std::move(reader), bytes, median_reading(many_small_objects(before, after, bytes), read),
          median_reading(one_long_text(before, after, bytes), read)};
}

bool relay_reads(const std::string& message) {
  // The reading counts as successful only when routing yields the ForObs alternative.
  return std::holds_alternative<relay_messages::ForObs>(relay_messages::route(message));
}

bool obs_link_reads(const std::string& message) {
  auto parsed = parse_socket_json(message);
  // Both steps must succeed: the text must parse, and the parsed value must be taken as a request
  // response.
  return parsed && obs_messages::request_response(std::move(*parsed)).has_value();
}

}  // namespace

double MessageShapeFigures::ratio() const {
  // Above 1 means the array of small objects took longer than the single text of the same size.
  return static_cast<double>(many_small_objects.count()) / static_cast<double>(one_long_text.count());
}

std::vector<MessageShapeFigures> measure_message_shapes() {
  return {
      measured("relay request", R"({"correlationId":"c1","requestType":"SetInputSettings","requestData":{"a":)",
               "}}", 1024 * 1024, relay_reads),
      measured("OBS answer",
               R"({"op":7,"d":{"requestId":"r1","requestType":"GetInputSettings",)"
               R"("requestStatus":{"result":true,"code":100},"responseData":{"a":)",
               "}}}", 64 * 1024 * 1024, obs_link_reads),
  };
}

}  // namespace vornix::bench
