#include "ChatsApi/ChatListCache.h"

#include "Api/ParsedGet.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>
#include <utility>

namespace qelt {

namespace {

bool flagged(const JSONValue& item)
{
    const JSONObject* chat = item.object();
    return chat && chat->contains(u"peerHasStory114");
}

// The list without its story flags; none when no chat holds one, and the list is its
// own stored form.
std::optional<JSONValue> trimmedIfFlagged(const JSONValue& value)
{
    const JSONArray* items = value.array();
    if (!items)
        return std::nullopt;
    const auto first = std::find_if(items->begin(), items->end(), flagged);
    if (first == items->end())
        return std::nullopt;
    JSONArray out;
    out.reserve(items->size());
    out.insert(out.end(), items->begin(), first);
    for (auto item = first; item != items->end(); ++item) {
        if (flagged(*item))
            out.emplace_back(item->object()->removing(u"peerHasStory114"));
        else
            out.push_back(*item);
    }
    return JSONValue(std::move(out));
}

} // namespace

JSONValue ChatListCache::trimmed(const JSONValue& value) { return trimmedIfFlagged(value).value_or(value); }

SerialQueue& ChatListCache::decoder()
{
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.chat-list-decode"));
    return queue;
}

namespace {

// The answer parsed, and its trimmed form made beside it on the decoder: trimming reads
// every chat of a long list. An answer without flags is stored as it came, its body
// written as it is instead of the list being encoded again.
QCoro::Task<JSONValue> parsedAndTrimmed(APIClient* api, std::shared_ptr<std::optional<ParsedAnswer>> made,
                                        TaskContext ctx)
{
    auto parsing = getParsedOn(*api, ChatListCache::decoder(), ChatListCache::key, &trimmedIfFlagged, std::move(ctx));
    ParsedAnswer answer = co_await std::move(parsing);
    JSONValue value = answer.value;
    *made = std::move(answer);
    co_return value;
}

} // namespace

QCoro::Task<JSONValue> ChatListCache::fetch(TaskContext ctx)
{
    APIClient* api = &m_frame.api();
    auto made = std::make_shared<std::optional<ParsedAnswer>>();
    APIClient::Fetch get = [api, made](TaskContext bound) { return parsedAndTrimmed(api, made, std::move(bound)); };
    APIClient::StoredForm stored = [made](const JSONValue& answer) {
        return *made ? (*made)->stored.value_or(answer) : trimmed(answer);
    };
    APIClient::StoredText text = [made] { return *made && !(*made)->stored ? (*made)->body : QByteArray(); };
    co_return co_await api->remembering(APIClient::cacheKey(key, {}), std::move(get), std::move(ctx),
                                        std::move(stored), std::move(text));
}

QCoro::Task<std::optional<JSONValue>> ChatListCache::remembered(TaskContext ctx)
{
    // The handle may be a temporary: only the frame is used past the first await.
    ChatsFrame& frame = m_frame;
    const APIRequestSession session = frame.api().sessionOf(ctx);
    if (!frame.api().holds(session, ctx))
        co_return std::nullopt;
    auto reading = frame.api().cache().readChatsSnapshot114(session.scope);
    const std::optional<JSONDiskCache::ChatsSnapshot114> snapshot = co_await std::move(reading);
    // Cancelled meanwhile: its owner, and with it the frame, may be gone.
    if (!snapshot || ctx.isCancelled() || !frame.api().holds(session, ctx))
        co_return std::nullopt;
    JSONDiskCache& cache = frame.api().cache();
    std::optional<JSONValue> list = trimmedIfFlagged(snapshot->value);
    try {
        const auto lease = frame.leaseFor(session, ctx);
        if (list)
            cache.writeChatsSnapshot114(*list, *snapshot, frame.commitFor(session));
    } catch (const CancellationError&) {
        co_return std::nullopt;
    }
    co_return list ? std::move(list) : snapshot->value;
}

} // namespace qelt
