#pragma once
// Which address the picture of an image attachment loads: the full picture when its
// data are already on disk, else the preview; and the ratios of local pictures,
// remembered for this run only.

#include "Chats/Attachment.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace qelt {

// Whether the image cache holds the data of an address on disk (a look-up that fetches nothing).
using ImageDataCached = std::function<bool(const QUrl&)>;

std::optional<QUrl> mediaImageRequest(const Attachment& attachment, const ImageDataCached& cached);

// Width over height of "file://" pictures; main thread only, never saved.
QHash<QString, double>& localMediaRatios();

} // namespace qelt
