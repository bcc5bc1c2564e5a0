#include "ChatsApi/ChatListCache.h"

#include "Api/ParsedGet.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

namespace qelt {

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
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.chat-list-decode"));
    return queue;
}

QCoro::Task<JSONValue> ChatListCache::fetch(TaskContext ctx)
{
    APIClient* api = &m_frame.api();
    APIClient::Fetch get = [api](TaskContext bound) { return getParsedOn(*api, decoder(), key, std::move(bound)); };
    co_return co_await api->remembering(APIClient::cacheKey(key, {}), std::move(get), std::move(ctx),
                                        &ChatListCache::trimmed);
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
        const auto lease = m_frame.leaseFor(session, ctx);
        if (!(list == snapshot->value))
            cache.writeSnapshot(list, *snapshot, m_frame.commitFor(session));
    } catch (const CancellationError&) {
        return std::nullopt;
    }
    return list;
}

} // namespace qelt
