/*
 * Keeps the started voice messages in two forms: a deque that preserves their order for saving and
 * a set of playback keys for quick lookup. The constructor fills both from the stored JSON array,
 * and confirmStarted adds to both and saves at once. The two must hold the same identities.
 */
#include "Chats/VoiceListeningStore.h"

#include "Settings/UserDefaults.h"
#include "Values/JSONValue.h"

namespace qelt {

VoiceListeningStore::VoiceListeningStore(UserDefaults& defaults) : m_defaults(defaults)
{
    const std::optional<QString> stored = m_defaults.string(key);
    if (!stored)
        return;
    JSONValue json;
    try {
        json = JSONValue::fromData(stored->toUtf8());
    } catch (...) {
        return;
    }
    const JSONArray* items = json.array();
    if (!items)
        return;
    // Collected apart from the members, so that one malformed entry discards the whole stored list
    // rather than leaving half of it loaded.
    std::deque<VoiceIdentity> started;
    for (const JSONValue& item : *items) {
        const auto text = [&](const char* name) -> std::optional<QString> {
            const JSONValue* value = item.find(QString::fromLatin1(name));
            if (!value || value->kind() != JSONValue::Kind::String)
                return std::nullopt;
            return value->stringValue();
        };
        const auto account = text("accountId"), chat = text("chatId"), message = text("messageId"),
                   url = text("attachmentURL");
        if (!account || !chat || !message || !url)
            return;
        started.push_back({*account, *chat, *message, *url});
    }
    for (const VoiceIdentity& identity : started) {
        // A repeated entry keeps its first place, so the size matches the number of distinct keys.
        if (!m_keys.contains(playbackKey(identity))) {
            m_keys.insert(playbackKey(identity));
            m_started.push_back(identity);
        }
    }
}

bool VoiceListeningStore::contains(const VoiceIdentity& identity) const
{
    return m_keys.contains(playbackKey(identity));
}

void VoiceListeningStore::confirmStarted(const VoiceIdentity& identity)
{
    // The attachment URL is not required here, although it is part of the key.
    if (identity.accountId.isEmpty() || identity.chatId.isEmpty() || identity.messageId.isEmpty())
        return;
    const QString k = playbackKey(identity);
    if (m_keys.contains(k))
        return;
    m_keys.insert(k);
    m_started.push_back(identity);
    save();
}

void VoiceListeningStore::clearAll()
{
    m_started.clear();
    m_keys.clear();
    m_defaults.remove(key);
}

// Writes the complete list each time, oldest first, with the same four field names the constructor
// reads.
void VoiceListeningStore::save()
{
    JSONArray items;
    items.reserve(m_started.size());
    for (const VoiceIdentity& identity : m_started) {
        items.push_back(JSONValue::object({{QStringLiteral("accountId"), identity.accountId},
                                           {QStringLiteral("chatId"), identity.chatId},
                                           {QStringLiteral("messageId"), identity.messageId},
                                           {QStringLiteral("attachmentURL"), identity.attachmentURL}}));
    }
    m_defaults.set(key, QString::fromUtf8(JSONValue(std::move(items)).encoded()));
}

} // namespace qelt
