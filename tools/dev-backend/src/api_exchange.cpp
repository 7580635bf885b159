/*
 * Wraps a status with one of the two body shapes the API answers with, {"message": text} or
 * {"data": value}.
 */
#include "api_exchange.hpp"

#include <utility>

namespace vornix::dev_backend {

ApiAnswer message_answer(unsigned status, std::string message) {
  return {status, {{"message", std::move(message)}}};
}

ApiAnswer data_answer(nlohmann::json data, unsigned status) {
  return {status, {{"data", std::move(data)}}};
}

}  // namespace vornix::dev_backend
