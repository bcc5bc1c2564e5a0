#pragma once
// A chat-info store over a real database in a private folder, and messages to fill it.

#include "ChatInfo/MediaFavorites.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatStore/ChatStore.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace qelt::test {

inline Date at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return Date::fromMilliseconds(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch());
}

inline Attachment attachment(const QString& kind, const QString& url, std::optional<QString> name = std::nullopt,
                             std::optional<qint64> size = std::nullopt)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.name = std::move(name);
    a.size = size;
    return a;
}

inline ChatMessage chatMessage(const QString& id, Date date, std::vector<Attachment> files = {},
                               std::optional<QString> text = std::nullopt, QString sender = QStringLiteral("Анна"))
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("u1");
    m.senderName = std::move(sender);
    m.createdAt = date;
    m.attachments = std::move(files);
    m.text = std::move(text);
    return m;
}

class MediaPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = runTask(ChatStore::open(dir.path()));
    }

    // A store that holds the messages as live ones.
    std::unique_ptr<ChatInfoStore> storeWith(const std::vector<ChatMessage>& messages,
                                             QTimeZone zone = QTimeZone::utc())
    {
        auto store = std::make_unique<ChatInfoStore>(
            ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), std::nullopt, QStringLiteral("group")),
            ChatInfoDependencies{db.get(), {}, std::move(zone)});
        runTask(store->reloadMessages(messages));
        runTask(store->reloadStarred());
        return store;
    }

    // A store of the chat with nothing read yet, for a panel's part; `me` is the user
    // signed in, none when not known.
    std::unique_ptr<ChatInfoStore> storeOf(const ChatRoute& route, std::optional<User> me = std::nullopt)
    {
        ChatInfoDependencies deps{db.get(), {}, QTimeZone::utc()};
        if (me)
            deps.me = [me] { return me; };
        return std::make_unique<ChatInfoStore>(route, std::move(deps));
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatStore> db;
    // What the container gives the media views: the notice, and no viewer or pictures
    // until a test sets them.
    MediaFavoritesNotifier mediaFavorites;
    ChatMediaContext mediaContext{&mediaFavorites, {}, {}};
};

} // namespace qelt::test
