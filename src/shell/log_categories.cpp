/*
 * Defines the three logging categories the header declares, each named by its dotted source name.
 */
#include "shell/log_categories.hpp"

namespace vornix::shell {

Q_LOGGING_CATEGORY(shell_category, "vornix.shell")
Q_LOGGING_CATEGORY(assets_category, "vornix.assets")
Q_LOGGING_CATEGORY(bridge_category, "vornix.bridge")

}  // namespace vornix::shell
