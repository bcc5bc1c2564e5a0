#pragma once
// The plain reads and writes of stored message rows outside the live events: a chat's
// newest rows, a page of its history saved over its stored rows and trimmed to the kept
// ones, one message stored under its chat, one message deleted everywhere, and a chat's
// server messages cleared up to a date. Its rows live in the chat store's database,
// whose account checks and worker it uses.

#include "ChatStore/ChatStore.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

class ChatMessageRows {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatMessageRows(ChatStore& store) : m_store(store) {}
    ChatMessageRows(const ChatMessageRows&) = delete;
    ChatMessageRows& operator=(const ChatMessageRows&) = delete;

    using Expected = ChatStore::Expected;

    // The chat's newest rows (pending included), oldest first; rows that do not decode
    // are left out, own pending messages have their outbox addresses rebased. Empty
    // on a database error.
    QCoro::Task<std::vector<ChatMessage>> loadMessages(QString chatId, int limit);
    // The same inside the caller's access on the worker; errors pass to it.
    std::vector<ChatMessage> messagesWindow(Database& db, const QString& chatId, int limit) const;
    // The same, with the stored owner the caller's access has already read.
    std::vector<ChatMessage> messagesWindow(Database& db, const QString& chatId, int limit,
                                            const std::optional<QString>& owner) const;

    // One write: deletes the removed ids of this chat, the chat's stored server rows
    // the page replaces (unless a history gap is open), writes the page under chatId
    // and trims the chat to ChatStore::keepPerChat rows. With an expected generation
    // that is not the stored one nothing is written. Failures roll everything back and
    // are logged.
    // A save of a window handed in earlier passes the mark it was given then: what live
    // events wrote of the chat since is newer than its copies and stays as stored.
    QCoro::Task<void> saveMessages(QString chatId, std::vector<ChatMessage> messages, QStringList removed,
                                   bool replace, std::optional<qint64> expectedGeneration,
                                   std::optional<quint64> mark = std::nullopt);
    // The same inside the caller's transaction on the worker; errors pass to it.
    static void writeMessages(Database& db, const QString& chatId, const std::vector<ChatMessage>& messages,
                              const QStringList& removed, bool replace, std::optional<qint64> expectedGeneration,
                              std::optional<quint64> mark = std::nullopt);

    // --- window saves waiting to be written (inside an access on the worker) ---
    // A save of the chat's window is handed in: from here on the live writes of the chat
    // are noted for it, until its write takes them (or it is forgotten). Its mark.
    static quint64 markWindowSave(Database& db, const QString& chatId);
    // A live event wrote the message (stored, changed or deleted it).
    static void noteLiveWrite(Database& db, const QString& chatId, const QString& id);
    // Whether any save waits: a live write with none to tell notes nothing.
    static bool windowSavesWaiting(Database& db);
    // The save will not be written.
    QCoro::Task<void> forgetWindowSave(quint64 mark);
    // Stores one message under its own chat; an answered local message as its server copy.
    QCoro::Task<void> upsert(ChatMessage message);
    // Deletes the message from every chat and marks its reply sources deleted.
    QCoro::Task<void> deleteMessage(QString messageId);
    // Deletes the chat's stored server messages (up to and including the date);
    // pending and local rows stay. The chat's inbox window and reply sources go stale.
    QCoro::Task<void> deleteMessages(QString chatId);
    QCoro::Task<void> deleteMessages(QString chatId, Date upTo);
    // The same clear under the account guard (relaxed owner check); true when applied.
    QCoro::Task<bool> deleteMessages(QString chatId, Date upTo, Expected expected);
    // The clear's delete of the rows inside the caller's transaction, the inbox window
    // left to the caller; errors pass to it.
    static void deleteUpTo(Database& db, const QString& chatId, Date upTo);

private:
    ChatStore& m_store;
};

} // namespace qelt
