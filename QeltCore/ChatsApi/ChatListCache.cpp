/*
 * Fetches the chat list and keeps a copy on disk without the "peerHasStory114" field. The caller
 * of a fetch gets the full answer, while the stored form is made beside it on a decoding queue.
 * Reading the remembered list trims it too, and writes it back if that changed anything.
 */
#include "ChatsApi/ChatListCache.h"

#include "Api/ParsedGet.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <memory>
#include <utility>

namespace qelt {

// A value that is not an array comes back unchanged. Inside an array, order and elements without
// the field are kept, so trimming twice gives the same result as trimming once.
JSONValue ChatListCache::trimmed(const JSONValue& value)
{
    const JSONArray* items = value.array();
    if (!items)
        return value;
    JSONArray out;
    out.reserve(items->size());
    for (const JSONValue& item : *items) {
        if (const JSONObject* chat = item.object(); chat && chat->contains(u"peerHasStory114"))
            out.emplace_back(chat->removing(u"peerHasStory114"));
        else
            out.push_back(item);
    }
    return JSONValue(std::move(out));
}

SerialQueue& ChatListCache::decoder()
{
    // One queue shared by all callers, created on first use.
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.chat-list-decode"));
    return queue;
}

namespace {

// The answer parsed, and its trimmed form made beside it on the decoder: trimming reads
// every chat of a long list.
QCoro::Task<JSONValue> parsedAndTrimmed(APIClient* api, std::shared_ptr<std::optional<JSONValue>> trimmed,
                                        TaskContext ctx)
{
    auto parsing = getParsedOn(*api, ChatListCache::decoder(), ChatListCache::key, &ChatListCache::trimmed,
                               std::move(ctx));
    // The pair holds the full answer first and its trimmed form second. The second must be put
    // into the shared slot before returning, because the stored-form callback looks there.
    std::pair<JSONValue, JSONValue> values = co_await std::move(parsing);
    *trimmed = std::move(values.second);
    co_return std::move(values.first);
}

} // namespace

QCoro::Task<JSONValue> ChatListCache::fetch(TaskContext ctx)
{
    APIClient* api = &m_frame.api();
    // Shared by both callbacks, so it outlives whichever ends first. While it is empty, the stored
    // form is trimmed on the spot.
    auto made = std::make_shared<std::optional<JSONValue>>();
    APIClient::Fetch get = [api, made](TaskContext bound) { return parsedAndTrimmed(api, made, std::move(bound)); };
    APIClient::StoredForm stored = [made](const JSONValue& answer) { return *made ? **made : trimmed(answer); };
    co_return co_await api->remembering(APIClient::cacheKey(key, {}), std::move(get), std::move(ctx),
                                        std::move(stored));
}

std::optional<JSONValue> ChatListCache::remembered(const TaskContext& ctx)
{
    const APIRequestSession session = m_frame.api().sessionOf(ctx);
    if (!m_frame.api().holds(session, ctx))
        return std::nullopt;
    JSONDiskCache& cache = m_frame.api().cache();
    const std::optional<JSONDiskCache::Snapshot> snapshot =
        cache.readSnapshot(APIClient::cacheKey(key, {}), session.scope);
    if (!snapshot)
        return std::nullopt;
    JSONValue list = trimmed(snapshot->value);
    try {
        // Held until the block ends, so it covers the write. It is taken even when nothing is
        // written, so a cancelled sign-in gets no list.
        const auto lease = m_frame.leaseFor(session, ctx);
        // Avoids a disk write when the snapshot was already trimmed.
        if (!(list == snapshot->value))
            cache.writeSnapshot(list, *snapshot, m_frame.commitFor(session));
    } catch (const CancellationError&) {
        return std::nullopt;
    }
    return list;
}

} // namespace qelt
