/*
 * Serves the web view's requests for the private scheme from the embedded asset table. A request
 * is first checked against the private origin, then its target is looked up with find_asset, whose
 * trace lines go to the assets category at debug level. The found asset's Brotli data is
 * decompressed and replied with the content type its path gives. Each failure ends the job with
 * its own code: denied for another origin, not found for an unknown target, failed for data that
 * does not decompress.
 */
#include "window/asset_scheme_handler.hpp"

#include "assets/asset_lookup.hpp"
#include "assets/brotli_decompress.hpp"
#include "shell/log_categories.hpp"
#include "window/private_origin.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include <string>

namespace vornix::shell {

AssetSchemeHandler::AssetSchemeHandler(std::span<const EmbeddedAsset> assets, QObject* parent)
    : QWebEngineUrlSchemeHandler{parent}, assets_{assets} {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!is_private_origin(url)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::string target =
      url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString();
  const EmbeddedAsset* asset = find_asset(assets_, target, [](std::string_view line) {
    qCDebug(assets_category, "%.*s", static_cast<int>(line.size()), line.data());
  });
  if (asset == nullptr) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const auto plain = brotli_decompress(asset->compressed);
  if (!plain) {
    qCWarning(assets_category, "asset '%.*s' cannot be served: %s", static_cast<int>(asset->path.size()),
              asset->path.data(), plain.error().c_str());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The job owns the buffer, which lives as long as the web view reads it.
  auto* body = new QBuffer{job};
  body->setData(QByteArray{plain->data(), static_cast<qsizetype>(plain->size())});
  job->reply(QByteArray{asset_content_type(asset->path).data(),
                        static_cast<qsizetype>(asset_content_type(asset->path).size())},
             body);
}

}  // namespace vornix::shell
