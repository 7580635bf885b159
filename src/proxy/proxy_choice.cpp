/*
 * Decides from the proxy variables whether a connection goes through a proxy, and parses the
 * chosen variable's URL into a Proxy. proxy_for picks the variable by scheme and lets loopback
 * hosts and no_proxy entries bypass it. named_by_no_proxy splits the list and matches each entry
 * as an address or network when the host parses as an IP address, or else as a domain name.
 */
#include "proxy/proxy_choice.hpp"

#include "vocabulary/ascii_case.hpp"
#include "vocabulary/ip_address.hpp"
#include "vocabulary/loopback_host.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace vornix {

namespace {

bool same_leading_bits(const IpAddress& left, const IpAddress& right, int bits) {
  // Addresses of different widths never match, and a prefix that is negative or longer than the
  // address names nothing.
  if (left.bits != right.bits || bits < 0 || bits > left.bits) return false;
  for (int bit = 0; bit < bits; ++bit) {
    const auto byte = static_cast<std::size_t>(bit / 8);
    // Bits run from the most significant bit of each byte: bit 23 of a /24 is in byte 2, mask
    // 0x01.
    const auto mask = static_cast<unsigned char>(0x80U >> static_cast<unsigned>(bit % 8));
    if ((left.bytes[byte] & mask) != (right.bytes[byte] & mask)) return false;
  }
  return true;
}

// An entry of no_proxy for an address: the address itself, or with "/BITS" its network.
bool entry_names_address(std::string_view entry, const IpAddress& host) {
  // Without a "/BITS" suffix every bit must match, so the entry names just that address.
  int bits = host.bits;
  if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
    const auto digits = entry.substr(slash + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), bits).ptr != digits.data() + digits.size()) {
      return false;
    }
    entry = entry.substr(0, slash);
  }
  const auto network = ip_address_of(entry);
  return network && same_leading_bits(*network, host, bits);
}

// An entry of no_proxy for a name: the name itself or a host in its domain.
bool entry_names_host(std::string_view entry, std::string_view host) {
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (equals_ignoring_case(entry, host)) return true;
  // A suffix counts only after a dot: "a.example.com" is in "example.com", but "badexample.com" is
  // not.
  return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
         equals_ignoring_case(host.substr(host.size() - entry.size()), entry);
}

// Every scheme but https gets 1080, http included.
std::string_view default_port(std::string_view scheme) { return scheme == "https" ? "443" : "1080"; }

// The proxy a variable's URL names; the error names the variable, never the URL.
Result<Proxy> proxy_named(std::string_view variable, std::string_view value) {
  const std::string url_text = value.find("://") == std::string_view::npos ? "http://" + std::string{value}
                                                                           : std::string{value};
  const auto url = boost::urls::parse_uri(url_text);
  if (!url || url->host_address().empty()) {
    return failure<Proxy>("the proxy URL in " + std::string{variable} + " is not usable");
  }
  Proxy proxy;
  proxy.scheme = lower_case(url->scheme());
  proxy.host = url->host_address();
  proxy.port = url->has_port() && !url->port().empty() ? std::string{url->port()}
                                                       : std::string{default_port(proxy.scheme)};
  if (url->has_userinfo()) proxy.credentials = ProxyCredentials{url->user(), url->password()};
  return proxy;
}

}  // namespace

bool named_by_no_proxy(std::string_view host, std::string_view no_proxy) {
  // A fully qualified "example.com." is matched as "example.com".
  if (host.ends_with('.')) host.remove_suffix(1);
  const auto address = ip_address_of(host);
  constexpr std::string_view separators = ", \t";
  std::size_t start = 0;
  while ((start = no_proxy.find_first_not_of(separators, start)) != std::string_view::npos) {
    // The last entry has no separator after it, so its end is the list's end; runs of separators
    // yield no empty entries.
    const auto end = std::min(no_proxy.find_first_of(separators, start), no_proxy.size());
    const auto entry = no_proxy.substr(start, end - start);
    start = end;
    if (entry == "*") return true;
    // A host that parses as an address is compared bit by bit, and any other host by name.
    if (address ? entry_names_address(entry, *address) : entry_names_host(entry, host)) return true;
  }
  return false;
}

Result<std::optional<Proxy>> proxy_for(std::string_view scheme, std::string_view host,
                                       const platform::ProxyVariables& variables) {
  const bool secure = scheme == "https" || scheme == "wss";
  const auto& own = secure ? variables.https_proxy : variables.http_proxy;
  const auto& chosen = own ? own : variables.all_proxy;
  // An unset no_proxy is an empty list, which names no host.
  if (!chosen || is_loopback_host(host) || named_by_no_proxy(host, variables.no_proxy.value_or(""))) {
    return std::optional<Proxy>{};
  }
  // The error names the variable actually read: wss with only all_proxy set reports "all_proxy".
  const std::string_view variable = own ? (secure ? "https_proxy" : "http_proxy") : "all_proxy";
  auto proxy = proxy_named(variable, *chosen);
  if (!proxy) return failure<std::optional<Proxy>>(std::move(proxy).error());
  return std::optional<Proxy>{std::move(*proxy)};
}

}  // namespace vornix
