#include "bridge/openable_url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace vornix {

bool is_openable_url(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return false;
  return parsed->scheme_id() == boost::urls::scheme::http ||
         parsed->scheme_id() == boost::urls::scheme::https;
}

}  // namespace vornix
