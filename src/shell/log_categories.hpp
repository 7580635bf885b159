#pragma once

#include <QLoggingCategory>

namespace vornix::shell {

// The sources of the shell's own log records.
Q_DECLARE_LOGGING_CATEGORY(shell_category)
Q_DECLARE_LOGGING_CATEGORY(assets_category)
Q_DECLARE_LOGGING_CATEGORY(bridge_category)

}  // namespace vornix::shell
