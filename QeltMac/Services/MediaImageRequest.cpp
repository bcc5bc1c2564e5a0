#include "Services/MediaImageRequest.h"

#include "Realtime/AppConfig.h"

namespace qelt {

namespace {

std::optional<QUrl> addressOf(const std::optional<QString>& text)
{
    const auto media = AppConfig::mediaURL(text);
    if (!media)
        return std::nullopt;
    QUrl url(*media, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> mediaImageRequest(const Attachment& attachment, const ImageDataCached& cached)
{
    const auto full = addressOf(attachment.url.isEmpty() ? std::nullopt : std::optional<QString>(attachment.url));
    const auto preview = addressOf(attachment.thumbUrl);
    if (!preview)
        return full;
    if (!full)
        return preview;
    return cached && cached(*full) ? full : preview;
}

QHash<QString, double>& localMediaRatios()
{
    static QHash<QString, double> ratios;
    return ratios;
}

} // namespace qelt
