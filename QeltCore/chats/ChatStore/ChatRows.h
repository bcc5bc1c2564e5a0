#pragma once
// The stored chat list of the chat database: one row a chat in list order, the
// favourite chats and the starred media, read by the list, the open chat and the
// chat's info, written by the list's actions and the server list's saves under the
// account guard. Its tables live in the chat store's database, whose account checks and
// worker it uses.

#include "ChatStore/ChatReadTail121.h"
#include "ChatStore/ChatStore.h"
#include "Chats/MediaFavoriteToggle.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class ChatRows {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatRows(ChatStore& store) : m_store(store) {}
    ChatRows(const ChatRows&) = delete;
    ChatRows& operator=(const ChatRows&) = delete;

    using Expected = ChatStore::Expected;

    // The stored chat list in list order, without rows that do not decode; empty on a
    // database error.
    QCoro::Task<std::vector<ChatSummary>> loadChats();
    // The same, only while the stored owner is `owner`: none when another account's rows
    // (or none claimed yet) are there, or on a database error.
    QCoro::Task<std::optional<std::vector<ChatSummary>>> loadChatsOf(QString owner);
    // The favourite chats and the stored chat list in one read, with the same owner rule
    // as loadChatsOf.
    struct StoredList {
        QSet<QString> favorites;
        std::vector<ChatSummary> chats;
    };
    QCoro::Task<std::optional<StoredList>> loadListOf(QString owner);
    // The stored summary of one chat; none when it has no row, its row does not decode
    // or on a database error.
    QCoro::Task<std::optional<ChatSummary>> loadChat(QString chatId);
    // Replaces the whole list; a failure (two chats of one id included) keeps the old one.
    QCoro::Task<void> saveChats(std::vector<ChatSummary> chats);
    // The same replacement inside the caller's write; errors pass to it.
    static void writeChats(Database& db, const std::vector<ChatSummary>& chats);
    // The same under the account guard (exact owner check), showing every listed
    // chat's inbox window again; true when applied. Errors are thrown.
    QCoro::Task<bool> saveChats(std::vector<ChatSummary> chats, Expected expected);
    // The guarded saveChats of a server list, writing only the rows that changed
    // (content or position) and deleting the ones the list no longer names; the
    // stored list, the inbox flags and the outcome are those saveChats leaves. The chats
    // come back once the write was applied (none when it was refused), so that the caller
    // keeps them without a copy. A list that names a chat twice is refused as a whole
    // (the call throws), so the chats that come back name each chat once.
    QCoro::Task<std::optional<std::vector<ChatSummary>>> saveChangedChats(std::vector<ChatSummary> chats,
                                                                          Expected expected);
    // Marks one chat read in the stored list (the fallback summary for a chat without
    // a row, appended last); with a read tail only while the tail still holds and
    // knows every stored server message of its range. True when applied.
    QCoro::Task<bool> saveChat(QString chatId, std::optional<ChatSummary> fallback,
                               std::optional<ChatReadTail121> tail, Expected expected);

    // Writes each summary over the stored row of its id under the account guard (relaxed
    // owner check), keeping its place; a chat without a row is left out. True when applied.
    QCoro::Task<bool> updateChats(std::vector<ChatSummary> chats, Expected expected);

    struct FavoritesChange {
        std::vector<ChatSummary> before;
        std::vector<ChatSummary> after;
        std::optional<QSet<QString>> favorites; // with a flag given
        friend bool operator==(const FavoritesChange&, const FavoritesChange&) = default;
    };
    // With a flag, marks the chats favourite or not; without one, applies the change to
    // each stored summary. Chats are taken once each, in ascending id order. None when
    // refused.
    QCoro::Task<std::optional<FavoritesChange>> setFavorites(QStringList chatIds, std::optional<bool> favorite,
                                                             std::function<void(ChatSummary&)> change, Expected expected);

    struct ClearOutcome {
        bool applied = false;
        std::optional<ChatSummary> summary; // as now stored
    };
    // Clears the chat up to the date (its summary emptied of the last message), or
    // without a date deletes it locally; its stored server messages up to then go,
    // pending and local ones stay.
    QCoro::Task<ClearOutcome> clearChat(QString chatId, std::optional<Date> upTo, Expected expected);

    QCoro::Task<void> setFavorite(QStringList chatIds, bool favorite);
    QCoro::Task<QSet<QString>> loadFavorites();
    QCoro::Task<QSet<QString>> loadMediaFavorites();
    // The new state, or failed when the database could not write it (nothing changed).
    QCoro::Task<MediaFavoriteToggle> toggleMediaFavorite(QString messageId);

private:
    ChatStore& m_store;
};

} // namespace qelt
