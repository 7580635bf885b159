#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vornix::testing {

// Sets or removes one environment variable for the object's lifetime. For what is read from the
// environment when it is needed, such as OpenSSL's trusted certificates.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, const std::optional<std::string>& value) : name_{name} {
    if (const char* before = std::getenv(name)) before_ = before;
    apply(value);
  }
  ~EnvironmentOverride() { apply(before_); }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  void apply(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> before_;
};

}  // namespace vornix::testing
