/*
 * Gives the stored form of the notification choice, a bare JSON boolean under "enabled", and the
 * diagnostic written when the file's value cannot be used.
 */
#include "state/stream_notification_setting.hpp"

namespace vornix {

const ChoiceForm<bool> stream_notifications_form{
    .member = "enabled",
    .encode = [](bool enabled) { return nlohmann::ordered_json(enabled); },
    .decode = [](const nlohmann::json& value) -> std::optional<bool> {
      // A string "true" or a 1 is rejected like any other non-boolean.
      if (!value.is_boolean()) return std::nullopt;
      return value.get<bool>();
    },
    .without_file = false,
    .when_unreadable = false,
    .diagnostic_tag = "[Notifications]",
    .unreadable_means = " cannot be read as a choice; notifications are off until they are chosen again",
};

}  // namespace vornix
