// What each protocol makes of its failed attempts and lost connections: the line, whether the link
// stops, and what the rest of the agent hears.

#include "obs_client/obs_link_protocol.hpp"
#include "relay_client/relay_link_protocol.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace vornix {
namespace {

// One row of the table: which protocol judges it, what it is given, and the line, stop flag and
// notice expected back.
struct SetbackCase {
  const char* name;
  bool relay;  // whose judgement: the relay's, else OBS's
  // The alternative must fit the protocol: ReadEnd for either, ObsAttemptFailure only with relay
  // false, and RelayOpenFailure only with relay true. Otherwise std::get throws
  // bad_variant_access.
  std::variant<ObsAttemptFailure, RelayOpenFailure, ReadEnd> what;
  // The relay rows for close code 1000, an unlisted code such as 4002, and a close without a code
  // expect an empty line.
  std::string line;
  bool stops;
  // Only relay rows can expect a notice. For OBS the test checks the setback's own notice is
  // empty, so c.notice must stay nullopt there.
  std::optional<RelayRefusal> notice;
};

class LinkSetbackTest : public ::testing::TestWithParam<SetbackCase> {};

// Picks the judge by the relay flag and by whether the case is a ReadEnd, since each protocol
// judges failed attempts and ended reads separately. It then compares the line, the stop flag and
// the notice.
TEST_P(LinkSetbackTest, JudgesTheSetbackAsItsProtocolSays) {
  const SetbackCase& c = GetParam();
  std::string line;
  bool stops = false;
  std::optional<RelayRefusal> notice;
  if (c.relay) {
    const auto setback = std::holds_alternative<ReadEnd>(c.what)
                             ? RelayLinkProtocol::judge(std::get<ReadEnd>(c.what))
                             : RelayLinkProtocol::judge(std::get<RelayOpenFailure>(c.what));
    line = setback.line;
    stops = setback.stops;
    notice = setback.notice;
  } else {
    const auto setback = std::holds_alternative<ReadEnd>(c.what)
                             ? ObsLinkProtocol::judge(std::get<ReadEnd>(c.what))
                             : ObsLinkProtocol::judge(std::get<ObsAttemptFailure>(c.what));
    line = setback.line;
    stops = setback.stops;
    EXPECT_FALSE(setback.notice.has_value());
  }
  EXPECT_EQ(line, c.line);
  EXPECT_EQ(stops, c.stops);
  EXPECT_EQ(notice, c.notice);
}

using ObsKind = ObsAttemptFailure::Kind;
using RelayKind = RelayOpenFailure::Kind;
using EndKind = ReadEnd::Kind;

// Rows are named from the name field, so each name must be unique and made only of letters, digits
// and underscores, as gtest requires. The rows that stop the link are a refused OBS password, a
// relay 401, and relay closes 4000, 4001 and 1008. A relay 403 sends an "unauthorized" notice but
// keeps retrying. An oversized message, over 64 MiB for OBS or 1 MiB for the relay, is dropped and
// the link reconnects.
INSTANTIATE_TEST_SUITE_P(
    Setbacks, LinkSetbackTest,
    ::testing::Values(
        SetbackCase{"obs_unreachable", false, ObsAttemptFailure{ObsKind::unreachable, "Connection refused"},
                    "[OBS] connect failed: Connection refused", false, std::nullopt},
        SetbackCase{"obs_handshake", false, ObsAttemptFailure{ObsKind::handshake, "handshake failed: End of file"},
                    "[OBS] connect failed: handshake failed: End of file", false, std::nullopt},
        // The same password would only be refused again, and OBS's log would fill.
        SetbackCase{"obs_refused_password", false,
                    ObsAttemptFailure{ObsKind::refused_password, "OBS refused the password"},
                    "[OBS] connect failed: OBS refused the password; no more attempts until the next connect", true,
                    std::nullopt},
        SetbackCase{"obs_connection_lost", false, ReadEnd{EndKind::closed, 1001, "going away"},
                    "[OBS] connection lost (going away); reconnecting", false, std::nullopt},
        SetbackCase{"obs_message_too_large", false, ReadEnd{EndKind::too_large, std::nullopt, "message too big"},
                    "[OBS] message over 64 MiB dropped; reconnecting", false, std::nullopt},
        SetbackCase{"relay_unreachable", true, RelayOpenFailure{RelayKind::failed, "Connection refused"},
                    "[Relay] connect failed: Connection refused", false, std::nullopt},
        SetbackCase{"relay_unbuildable_request", true,
                    RelayOpenFailure{RelayKind::unbuildable_request, "invalid URL: no host"},
                    "[Relay] failed to build request: invalid URL: no host", false, std::nullopt},
        // An expired or revoked token: retrying with it cannot help, a renewed session may.
        SetbackCase{"relay_unauthorized", true, RelayOpenFailure{RelayKind::unauthorized, "401 Unauthorized"},
                    "[Relay] connect rejected: 401 Unauthorized", true, RelayRefusal{401, "unauthorized"}},
        SetbackCase{"relay_forbidden", true, RelayOpenFailure{RelayKind::forbidden, "403 Forbidden"},
                    "[Relay] connect rejected: 403 Forbidden", false, RelayRefusal{403, "unauthorized"}},
        SetbackCase{"relay_version_too_old", true, ReadEnd{EndKind::closed, 4000, ""},
                    "[Relay] closed: version too old (4000)", true, RelayRefusal{4000, "version_too_old"}},
        SetbackCase{"relay_version_blocked", true, ReadEnd{EndKind::closed, 4001, ""},
                    "[Relay] closed: version blocked (4001)", true, RelayRefusal{4001, "version_blocked"}},
        SetbackCase{"relay_auth_failed", true, ReadEnd{EndKind::closed, 1008, ""}, "[Relay] closed: auth failed (1008)",
                    true, RelayRefusal{1008, "auth_failed"}},
        SetbackCase{"relay_normal_close", true, ReadEnd{EndKind::closed, 1000, ""}, "", false, std::nullopt},
        SetbackCase{"relay_other_private_code", true, ReadEnd{EndKind::closed, 4002, ""}, "", false, std::nullopt},
        SetbackCase{"relay_close_without_code", true, ReadEnd{EndKind::closed, std::nullopt, ""}, "", false,
                    std::nullopt},
        SetbackCase{"relay_connection_failed", true, ReadEnd{EndKind::failed, std::nullopt, "write timed out"},
                    "[Relay] error: write timed out", false, std::nullopt},
        SetbackCase{"relay_message_too_large", true, ReadEnd{EndKind::too_large, std::nullopt, "message too big"},
                    "[Relay] message over 1 MiB dropped; reconnecting", false, std::nullopt}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix
