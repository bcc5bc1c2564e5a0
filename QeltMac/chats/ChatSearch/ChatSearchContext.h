#pragma once
// What the search window and the new conversation sheets take from the application:
// the core stores they use, made by the application over its server client, the
// window's state and the chat list, passed in so tests can give fakes.

#include "Chats/MyChatActivity.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "Contacts/ContactMatch.h"
#include "Values/Date.h"

#include "ChatSearch/DiscoverySearch.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class GlobalSearchPort093;
class JSONDiskCache;
class MainState;
class NewChatPort;

struct ChatSearchContext {
    // A new search of the messages, one per search window.
    std::function<std::unique_ptr<GlobalSearchPort093>()> messageSearch;
    // A new store of a conversation to start: a group or a direct chat.
    std::function<std::unique_ptr<NewChatPort>(bool isGroup)> newChat;
    // The user's JSON cache, which keeps the recent queries.
    JSONDiskCache* cache = nullptr;
    MainState* state = nullptr;
    // The channels and people of the search window; it may go before the window does.
    QPointer<DiscoverySearch> discovery;
    // The user's chats; none until the list has been loaded.
    std::function<std::optional<std::vector<ChatSummary>>()> chatList;
    // Asks the chat list to reload soon.
    std::function<void()> refreshChatList;
    std::function<std::optional<QString>()> myId;
    std::function<std::optional<QString>()> myAvatarURL;
    // The phone-book name of a user, given the fallback; none while no phone book is read.
    std::function<QString(const QString& userId, const QString& fallback)> contactName;
    // The phone-book contacts that use the service, and a hook run in the context each time
    // they or the names change.
    std::function<std::vector<ContactMatch>()> contactMatches;
    std::function<void(QObject* context, std::function<void()> changed)> onContactsChanged;
    // The phone-book block of the picker's landing, which hands the picked person's id over.
    std::function<QWidget*(std::function<void(const QString& userId)> select, QWidget* parent)> contactsBlock;
    // The application's card of a person, shown over the search window; `close` ends it.
    std::function<QWidget*(const QString& userId, std::function<void()> close, QWidget* parent)> personCard;
    // The user's own activity per chat since the time, read off the main thread: returns at
    // once and hands it to `read` on the main thread.
    std::function<void(QString userId, Date since, std::function<void(QHash<QString, MyChatActivity>)> read)>
        activity;

    std::optional<std::vector<ChatSummary>> loadedChats() const { return chatList ? chatList() : std::nullopt; }
    QString me() const { return myId ? myId().value_or(QString()) : QString(); }
    QString nameFor(const QString& userId, const QString& fallback) const
    {
        return contactName ? contactName(userId, fallback) : fallback;
    }
};

// Opens a route that names a message: in the open chat it is shown there, any other
// chat is opened at it.
void openMessageFromSearch(MainState& state, const ChatRoute& route);

} // namespace qelt
