#pragma once

#include "files/stored_choice.hpp"

namespace vornix {

// The file of the choice in the data folder: settings.json keeps its exact form.
inline constexpr const char* stream_notifications_file_name = "stream_notifications.json";

// {"enabled": bool}: off without a file, and while the file cannot be read.
extern const ChoiceForm<bool> stream_notifications_form;

// Whether the user is told on the desktop when the service starts or stops the stream or a
// recording, read by the links' threads as requests settle.
using StreamNotificationSetting = StoredChoice<bool>;

}  // namespace vornix
