#include "common/strict_json.hpp"

#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace vornix {

namespace {

// Follows the parser's object nesting and remembers the first key that an object repeats.
class DuplicateKeyFinder {
 public:
  bool on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using event_type = nlohmann::json::parse_event_t;
    switch (event) {
      case event_type::object_start:
        keys_per_object_.emplace_back();
        break;
      case event_type::object_end:
        keys_per_object_.pop_back();
        break;
      case event_type::key:
        note_key(parsed.get<std::string>());
        break;
      default:
        break;
    }
    return true;
  }

  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  void note_key(std::string key) {
    if (keys_per_object_.empty() || duplicate_) return;
    const auto [position, inserted] = keys_per_object_.back().insert(std::move(key));
    if (!inserted) duplicate_ = *position;
  }

  std::vector<std::set<std::string>> keys_per_object_;
  std::optional<std::string> duplicate_;
};

}  // namespace

Result<nlohmann::json> parse_strict_json(std::string_view text) {
  DuplicateKeyFinder finder;
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(
        text,
        [&finder](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          return finder.on_event(event, parsed);
        });
  } catch (const nlohmann::json::parse_error& error) {
    return failure<nlohmann::json>("malformed JSON at byte " + std::to_string(error.byte));
  } catch (const nlohmann::json::out_of_range&) {
    // A number too large for a double (1e400) is refused by a throw of its own kind.
    return failure<nlohmann::json>("malformed JSON: a number out of range");
  }
  if (finder.duplicate()) {
    return failure<nlohmann::json>("duplicate field '" + *finder.duplicate() + "'");
  }
  return success(std::move(value));
}

}  // namespace vornix
