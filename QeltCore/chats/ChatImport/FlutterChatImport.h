#pragma once
// The one-time takeover of the previous application generation's cached chats:
// its chat list (only into a database that has no chats yet), every cached
// message file, and the files of its unsent local messages, which move into the
// database's own outbox. A marker keeps it from running again. The previous
// generation's files are never changed or deleted.

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class ChatStore;
class UserDefaults;

class FlutterChatImport {
public:
    static inline const QString marker = QStringLiteral("native_migrated_chats_v1");
    static inline const QString cacheFolderName = QStringLiteral("chat_cache");
    static inline const QString outboxFolderName = QStringLiteral("chat_outbox");
    static inline const QString chatListFileName = QStringLiteral("chats.json");

    struct Result {
        qint64 chats = 0;     // chats saved from the chat list file
        qint64 messages = 0;  // messages saved, over all message files
        qint64 pending = 0;   // local messages not yet sent
        qint64 lostFiles = 0; // files of those that could not be found or re-homed
        bool operator==(const Result&) const = default;
    };

    // Stores the three; the store and the defaults must outlive every run.
    FlutterChatImport(QString supportDir, ChatStore& store, UserDefaults& defaults)
        : supportDir(std::move(supportDir))
        , store(store)
        , defaults(defaults)
    {
    }

    // None when the marker is already set (nothing is read or written); otherwise
    // imports and answers the counts. Files are read on the import's own worker and
    // everything reaches the database in one write: when that write fails, nothing
    // was imported, the copies made for the outbox are dropped again and the marker
    // stays unset, so the next run starts afresh. Never throws.
    QCoro::Task<std::optional<Result>> runIfNeeded();

    QString supportDir;
    ChatStore& store;
    UserDefaults& defaults;
};

} // namespace qelt
