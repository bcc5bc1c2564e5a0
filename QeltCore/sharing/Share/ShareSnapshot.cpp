/*
 * Turns a ShareSnapshot into JSON and back, and keeps it as one file in the share folder. The
 * encoding and decoding mirror each other: a key renamed in one must be renamed in the other, or
 * files written here no longer load. Saving lets errors through to the caller, while loading
 * answers none and removal stays silent.
 */
#include "Share/ShareSnapshot.h"

#include "Chats/StoredForm.h"
#include "Support/PrivateFile.h"

namespace qelt {

namespace {
constexpr qint64 maxSnapshotBytes = 64 * 1024 * 1024;
}

QHash<QString, MyChatActivity> ShareSnapshot::activityMap() const
{
    QHash<QString, MyChatActivity> out;
    // QHash::insert replaces an existing value, so without the check the last entry would win: for
    // counts 5 and 9 under one chat id the map keeps 5.
    for (const MyChatActivity& a : activity)
        if (!out.contains(a.chatId))
            out.insert(a.chatId, a);
    return out;
}

QByteArray ShareSnapshot::encoded() const
{
    JSONArray chatList;
    chatList.reserve(chats.size());
    for (const ChatSummary& chat : chats)
        chatList.push_back(chat.stored());
    JSONArray activityList;
    for (const MyChatActivity& a : activity) {
        StoredWriter w;
        w.set(QStringLiteral("chatId"), JSONValue(a.chatId));
        w.setDate(QStringLiteral("lastMineAt"), a.lastMineAt);
        w.set(QStringLiteral("mine"), JSONValue(a.mine));
        activityList.push_back(std::move(w).value());
    }
    StoredWriter w;
    w.set(QStringLiteral("activity"), JSONValue(std::move(activityList)));
    w.set(QStringLiteral("chats"), JSONValue(std::move(chatList)));
    w.set(QStringLiteral("savedAt"), StoredDate::json(savedAt));
    w.set(QStringLiteral("userId"), JSONValue(userId));
    return std::move(w).value().encoded();
}

std::optional<ShareSnapshot> ShareSnapshot::decode(const QByteArray& bytes)
{
    // All or nothing: an Error from any chat or activity entry discards the whole snapshot,
    // including what was already read.
    try {
        const JSONValue root = JSONValue::fromData(bytes);
        const StoredReader r(root, {});
        ShareSnapshot s;
        s.userId = r.requiredText(QStringLiteral("userId"));
        for (const JSONValue& chat : r.requiredArray(QStringLiteral("chats")))
            s.chats.push_back(ChatSummary::fromStored(chat));
        const JSONArray& list = r.requiredArray(QStringLiteral("activity"));
        for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
            const StoredReader a(list[i], StoredReader::elementPath(r.path(QStringLiteral("activity")), i));
            const JSONValue& mine = a.required(QStringLiteral("mine"));
            // Checked before intValue is dereferenced below; a count stored as the text "3" is
            // refused, with its path given to the error.
            if (mine.kind() != JSONValue::Kind::Int)
                StoredReader::mismatch(a.path(QStringLiteral("mine")), "integer", mine);
            s.activity.push_back(MyChatActivity{a.requiredText(QStringLiteral("chatId")), *mine.intValue(),
                                                a.date(QStringLiteral("lastMineAt"))});
        }
        s.savedAt = r.requiredDate(QStringLiteral("savedAt"));
        return s;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<ShareSnapshot> ShareSnapshot::load(const QString& root)
{
    try {
        return decode(PrivateFile::read(root + u'/' + fileName, maxSnapshotBytes));
    } catch (const Error&) {
        return std::nullopt;
    }
}

void ShareSnapshot::save(const QString& root) const
{
    // The folder comes first, since the write needs it to exist.
    PrivateFile::makeFolder(root);
    PrivateFile::write(root + u'/' + fileName, encoded(), PrivateFile::Sync::atomicOnly);
}

void ShareSnapshot::remove(const QString& root)
{
    try {
        PrivateFile::remove(root + u'/' + fileName);
    } catch (const Error&) {
    }
}

} // namespace qelt
