#include "backend/curl_exchange.hpp"

#include "platform/platform.hpp"
#include "proxy/proxy_choice.hpp"
#include "vocabulary/ascii_case.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::detail {

namespace {

// A desktop HTTP client's usual bound: enough for any sane chain, stops a loop.
constexpr long redirect_limit = 10;

// libcurl's global set-up is not safe to race with the first handles, so it runs once, before any.
void initialise_curl_once() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  static_cast<void>(initialised);
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string text{value};
  curl_free(value);
  return text;
}

// "scheme://host:port" of `reference` read against `base` as libcurl reads a URL and a redirect,
// the port spelled out even where it is the scheme's default; nothing when it cannot be read.
std::optional<std::string> origin_of(const std::string& base, const std::string& reference = {}) {
  UrlHandle url{curl_url(), &curl_url_cleanup};
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  if (!reference.empty() && curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return lower_case(*scheme + "://" + *host + ":" + *port);
}

// A value with a line break or another control character would smuggle extra headers (or a
// second request) onto the wire.
bool is_valid_field_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

// A method or header name: an HTTP token, so that it cannot end the line it stands on.
bool is_token(std::string_view text) {
  constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [punctuation](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           punctuation.find(c) != std::string_view::npos;
  });
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// What the callbacks share with the exchange while libcurl runs it.
struct Transfer {
  const HttpRequest& request;
  const std::atomic<bool>& abandoned;
  CURL* handle = nullptr;
  std::string body{};
  std::vector<HttpHeader> headers{};
  // Set when the exchange was cut short on purpose, once the response was in.
  bool response_arrived = false;
  // Set when the exchange was stopped before its response was whole: why, for the error.
  std::optional<std::string> stopped_because{};
};

// The Location of the response whose headers are in, when libcurl is about to follow it.
const std::string* followed_location(const Transfer& transfer, long status) {
  if (!transfer.request.follow_redirects || status < 300 || status > 399) return nullptr;
  const auto location = std::ranges::find_if(
      transfer.headers, [](const HttpHeader& header) { return equals_ignoring_case(header.name, "location"); });
  // libcurl ignores an empty one, as it does any but the first.
  return location != transfer.headers.end() && !location->value.empty() ? &location->value : nullptr;
}

// Whether a redirect to `location` stays at the origin the exchange started at. The request may
// carry a password or a token, in its body or its headers: it must never reach another server,
// nor travel unencrypted after starting out encrypted.
bool stays_at_origin(Transfer& transfer, const std::string& location) {
  const char* current_url = nullptr;
  curl_easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &current_url);
  const auto target = origin_of(current_url != nullptr ? current_url : transfer.request.url, location);
  if (target && target == origin_of(transfer.request.url)) return true;
  transfer.stopped_because = target ? "redirect to another origin (" + *target + ") not followed"
                                    : std::string{"redirect to an unreadable location not followed"};
  return false;
}

// Once a response's headers are in: whether the exchange goes on.
bool on_headers_end(Transfer& transfer) {
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return true;  // an interim answer; the response follows
  if (const std::string* location = followed_location(transfer, status)) {
    return stays_at_origin(transfer, *location);
  }
  if (transfer.request.response_body == ResponseBody::drop) {
    transfer.response_arrived = true;
    return false;  // stops the exchange before the body
  }
  return true;
}

// Called once per header line of every response, redirects and interim answers included.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view line{data, size * count};
  try {
    if (starts_with_ignoring_case(line, "HTTP/")) {
      // A new response starts: whatever body and headers an earlier one left are not this one's.
      transfer.body.clear();
      transfer.headers.clear();
    } else if (line == "\r\n" || line == "\n") {
      if (!on_headers_end(transfer)) return 0;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer.headers.push_back(
          {std::string{trimmed(line.substr(0, colon))}, std::string{trimmed(line.substr(colon + 1))}});
    }
  } catch (...) {
    return 0;  // out of memory: libcurl reports a failed write
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (transfer.request.response_body == ResponseBody::drop) {
    transfer.response_arrived = true;
    return 0;
  }
  try {
    if (size * count > http_response_body_limit - transfer.body.size()) {
      transfer.stopped_because =
          "response body larger than " + std::to_string(http_response_body_limit / (1024 * 1024)) + " MiB";
      return 0;
    }
    transfer.body.append(data, size * count);
  } catch (...) {
    return 0;  // out of memory: libcurl reports a failed write
  }
  return size * count;
}

int on_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->abandoned.load() ? 1 : 0;
}

// The trust store an OpenSSL program honours from the environment; otherwise libcurl's own
// default, the system's.
void use_trust_store_from_environment(CURL* handle) {
  const char* file = std::getenv("SSL_CERT_FILE");
  if (file != nullptr && *file != '\0') curl_easy_setopt(handle, CURLOPT_CAINFO, file);
  const char* folder = std::getenv("SSL_CERT_DIR");
  if (folder != nullptr && *folder != '\0') curl_easy_setopt(handle, CURLOPT_CAPATH, folder);
}

// The request's headers, and the removal of those libcurl would add on its own: Expect for a
// larger body, a form Content-Type for a POST that sets none.
HeaderList header_list(const HttpRequest& request) {
  HeaderList list{nullptr, &curl_slist_free_all};
  const auto append = [&list](const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) return false;
    static_cast<void>(list.release());
    list.reset(extended);
    return true;
  };
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    has_content_type = has_content_type || starts_with_ignoring_case(header.name, "content-type");
    if (!append(header.name + ": " + header.value)) return HeaderList{nullptr, &curl_slist_free_all};
  }
  if (!append("Expect:")) return HeaderList{nullptr, &curl_slist_free_all};
  if (!has_content_type && !append("Content-Type:")) return HeaderList{nullptr, &curl_slist_free_all};
  return list;
}

std::string transport_error(const HttpRequest& request, std::string_view detail) {
  return "error sending request to " + request.url + ": " + std::string{detail};
}

std::string describe(CURLcode code, const char* error_buffer) {
  return *error_buffer != '\0' ? std::string{error_buffer} : std::string{curl_easy_strerror(code)};
}

// What cannot go on the wire as asked, or nothing.
std::optional<std::string> malformed_part(const HttpRequest& request) {
  if (!is_token(request.method)) return "invalid method";
  const bool bodiless = request.method == "GET" || request.method == "HEAD";
  if (bodiless && request.body) return "a " + request.method + " request has no body";
  for (const auto& header : request.headers) {
    if (!is_token(header.name)) return "invalid header name";
    if (!is_valid_field_value(header.value)) return "invalid value for header '" + header.name + "'";
  }
  return std::nullopt;
}

// The proxy of the request's URL by the rules the relay's connection follows too, instead of
// libcurl's own reading of the environment, so that both agree; the hosts no_proxy names, and
// loopback ones, are reached directly after a redirect as well. The error says why the proxy named
// for the URL is not usable.
std::optional<std::string> use_proxy(CURL* curl, const HttpRequest& request) {
  UrlHandle url{curl_url(), &curl_url_cleanup};
  // A URL libcurl cannot read fails in curl_easy_perform with libcurl's own words.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto variables = platform::system_proxy_variables();
  const auto proxy = proxy_for(url_part(url.get(), CURLUPART_SCHEME).value_or(""),
                               url_part(url.get(), CURLUPART_HOST).value_or(""), variables);
  if (!proxy) return proxy.error();
  const std::string direct = variables.no_proxy.value_or("") + ",localhost,127.0.0.0/8,::1";
  curl_easy_setopt(curl, CURLOPT_NOPROXY, direct.c_str());
  const std::string proxy_url = *proxy ? (*proxy)->scheme + "://" + (*proxy)->address() : std::string{};
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy_url.c_str());
  if (*proxy && (*proxy)->credentials) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, (*proxy)->credentials->user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, (*proxy)->credentials->password.c_str());
  }
  return std::nullopt;
}

// GET and HEAD go as such; POST, and any method with a body, send the body; other methods
// without one send none.
void set_method(CURL* curl, const HttpRequest& request, const std::string& body) {
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return;
  }
  if (request.method == "POST" || request.body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }
  if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

}  // namespace

Result<HttpResponse> exchange_with_curl(const HttpRequest& request,
                                        std::chrono::steady_clock::time_point deadline,
                                        const std::atomic<bool>& abandoned) {
  if (const auto problem = malformed_part(request)) {
    return failure<HttpResponse>(transport_error(request, *problem));
  }
  if (abandoned) return failure<HttpResponse>(transport_error(request, "abandoned"));
  // Rounded up: libcurl takes a time limit of zero for none.
  const auto time_left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (time_left <= std::chrono::milliseconds::zero()) {
    return failure<HttpResponse>(transport_error(request, "timed out waiting for a free connection"));
  }
  initialise_curl_once();
  EasyHandle handle{curl_easy_init(), &curl_easy_cleanup};
  HeaderList headers = header_list(request);
  if (!handle || !headers) return failure<HttpResponse>(transport_error(request, "out of memory"));

  CURL* curl = handle.get();
  Transfer transfer{request, abandoned, curl};
  const std::string body = request.body.value_or(std::string{});
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, redirect_limit);
  set_method(curl, request, body);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()));
  // Signals are process-wide; the exchanges run on threads of their own.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A proxy's answer to CONNECT is not the response; on_header must never see it.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  use_trust_store_from_environment(curl);
  if (const auto unusable = use_proxy(curl, request)) {
    return failure<HttpResponse>(transport_error(request, *unusable));
  }

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.stopped_because) {
    return failure<HttpResponse>(transport_error(request, *transfer.stopped_because));
  }
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.response_arrived)) {
    return failure<HttpResponse>(transport_error(request, describe(code, error_buffer)));
  }
  HttpResponse response;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  response.headers = std::move(transfer.headers);
  return success(std::move(response));
}

}  // namespace vornix::detail
