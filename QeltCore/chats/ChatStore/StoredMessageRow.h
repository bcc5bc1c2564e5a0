#pragma once
// A message's row in the chat database as every part writes and reads it: its stored
// form, the reply details a new copy keeps from the one it overwrites (or from the
// local copy or accepted answer it stands for), and the row's write journaled beside
// its transaction. For accesses already on the chat store's worker; errors pass to the
// caller.

#include "Chats/ChatMessage.h"
#include "Database/Database.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace qelt::StoredMessageRow {

QByteArray encodedMessage(const ChatMessage& message);
// Throws JSONParseError or DecodingError.
ChatMessage decodedMessage(const QByteArray& data);
std::optional<ChatMessage> decodedMessageIfValid(const QByteArray& data);

// The message with the reply details of an earlier stored copy (by id, else the local
// copy or accepted answer named by localId or its clientId).
ChatMessage keepingStoredReply(Database& db, const ChatMessage& message, const std::optional<QString>& localId);
// The same, given the stored copy by id and chat already read (null: there is none).
ChatMessage keepingStoredReply(Database& db, const ChatMessage& message, const std::optional<QString>& localId,
                               const QByteArray* copy);
// The server copy that answered a local message, at its freshest; else the message.
ChatMessage acceptedCopy(Database& db, const ChatMessage& message);

// Whether a look at the message's fields shows that its stored form decodes to exactly
// it; false when that is not sure (a text the encoder cannot write as it is, a date it
// rounds, or members it writes through the value model), and only a decode tells.
bool readsBackAsIs(const ChatMessage& message);

// Writes the message's row with the given chat id, and journals it for the open windows
// (WrittenMessageRow).
void writeMessageRow(Database& db, const ChatMessage& message, const QString& chatId);
// A message row as a write left it, journaled beside the write so that an open chat's
// window follows it without reading the chat again.
struct WrittenMessageRow final : JournaledRow {
    WrittenMessageRow(QString id, QString chatId, double createdAt, QByteArray stored,
                      std::shared_ptr<const ChatMessage> message)
        : id(std::move(id)), chatId(std::move(chatId)), createdAt(createdAt), stored(std::move(stored)),
          message(std::move(message)) {}
    QString id;
    QString chatId;
    double createdAt = 0; // as stored: seconds since 1970
    QByteArray stored;
    // The message stored was encoded from, when the writer had it in hand; it stands for
    // stored only where it readsBackAsIs, and stored is decoded otherwise.
    std::shared_ptr<const ChatMessage> message;
};
void journalMessageRow(Database& db, QString id, QString chatId, double createdAt, QByteArray stored,
                       std::shared_ptr<const ChatMessage> message = nullptr);
// A message row a delete took away (when it was there), journaled beside the delete.
struct RemovedMessageRow final : JournaledRow {
    RemovedMessageRow(QString id, QString chatId) : id(std::move(id)), chatId(std::move(chatId)) {}
    QString id;
    QString chatId;
};
// Says that the delete just run took at most the row of the id, of that chat, from the
// message table: journaled, so that an open window follows it without a read.
void journalRemovedRow(Database& db, QString id, QString chatId);

} // namespace qelt::StoredMessageRow
