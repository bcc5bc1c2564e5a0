/*
 * Decides which file of a picked video is sent, and runs the encoding passes through functions
 * handed in by the caller. shouldCompress says whether work is needed; run then carries the last
 * good file and its size through the passes, decision turns that end state into a verdict, and
 * leftovers compares the two to list what to delete.
 */
#include "Media/VideoCompressionPolicy.h"

#include <algorithm>

namespace qelt {

QString videoPassName(VideoCompressionPass pass)
{
    return pass == VideoCompressionPass::standard ? QStringLiteral("standard") : QStringLiteral("low");
}

MediaRules::VideoQuality videoQuality(VideoCompressionPass pass)
{
    return pass == VideoCompressionPass::standard ? MediaRules::VideoQuality::standard : MediaRules::VideoQuality::low;
}

} // namespace qelt

namespace qelt::VideoCompressionPolicy {

bool shouldCompress(std::optional<qint64> sizeBytes, const std::optional<MediaRules::VideoInfo>& info,
                    qint64 limitBytes)
{
    if (!sizeBytes)
        return false;
    if (!info)
        return *sizeBytes > limitBytes;
    // The size measured on the file replaces the one in the probe's answer.
    MediaRules::VideoInfo measured = *info;
    measured.sizeBytes = sizeBytes;
    return MediaRules::needsCompression(measured, limitBytes);
}

QCoro::Task<Run> run(QUrl source, qint64 sourceSize, qint64 limitBytes, std::function<bool()> isCancelled,
                     PassRunner pass, SizeOf sizeOf)
{
    // The source is the first result, so an early end still has a file and a size to judge.
    Run out{source, sourceSize, {}, false};
    for (const VideoCompressionPass quality : passes) {
        if (isCancelled()) {
            out.cancelled = true;
            co_return out;
        }
        PassResult result;
        try {
            auto running = pass(out.result, quality);
            result = co_await std::move(running);
        } catch (...) {
            co_return out;
        }
        // Recorded before the cancel check, so leftovers also lists the output of a cancelled
        // pass.
        if (result.output)
            out.produced.push_back(*result.output);
        if (isCancelled() || result.cancelled) {
            out.cancelled = true;
            co_return out;
        }
        if (!result.output)
            co_return out;
        auto measuring = sizeOf(*result.output);
        const std::optional<qint64> size = co_await std::move(measuring);
        // A file of unknown size is never sent for one that was measured.
        if (!size)
            co_return out;
        out.result = *result.output;
        out.resultSize = *size;
        // With a limit of 10 MB and a first output of 14 MB, the low pass runs on that 14 MB file;
        // at 9 MB it does not run.
        if (*size <= limitBytes)
            co_return out;
    }
    co_return out;
}

Decision decision(const Run& run, const QUrl& source, qint64 limitBytes)
{
    if (run.cancelled)
        return Cancelled{};
    // When the first pass failed, a source within the limit is still sent, with compressed false.
    if (run.resultSize > limitBytes)
        return TooLarge{run.resultSize};
    return Send{run.result, run.result != source, run.resultSize};
}

std::vector<QUrl> leftovers(const Run& run, const Decision& decision)
{
    std::vector<QUrl> out;
    const Send* send = std::get_if<Send>(&decision);
    for (const QUrl& file : run.produced)
        if (!send || file != send->url)
            out.push_back(file);
    return out;
}

} // namespace qelt::VideoCompressionPolicy
