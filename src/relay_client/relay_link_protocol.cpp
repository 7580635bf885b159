/*
 * Turns how an open attempt or a read ended into a Setback: the line to log and, for the backend's
 * refusals, the code and reason to report. The wording and codes match RelayLinkMachine's. The 401
 * refusal and the closing refusals carry true, 403 carries false.
 */
#include "relay_client/relay_link_protocol.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vornix {

namespace {

// The backend's refusals by close code.
struct ClosingRefusal {
  std::uint16_t close_code;
  std::string_view line;
  std::string_view reason;
};

constexpr std::array closing_refusals{
    ClosingRefusal{4000, "[Relay] closed: version too old (4000)", "version_too_old"},
    ClosingRefusal{4001, "[Relay] closed: version blocked (4001)", "version_blocked"},
    ClosingRefusal{1008, "[Relay] closed: auth failed (1008)", "auth_failed"},
};

}  // namespace

// A proxy refusal's description already names the proxy, so it only gets the prefix.
Setback<RelayRefusal> RelayLinkProtocol::judge(const RelayOpenFailure& failure) {
  switch (failure.kind) {
    case RelayOpenFailure::Kind::unbuildable_request:
      return {"[Relay] failed to build request: " + failure.description};
    case RelayOpenFailure::Kind::unauthorized:
      return {"[Relay] connect rejected: 401 Unauthorized", true, RelayRefusal{401, "unauthorized"}};
    case RelayOpenFailure::Kind::forbidden:
      return {"[Relay] connect rejected: 403 Forbidden", false, RelayRefusal{403, "unauthorized"}};
    case RelayOpenFailure::Kind::proxy_refused: return {"[Relay] " + failure.description};
    case RelayOpenFailure::Kind::failed: break;
  }
  return {"[Relay] connect failed: " + failure.description};
}

Setback<RelayRefusal> RelayLinkProtocol::judge(const ReadEnd& end) {
  switch (end.kind) {
    case ReadEnd::Kind::closed: {
      // A close without a code, or with a code outside the table, gives an empty Setback: no line
      // and no refusal.
      if (!end.close_code) return {};
      const auto refusal = std::ranges::find(closing_refusals, *end.close_code, &ClosingRefusal::close_code);
      if (refusal == closing_refusals.end()) return {};
      return {std::string{refusal->line}, true, RelayRefusal{refusal->close_code, std::string{refusal->reason}}};
    }
    // 1 MiB is relay_message_max.
    case ReadEnd::Kind::too_large: return {"[Relay] message over 1 MiB dropped; reconnecting"};
    case ReadEnd::Kind::not_text:
    case ReadEnd::Kind::unanswered:
    // These ends share the generic error line built from the read's description.
    case ReadEnd::Kind::failed: break;
  }
  return {"[Relay] error: " + end.description};
}

}  // namespace vornix
