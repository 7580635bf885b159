/*
 * Formats a backend request for log lines: its escaped type, then its correlation id quoted inside
 * Some(...), or None.
 */
#include "forwarding/obs_request.hpp"

#include "diagnostics/line_text.hpp"

namespace vornix {

std::string request_for_line(const ObsRequest& request) {
  const std::string correlation =
      request.correlation_id ? "Some(" + quoted_for_line(*request.correlation_id) + ")" : "None";
  return escaped_for_line(request.request_type) + " (correlationId=" + correlation + ")";
}

}  // namespace vornix
