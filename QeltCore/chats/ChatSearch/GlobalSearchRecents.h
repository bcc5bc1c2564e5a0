#pragma once
// The recent queries of the global search: at most 10, newest first, each at most
// 100 characters, kept in the user's scope of the JSON disk cache.

#include "Cache/JSONDiskCache.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt::GlobalSearchRecents {

inline const QString key = QStringLiteral("mac-global-recents093");
constexpr int maxEntries = 10;
constexpr int maxLength = 100;

// The list after remembering the text; none when the trimmed text is empty.
std::optional<QStringList> remembering(const QStringList& recents, const QString& text);
// The strings of a stored array in order; anything else reads as no entries.
QStringList decode(const std::optional<JSONValue>& stored);
JSONValue encode(const QStringList& recents);

QStringList load(JSONDiskCache& cache);
// Remembers the text and stores the list in the cache's current scope; answers the
// new list (unchanged when nothing was remembered).
QStringList remember(JSONDiskCache& cache, const QStringList& recents, const QString& text);
void clear(JSONDiskCache& cache);

} // namespace qelt::GlobalSearchRecents
