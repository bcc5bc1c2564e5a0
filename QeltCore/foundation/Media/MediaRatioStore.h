#pragma once
// Width-to-height ratios of remote pictures by address, so that a bubble takes its
// final shape before its picture has loaded, also after a restart. Bounded: the least
// recently used entries go first. Saved to a small text file a moment after a change,
// on a worker; safe from any thread.

#include "Media/MediaRatios.h"

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace qelt {

class MediaRatioStore final : public MediaRatios {
public:
    static constexpr std::int64_t defaultMaxEntries = 4000;

    // An empty `filePath` keeps the store in memory only; `maxEntries` below 1 counts as 1.
    explicit MediaRatioStore(QString filePath, std::int64_t maxEntries = defaultMaxEntries,
                             std::chrono::milliseconds saveDelay = std::chrono::seconds(1));
    ~MediaRatioStore() override;
    MediaRatioStore(const MediaRatioStore&) = delete;
    MediaRatioStore& operator=(const MediaRatioStore&) = delete;

    // Over "qelt-media-ratios.txt" in the application's cache folder.
    static MediaRatioStore& shared();

    std::int64_t count();
    // A hit counts as a use; it schedules no save.
    std::optional<double> ratio(const QString& key) override;
    // Ignores ratios that are not finite and above 0, empty keys, local "file://"
    // addresses and keys with a tab or a line break; a change under 0.0001 is none.
    void set(double ratio, const QString& key) override;
    // Writes the file now; returns once it is written. Never from the writer itself.
    void flush();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qelt
