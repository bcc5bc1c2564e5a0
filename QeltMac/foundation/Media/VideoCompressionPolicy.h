#pragma once
// How a picked video becomes a file that may be sent under a byte limit: whether it needs
// work, the passes tried in order (each from the previous one's output), when trying
// stops, the verdict, and which produced files are left over to delete. Encodes nothing.

#include "Media/MediaRules.h"

#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

// The two passes of a run, in order: standard, then low, which reduces the video further.
enum class VideoCompressionPass { standard, low };

// "standard", "low".
QString videoPassName(VideoCompressionPass pass);
// The transcoder's short side for the pass: 720, then 360.
MediaRules::VideoQuality videoQuality(VideoCompressionPass pass);

// Running encoding work that can be asked to stop; it stops on its own time and the call
// returns at once.
class VideoExportCancellable {
public:
    virtual ~VideoExportCancellable() = default;
    virtual void cancel() = 0;
};

namespace VideoCompressionPolicy {

inline constexpr std::array<VideoCompressionPass, 2> passes{VideoCompressionPass::standard, VideoCompressionPass::low};

struct PassResult {
    std::optional<QUrl> output;
    bool cancelled = false;
    friend bool operator==(const PassResult&, const PassResult&) = default;
};

struct Run {
    QUrl result;
    qint64 resultSize = 0;
    std::vector<QUrl> produced;
    bool cancelled = false;
    friend bool operator==(const Run&, const Run&) = default;
};

struct Send {
    QUrl url;
    bool compressed = false;
    qint64 sizeBytes = 0;
    friend bool operator==(const Send&, const Send&) = default;
};
struct TooLarge {
    qint64 bytes = 0;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
};
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
using Decision = std::variant<Send, TooLarge, Cancelled>;

// A pass encodes its source with its quality; it throws when it fails (leaving no
// partial output).
using PassRunner = std::function<QCoro::Task<PassResult>(QUrl source, VideoCompressionPass pass)>;
using SizeOf = std::function<QCoro::Task<std::optional<qint64>>(QUrl file)>;

// Unknown size: no work. Nothing probed: work only over the limit. Otherwise the media
// rules decide.
bool shouldCompress(std::optional<qint64> sizeBytes, const std::optional<MediaRules::VideoInfo>& info,
                    qint64 limitBytes);
// Never throws: a failing pass ends the run with the state before it, and so does an
// output whose size cannot be read (it stays among the produced files, to be deleted).
QCoro::Task<Run> run(QUrl source, qint64 sourceSize, qint64 limitBytes, std::function<bool()> isCancelled,
                     PassRunner pass, SizeOf sizeOf);
Decision decision(const Run& run, const QUrl& source, qint64 limitBytes);
// Every produced file but the one sent; the source never.
std::vector<QUrl> leftovers(const Run& run, const Decision& decision);

} // namespace VideoCompressionPolicy
} // namespace qelt
