#pragma once

#include <boost/system/result.hpp>

#include <string>
#include <utility>

namespace vornix {

// A value, or the text that says why there is none. For input that may be malformed, where an
// exception would be the wrong tool.
template <class T>
using Result = boost::system::result<T, std::string>;

// Spelled out for values, such as JSON, that an error text would convert to as well.
template <class T>
Result<T> success(T value) {
  return Result<T>{boost::system::in_place_value, std::move(value)};
}

template <class T>
Result<T> failure(std::string message) {
  return Result<T>{boost::system::in_place_error, std::move(message)};
}

}  // namespace vornix
