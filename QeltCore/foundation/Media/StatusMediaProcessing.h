#pragma once
// How publishing asks the platform to inspect and prepare media files. The application
// implements it; the statuses store holds it as an optional port.

#include "Values/EnumCases.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

// What publishing asks of the video compression.
enum class StatusVideoQuality { medium, low };
template<>
inline constexpr std::array<StatusVideoQuality, 2> allCases<StatusVideoQuality>{StatusVideoQuality::medium,
                                                                               StatusVideoQuality::low};

class StatusMediaProcessing {
public:
    virtual ~StatusMediaProcessing() = default;

    // The length in whole milliseconds, rounded; none when unreadable or not positive.
    virtual QCoro::Task<std::optional<qint64>> videoDurationMs(QString path) = 0;
    // A compressed copy in a new temporary file, its path; throws when it cannot be made.
    virtual QCoro::Task<QString> compressVideo(QString path, StatusVideoQuality quality) = 0;
    // The first frame as a JPEG file; none on failure.
    virtual QCoro::Task<std::optional<QString>> videoThumbnail(QString path) = 0;
    // A thumbnail of a photo; none by default.
    virtual QCoro::Task<std::optional<QString>> photoThumbnail(QString path)
    {
        Q_UNUSED(path);
        co_return std::nullopt;
    }
    // Deletes every compressed copy compressVideo left.
    virtual QCoro::Task<void> removeCompressedVideos() = 0;
};

} // namespace qelt
