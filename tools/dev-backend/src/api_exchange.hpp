#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace vornix::dev_backend {

// One HTTP request to the backend's API, reduced to what the API reads.
struct ApiRequest {
  std::string method;
  std::string target;         // path and query, as received
  std::string authorization;  // the "Authorization" header; empty when absent
  std::string body;
};

// Every answer is a JSON body.
struct ApiAnswer {
  unsigned status = 200;
  nlohmann::json body;
};

// Told the answer exactly once, maybe later (an OBS request waits for the agent).
using ApiResponder = std::function<void(ApiAnswer)>;

namespace http_status {
inline constexpr unsigned ok = 200;
inline constexpr unsigned created = 201;
inline constexpr unsigned bad_request = 400;
inline constexpr unsigned unauthorized = 401;
inline constexpr unsigned not_found = 404;
inline constexpr unsigned method_not_allowed = 405;
inline constexpr unsigned conflict = 409;
inline constexpr unsigned unprocessable = 422;
inline constexpr unsigned internal_error = 500;
inline constexpr unsigned gateway_timeout = 504;
}  // namespace http_status

// {"message": text}: the shape the pages and the agent read from an error answer.
ApiAnswer message_answer(unsigned status, std::string message);

// {"data": value} with status 200 or the one given.
ApiAnswer data_answer(nlohmann::json data, unsigned status = http_status::ok);

}  // namespace vornix::dev_backend
