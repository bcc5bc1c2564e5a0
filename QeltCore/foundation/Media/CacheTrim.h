#pragma once
// Which cached files go so that a cache fits its byte budget: the least recently
// used first. Pure; the caches list their own folders.

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace qelt::CacheTrim {

inline constexpr qint64 imagesMaxBytes = 262'144'000;
inline constexpr qint64 mediaMaxBytes = 314'572'800;

struct Entry {
    QString key;
    qint64 bytes = 0;
    QDateTime lastUsed;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The entries to delete, oldest use first (equal times by key), until the rest fit
// `maxBytes`; kept keys are never chosen. An invalid time counts as the oldest.
std::vector<Entry> victims(std::vector<Entry> entries, qint64 maxBytes, const QSet<QString>& keep = {});

} // namespace qelt::CacheTrim
