#pragma once
// What the chat list's sender-name lookups have read of each chat's newest message rows,
// kept on the database's worker for its connection. It holds while nothing else writes
// the message table: a write the memo was not told of (or a rollback) moves the table's
// write serial, and the memo is then read afresh. The live projection's new rows, newer
// than every row of their chat, are added as they are written, so that the list load
// after a burst of them reads no rows again.

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class Database;

class SenderNameMemo {
public:
    // This worker's memo of the connection (one database per worker).
    static SenderNameMemo& of(Database& db);

    // Whether what the memo holds is the table as it stands.
    bool current(Database& db);
    // Makes the memo current, forgetting what it held unless it was so already.
    void renew(Database& db);

    // The name the newest `scan` rows of the chat give the sender: a name, none (no row
    // of them names the sender), or not known (the outer none) when the memo has not
    // read that far.
    std::optional<std::optional<QString>> lookup(const QString& chatId, const QString& senderId, int scan) const;

    // A scan of the chat's rows, newest first, as the lookup reads them.
    class Scan {
    public:
        // A row, its time and stored form; a row whose name is wanted has been decoded.
        void row(double createdAt, const std::optional<std::pair<QString, QString>>& senderAndName);
        // The scan stopped after `rows` rows without reaching the chat's oldest.
        void stopped() { m_whole = false; }

    private:
        friend class SenderNameMemo;
        std::optional<double> m_newest;
        qsizetype m_rows = 0;
        bool m_whole = true;
        std::vector<std::pair<qsizetype, std::pair<QString, QString>>> m_named;
    };
    void learn(const QString& chatId, Scan scan);

    // --- the live projection's writes, inside its burst ---

    // The burst begins: its new rows are noted from here on when the memo is current.
    void beginBurst(Database& db);
    // A new row of the chat was written (given the sender and name of its stored form
    // when that carries one).
    void noteWritten(const QString& chatId, double createdAt, std::optional<std::pair<QString, QString>> named);
    // The burst's writes stand and were all noted: the memo takes them in and is
    // current again. Otherwise it is forgotten.
    void endBurst(Database& db, bool allNoted);

private:
    struct Chat {
        std::optional<double> newest; // the newest row's time; none: no rows
        qsizetype depth = 0;          // the newest rows read
        bool whole = false;           // they are all the chat's rows
        // The rows of them that name a sender: position from the newest, sender, name.
        std::vector<std::pair<qsizetype, std::pair<QString, QString>>> named;
    };
    struct Written {
        QString chatId;
        double createdAt;
        std::optional<std::pair<QString, QString>> named;
    };
    void forget();
    void add(const Written& row);

    quint64 m_connection = 0;
    std::optional<std::pair<quint64, qint64>> m_serial;
    QHash<QString, Chat> m_chats;
    bool m_noting = false;
    std::vector<Written> m_written;
};

} // namespace qelt
