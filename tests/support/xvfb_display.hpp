#pragma once

#include "support/child_process.hpp"

#include <memory>
#include <string>

namespace vornix::testing {

// A virtual X display of its own for programs that need one, gone with the object.
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // The value for DISPLAY, for example ":101".
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace vornix::testing
