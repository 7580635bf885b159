#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "files/setting_file.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornix {

// How a choice is kept in its file, {"<member>": value}, and what is in force when the file says
// nothing usable.
template <class Value>
struct ChoiceForm {
  std::string_view member;
  nlohmann::ordered_json (*encode)(Value);
  std::optional<Value> (*decode)(const nlohmann::json&);
  Value without_file;
  Value when_unreadable;
  std::string_view diagnostic_tag;   // "[Permission]"
  std::string_view unreadable_means; // the failure line's end: what holds until a choice mends the file
};

// A choice the user makes on this machine, in a small file of its own in the data folder (see
// setting_file.hpp): read at start, changed by a command and in force at once, read from any
// thread. A file that is there but cannot be read is said in a failure line and counts as the
// form says until the next choice writes it anew.
template <class Value>
class StoredChoice {
 public:
  StoredChoice(std::filesystem::path file, const ChoiceForm<Value>& form, DiagnosticSink& diagnostics)
      : file_{std::move(file)}, form_{form}, value_{value_at_start(diagnostics)} {}

  Value value() const { return value_.load(std::memory_order_relaxed); }

  // Puts `value` in force at once and saves it; false when it could not be saved (it stays in
  // force for as long as the agent runs).
  bool change(Value value) {
    std::scoped_lock lock{saving_};
    value_.store(value, std::memory_order_relaxed);
    return write_setting_file(file_, form_.member, form_.encode(value));
  }

 private:
  Value value_at_start(DiagnosticSink& diagnostics) const {
    const auto stored = read_setting_file(file_, form_.member);
    if (stored && !*stored) return form_.without_file;
    if (stored) {
      if (const auto value = form_.decode(**stored)) return *value;
    }
    diagnostics.failure(std::string{form_.diagnostic_tag} + " " + file_.string() + std::string{form_.unreadable_means});
    return form_.when_unreadable;
  }

  const std::filesystem::path file_;
  const ChoiceForm<Value>& form_;
  std::atomic<Value> value_;
  std::mutex saving_;  // two changes never interleave their writes
};

}  // namespace vornix
