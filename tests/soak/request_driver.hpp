#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornix::testing {

using SoakClock = std::chrono::steady_clock;

// One OBS request sent through the backend's control API, and what came of it.
struct RequestRecord {
  std::string soak_id;  // in requestData, echoed by the fake OBS in responseData
  SoakClock::time_point sent;
  SoakClock::time_point ended;
  bool links_up_before = false;
  bool links_up_after = false;
  unsigned status = 0;  // of the control API's answer; 0 when none came
  bool answered = false;  // a query_response that carries this request's soak id
  std::string correlation_id;
};

struct DriveOptions {
  std::string id_prefix;              // soak ids are id_prefix + a running number
  std::size_t workers = 1;            // requests in flight at once
  std::size_t padding_bytes = 0;      // of filler in requestData
  std::chrono::milliseconds pause{};  // each worker waits this long between requests
  bool watch_links = true;            // whether to ask about both links before and after each
};

// Sends OBS requests one after another on each of its workers until stopped, and records them.
class RequestDriver {
 public:
  // `send` takes the control API's body for one request and answers the HTTP status and body
  // (status 0 when the call failed); `links_up` tells whether both links are up.
  using Send = std::function<std::pair<unsigned, nlohmann::json>(const nlohmann::json&)>;

  RequestDriver(DriveOptions options, Send send, std::function<bool()> links_up);
  ~RequestDriver();
  RequestDriver(const RequestDriver&) = delete;
  RequestDriver& operator=(const RequestDriver&) = delete;

  // Lets the requests in flight finish, then returns.
  void stop();
  std::vector<RequestRecord> records() const;

 private:
  void work();
  RequestRecord send_one(const std::string& soak_id);

  const DriveOptions options_;
  const std::string padding_;
  const Send send_;
  const std::function<bool()> links_up_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> next_number_{0};
  mutable std::mutex mutex_;
  std::vector<RequestRecord> records_;
  std::vector<std::thread> workers_;
};

}  // namespace vornix::testing
