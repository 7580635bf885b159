#pragma once

#include <QByteArray>
#include <QUrl>

namespace vornix::shell {

// The private origin of the agent's own pages: a custom scheme (not "vornix", which is the
// sign-in link scheme) with one host.
inline constexpr char private_scheme[] = "vornix-app";
inline constexpr char private_host[] = "localhost";

// Registers the scheme with the web engine as secure; must run before QApplication exists.
void register_private_scheme();

// The page skeleton, the window's first page.
QUrl private_index_url();

// Whether `url` belongs to the private origin.
bool is_private_origin(const QUrl& url);

}  // namespace vornix::shell
