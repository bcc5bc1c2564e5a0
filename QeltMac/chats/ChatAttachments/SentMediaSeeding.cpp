/*
 * Works out which cache addresses an uploaded attachment answers to and hands the local file to
 * the media cache under them. `seedSentMedia` gives up with false when there are none.
 */
#include "ChatAttachments/SentMediaSeeding.h"

#include "MediaCache/MediaFileService.h"

namespace qelt {

QList<QUrl> sentMediaAddresses(const MediaFileService& files, const Attachment& uploaded)
{
    QList<QUrl> out;
    const bool picture = uploaded.kind == QLatin1String("image");
    if (!picture && uploaded.kind != QLatin1String("video") && uploaded.kind != QLatin1String("audio"))
        return out;
    // The full address is required: without it the preview is not seeded either.
    const std::optional<QUrl> full = files.address(uploaded.url);
    if (!full)
        return out;
    out << *full;
    // The preview of a sent photo is the photo itself.
    if (picture && uploaded.thumbUrl && !uploaded.thumbUrl->isEmpty()) {
        // A preview with the same address as the picture is not listed twice.
        if (const std::optional<QUrl> preview = files.address(*uploaded.thumbUrl); preview && *preview != *full)
            out << *preview;
    }
    return out;
}

QCoro::Task<bool> seedSentMedia(MediaFileService& files, QString path, Attachment uploaded,
                                SentMediaAdmission084 admission)
{
    const QList<QUrl> addresses = sentMediaAddresses(files, uploaded);
    if (addresses.isEmpty())
        co_return false;
    // The cache gets the admission as a callback, so the placing step itself runs through
    // `publishPreparedAwaited`.
    MediaFileService::Admit admit = [admission](std::function<void()> place) {
        return admission.publishPreparedAwaited(std::move(place));
    };
    auto seeding = files.seed(std::move(path), addresses, std::move(admit));
    co_return co_await std::move(seeding);
}

} // namespace qelt
