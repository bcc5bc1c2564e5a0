/*
 * Builds the list of recent queries, converts it to and from JSON and keeps it under one key of
 * the disk cache. The caller holds the list and passes it in: remembering works on that list and
 * does not read the cache first.
 */
#include "ChatSearch/GlobalSearchRecents.h"

#include "ChatSearch/SearchText.h"

namespace qelt::GlobalSearchRecents {

std::optional<QStringList> remembering(const QStringList& recents, const QString& text)
{
    const QString trimmed = SearchText::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Cut before duplicates are removed, so a long query matches its own shortened entry.
    // Remembering b in a, b moves it to the front: b, a.
    const QString entry = SearchText::prefix(trimmed, maxLength);
    QStringList out = recents;
    out.removeAll(entry);
    out.prepend(entry);
    if (out.size() > maxEntries)
        out = out.mid(0, maxEntries);
    return out;
}

QStringList decode(const std::optional<JSONValue>& stored)
{
    QStringList out;
    if (!stored)
        return out;
    if (const JSONArray* items = stored->array())
        for (const JSONValue& item : *items)
            if (item.kind() == JSONValue::Kind::String)
                out.append(*item.stringValue());
    return out;
}

JSONValue encode(const QStringList& recents)
{
    JSONArray items;
    for (const QString& text : recents)
        items.emplace_back(text);
    return JSONValue(std::move(items));
}

QStringList load(JSONDiskCache& cache)
{
    return decode(cache.read(key));
}

QStringList remember(JSONDiskCache& cache, const QStringList& recents, const QString& text)
{
    // With nothing to remember the cache is not written either.
    const auto next = remembering(recents, text);
    if (!next)
        return recents;
    cache.write(key, encode(*next), cache.scope());
    return *next;
}

void clear(JSONDiskCache& cache)
{
    cache.remove(key);
}

} // namespace qelt::GlobalSearchRecents
