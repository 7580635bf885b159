#include "soak/request_driver.hpp"

#include <utility>

namespace vornix::testing {

RequestDriver::RequestDriver(DriveOptions options, Send send, std::function<bool()> links_up)
    : options_{std::move(options)},
      padding_(options_.padding_bytes, 'x'),
      send_{std::move(send)},
      links_up_{std::move(links_up)} {
  for (std::size_t worker = 0; worker < options_.workers; ++worker) {
    workers_.emplace_back([this] { work(); });
  }
}

RequestDriver::~RequestDriver() { stop(); }

void RequestDriver::stop() {
  stopping_ = true;
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

std::vector<RequestRecord> RequestDriver::records() const {
  std::scoped_lock lock{mutex_};
  return records_;
}

void RequestDriver::work() {
  while (!stopping_) {
    RequestRecord record = send_one(options_.id_prefix + std::to_string(next_number_++));
    {
      std::scoped_lock lock{mutex_};
      records_.push_back(std::move(record));
    }
    std::this_thread::sleep_for(options_.pause);
  }
}

RequestRecord RequestDriver::send_one(const std::string& soak_id) {
  nlohmann::json request_data{{"soakId", soak_id}};
  if (!padding_.empty()) request_data["padding"] = padding_;
  const nlohmann::json body{{"requestType", "GetStats"}, {"requestData", std::move(request_data)}};

  RequestRecord record;
  record.soak_id = soak_id;
  record.links_up_before = options_.watch_links && links_up_();
  record.sent = SoakClock::now();
  const auto reply = send_(body);
  const unsigned status = reply.first;
  const nlohmann::json& answer = reply.second;
  record.ended = SoakClock::now();
  record.links_up_after = options_.watch_links && links_up_();
  record.status = status;
  // Whatever the answer holds, reading it never throws: a missing or odd member reads as null.
  const auto at = [&answer](const char* pointer) {
    return answer.is_object() ? answer.value(nlohmann::json::json_pointer{pointer}, nlohmann::json{})
                              : nlohmann::json{};
  };
  record.answered = status == 200 && at("/type") == "query_response" &&
                    at("/responseData/soakId") == soak_id;
  if (record.answered && at("/correlationId").is_string()) {
    record.correlation_id = at("/correlationId").get<std::string>();
  }
  return record;
}

}  // namespace vornix::testing
