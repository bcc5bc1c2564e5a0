#pragma once
// Prepares one staged item of a share for sending, next to it in the staging folder
// under a "prep_<UUID>" name: photos through the image processor, videos through the
// process's video processor when they are too large, other files copied within the
// size limit. Refusals come worded for the user (ShareRejected).

#include "Media/VideoProcessor.h"
#include "Share/ShareMediaPreparing.h"

#include <QtCore/QUrl>

#include <functional>

namespace qelt {


class ShareMediaPreparer final : public ShareMediaPreparing {
public:
    static inline const QString videoOwner = QStringLiteral("share");
    // How long a video waits for the process's previous compression to wind down.
    static constexpr int busyWaitMs = 5000;

    // The video processor's prepare; the process's own one when none is given.
    using PrepareVideo = std::function<QCoro::Task<VideoProcessor::Outcome>(
        QUrl url, qint64 limit, QString owner, std::function<void(VideoPreparationJob*)> onStart)>;
    explicit ShareMediaPreparer(PrepareVideo prepareVideo = {});

    QCoro::Task<ShareJob::File> prepare(ShareIncoming item, QString staging, std::function<void(double)> progress,
                                        std::shared_ptr<ShareCancellation> cancel) override;

private:
    QCoro::Task<ShareJob::File> prepareVideo(ShareIncoming item, QString staging, std::function<void(double)> progress,
                                             std::shared_ptr<ShareCancellation> cancel);
    PrepareVideo m_prepareVideo;
};

} // namespace qelt
