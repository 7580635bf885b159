#include "proxy/proxy_choice.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

using platform::ProxyVariables;

struct ProxyChoiceCase {
  std::string name;
  std::string scheme;
  std::string host;
  ProxyVariables variables;
  // "scheme://HOST:PORT" of the proxy chosen, "direct", or "error: TEXT".
  std::string chosen;
  std::string user = {};
  std::string password = {};
};

std::string described(const Result<std::optional<Proxy>>& choice) {
  if (!choice) return "error: " + choice.error();
  if (!*choice) return "direct";
  return (*choice)->scheme + "://" + (*choice)->address();
}

class ProxyChoiceTest : public ::testing::TestWithParam<ProxyChoiceCase> {};

TEST_P(ProxyChoiceTest, ChoosesByLibcurlsRules) {
  const auto& test = GetParam();
  const auto choice = proxy_for(test.scheme, test.host, test.variables);

  EXPECT_EQ(described(choice), test.chosen);
  if (choice && *choice && (*choice)->credentials) {
    EXPECT_EQ((*choice)->credentials->user, test.user);
    EXPECT_EQ((*choice)->credentials->password, test.password);
  } else {
    EXPECT_EQ(test.user + test.password, "") << "the case expects credentials";
  }
}

const ProxyVariables all_three{.http_proxy = "http://plain.proxy:3128",
                               .https_proxy = "http://secure.proxy:3129",
                               .all_proxy = "http://any.proxy:3130"};

ProxyVariables with_no_proxy(std::string no_proxy) {
  auto variables = all_three;
  variables.no_proxy = std::move(no_proxy);
  return variables;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyChoiceTest,
    ::testing::Values(
        ProxyChoiceCase{"NoVariables", "wss", "relay.vornix.test", {}, "direct"},
        ProxyChoiceCase{"WssTakesHttpsProxy", "wss", "relay.vornix.test", all_three, "http://secure.proxy:3129"},
        ProxyChoiceCase{"WsTakesHttpProxy", "ws", "relay.vornix.test", all_three, "http://plain.proxy:3128"},
        ProxyChoiceCase{"HttpsTakesHttpsProxy", "https", "api.vornix.test", all_three, "http://secure.proxy:3129"},
        ProxyChoiceCase{"AllProxyWhenItsOwnIsUnset", "wss", "relay.vornix.test",
                        ProxyVariables{.http_proxy = "http://plain.proxy:3128", .all_proxy = "http://any.proxy:3130"},
                        "http://any.proxy:3130"},
        ProxyChoiceCase{"NoSchemeMeansHttpAndNoPort1080", "ws", "relay.vornix.test",
                        ProxyVariables{.http_proxy = "plain.proxy"}, "http://plain.proxy:1080"},
        ProxyChoiceCase{"HttpsProxyDefaultsTo443", "wss", "relay.vornix.test",
                        ProxyVariables{.https_proxy = "HTTPS://tls.proxy"}, "https://tls.proxy:443"},
        ProxyChoiceCase{"OtherSchemesAreKept", "wss", "relay.vornix.test",
                        ProxyVariables{.all_proxy = "socks5h://socks.proxy:1081"}, "socks5h://socks.proxy:1081"},
        ProxyChoiceCase{"Ipv6Proxy", "wss", "relay.vornix.test", ProxyVariables{.https_proxy = "http://[fd00::5]:8080/"},
                        "http://[fd00::5]:8080"},
        ProxyChoiceCase{"CredentialsPercentDecoded", "wss", "relay.vornix.test",
                        ProxyVariables{.https_proxy = "http://stream%40home:p%3Ass@secure.proxy:3129"},
                        "http://secure.proxy:3129", "stream@home", "p:ss"},
        ProxyChoiceCase{"UserWithoutPassword", "wss", "relay.vornix.test",
                        ProxyVariables{.https_proxy = "http://streamer@secure.proxy:3129"}, "http://secure.proxy:3129",
                        "streamer"},
        ProxyChoiceCase{"UnusableUrlNamesTheVariableNotTheValue", "wss", "relay.vornix.test",
                        ProxyVariables{.https_proxy = "http://user:s3cret@[broken"},
                        "error: the proxy URL in https_proxy is not usable"},
        ProxyChoiceCase{"UnusableAllProxyNamed", "ws", "relay.vornix.test", ProxyVariables{.all_proxy = "http://"},
                        "error: the proxy URL in all_proxy is not usable"},
        // Loopback is never proxied, whatever the variables say.
        ProxyChoiceCase{"Localhost", "ws", "LocalHost", all_three, "direct"},
        ProxyChoiceCase{"Loopback127", "ws", "127.0.0.1", all_three, "direct"},
        ProxyChoiceCase{"LoopbackAnywhereIn127", "ws", "127.8.9.10", all_three, "direct"},
        ProxyChoiceCase{"LoopbackIpv6", "ws", "::1", all_three, "direct"},
        ProxyChoiceCase{"LoopbackIpv6Bracketed", "ws", "[::1]", all_three, "direct"},
        ProxyChoiceCase{"NotLoopback", "ws", "128.0.0.1", all_three, "http://plain.proxy:3128"},
        // no_proxy's forms.
        ProxyChoiceCase{"NoProxyStar", "wss", "relay.vornix.test", with_no_proxy("*"), "direct"},
        ProxyChoiceCase{"NoProxyHostItself", "wss", "relay.vornix.test", with_no_proxy("relay.vornix.test"),
                        "direct"},
        ProxyChoiceCase{"NoProxyDomainSuffix", "wss", "relay.vornix.test", with_no_proxy("example.org, vornix.test"),
                        "direct"},
        ProxyChoiceCase{"NoProxyLeadingDot", "wss", "relay.vornix.test", with_no_proxy(".vornix.test"), "direct"},
        ProxyChoiceCase{"NoProxyIgnoresCase", "wss", "Relay.Vornix.TEST", with_no_proxy("vornix.test"), "direct"},
        ProxyChoiceCase{"NoProxyHostWithTrailingDot", "wss", "relay.vornix.test.", with_no_proxy("vornix.test"),
                        "direct"},
        ProxyChoiceCase{"NoProxyNotAPartOfALabel", "wss", "relayvornix.test", with_no_proxy("vornix.test"),
                        "http://secure.proxy:3129"},
        ProxyChoiceCase{"NoProxyNotASuperdomain", "wss", "vornix.test", with_no_proxy("relay.vornix.test"),
                        "http://secure.proxy:3129"},
        ProxyChoiceCase{"NoProxySpaceSeparated", "wss", "relay.vornix.test", with_no_proxy("example.org vornix.test"),
                        "direct"},
        ProxyChoiceCase{"NoProxyAddress", "ws", "192.0.2.7", with_no_proxy("192.0.2.7"), "direct"},
        // An address is matched as an address, never by the names' suffix rule.
        ProxyChoiceCase{"NoProxyAddressIsNotASuffix", "ws", "172.16.0.7", with_no_proxy("16.0.7"),
                        "http://plain.proxy:3128"},
        ProxyChoiceCase{"NoProxyNetwork", "ws", "10.77.1.1", with_no_proxy("10.77.0.0/16"), "direct"},
        ProxyChoiceCase{"NoProxyOtherNetwork", "ws", "10.78.1.1", with_no_proxy("10.77.0.0/16"),
                        "http://plain.proxy:3128"},
        ProxyChoiceCase{"NoProxyIpv6Network", "ws", "fd00::1:2", with_no_proxy("fd00::/16"), "direct"},
        ProxyChoiceCase{"NoProxyBadPrefixNamesNothing", "ws", "10.77.1.1", with_no_proxy("10.77.0.0/40"),
                        "http://plain.proxy:3128"},
        ProxyChoiceCase{"NoProxyEmptyEntriesNameNothing", "ws", "relay.vornix.test", with_no_proxy(" , ,."),
                        "http://plain.proxy:3128"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vornix
