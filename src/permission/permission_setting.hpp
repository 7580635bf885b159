#pragma once

#include "common/diagnostic_sink.hpp"
#include "permission/permission_level.hpp"

#include <atomic>
#include <filesystem>
#include <mutex>

namespace vornix {

// The file of the level in the data folder: settings.json keeps its exact form.
inline constexpr const char* permission_level_file_name = "permission_level.json";

// The permission level in force: read from its own file at start, changed by a command, read by
// the relay link for every request from any thread.
//
// No file means the default, full control. A file that is there but cannot be read as a level
// means watch only, with a failure line: a level the user narrowed must not widen by itself
// because its file was damaged. Choosing a level again mends the file.
class PermissionSetting {
 public:
  PermissionSetting(std::filesystem::path file, DiagnosticSink& diagnostics);

  PermissionLevel level() const { return level_.load(std::memory_order_relaxed); }

  // Puts `level` in force at once and saves it; false when it could not be saved (it stays in
  // force for as long as the agent runs).
  bool change(PermissionLevel level);

 private:
  const std::filesystem::path file_;
  std::atomic<PermissionLevel> level_;
  std::mutex saving_;  // two changes never interleave their writes
};

}  // namespace vornix
