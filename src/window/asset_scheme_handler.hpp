#pragma once

#include "assets/embedded_asset.hpp"

#include <QWebEngineUrlSchemeHandler>

#include <span>

namespace vornix::shell {

// Answers every request of the web view to the private origin from the asset table, by the
// asset lookup; nothing comes from the network or the file system.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  AssetSchemeHandler(std::span<const EmbeddedAsset> assets, QObject* parent);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::span<const EmbeddedAsset> assets_;
};

}  // namespace vornix::shell
