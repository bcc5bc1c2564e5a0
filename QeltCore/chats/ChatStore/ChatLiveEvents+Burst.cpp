#include "ChatStore/ChatLiveEvents.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/EncodedAhead.h"
#include "ChatStore/FreshToken.h"
#include "ChatStore/MessageSQL.h"

#include "ChatStore/SenderNameMemo.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "Database/DatabaseError.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

#include <algorithm>
#include <cstddef>
#include <array>
#include <optional>
#include <string>

#include <sqlite3.h>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// The pending row a new message answers: same local id, same sender.
std::optional<ChatMessage> pendingMatch(const ChatStore& store, Database& db, const QString& chatId,
                                        const ChatMessage& incoming, const std::optional<QString>& owner)
{
    Statement s = db.statement(MessageSQL::pendingOfChat);
    s.bind(1, chatId);
    while (s.step()) {
        const std::optional<ChatMessage> m = StoredMessageRow::decodedMessageIfValid(s.blob(0));
        if (!m)
            continue;
        ChatMessage local = store.outbox().rebasedIfOwnPending(*m, owner);
        if (local.isLocal() && local.id == *incoming.clientId && local.senderId == incoming.senderId)
            return local;
    }
    return std::nullopt;
}

// The savepoints, through the statement cache: executing the text would prepare it
// again for every event.
void savepoint(Database& db, const QString& sql) { db.statement(sql).run(); }

const QString begin = QStringLiteral("SAVEPOINT liveEvent");
const QString release = QStringLiteral("RELEASE liveEvent");
const QString rollback = QStringLiteral("ROLLBACK TO liveEvent");
const QString beginBurst = QStringLiteral("SAVEPOINT liveBurst");
const QString releaseBurst = QStringLiteral("RELEASE liveBurst");
const QString rollbackBurst = QStringLiteral("ROLLBACK TO liveBurst");
const QString beginRun = QStringLiteral("SAVEPOINT liveRun");
const QString releaseRun = QStringLiteral("RELEASE liveRun");
const QString rollbackRun = QStringLiteral("ROLLBACK TO liveRun");

// --- new messages, written together ---
//
// A run of new messages that name no pending one, each with an id of its own, reads of
// each chat only what the run's own earlier messages of that chat leave: its reads are
// taken for the whole run at once, each chat's state brought forward from message to
// message, and its writes made table by table with rows of many events per statement,
// each table's rows in the events' order, which leaves the database as the events one
// by one do.

// The rows of one multi-row statement at most; the texts of the sizes below are cached.
constexpr std::array<qsizetype, 4> chunkSizes{64, 16, 4, 1};

// `head`, then `row` repeated `rows` times (comma-separated), then `tail`: one text per
// size, built once and handed out over characters that stay put (as a literal's do), so
// that the statement cache finds it by address instead of converting it for every chunk.
template<size_t Kind>
QString multiRowSQL(qsizetype rows, QStringView head, QStringView row, QStringView tail)
{
    // Built once, by whichever database worker comes first.
    static const std::array<std::u16string, chunkSizes.size()> texts = [&] {
        std::array<std::u16string, chunkSizes.size()> built;
        for (size_t slot = 0; slot < chunkSizes.size(); ++slot) {
            std::u16string& text = built[slot];
            text.append(head.utf16(), size_t(head.size()));
            for (qsizetype i = 0; i < chunkSizes[slot]; ++i) {
                if (i)
                    text.append(u", ");
                text.append(row.utf16(), size_t(row.size()));
            }
            text.append(tail.utf16(), size_t(tail.size()));
        }
        return built;
    }();
    size_t slot = 0;
    while (chunkSizes[slot] != rows)
        ++slot;
    const std::u16string& text = texts[slot];
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Runs the statement over `count` rows in chunks, the rows in order; `bind(statement,
// first parameter, row)` binds one row and answers the next free parameter.
template<size_t Kind, typename Bind, typename Step>
void forChunks(Database& db, size_t count, QStringView head, QStringView row, QStringView tail, Bind bind, Step step)
{
    size_t done = 0;
    while (done < count) {
        size_t slot = 0;
        while (size_t(chunkSizes[slot]) > count - done)
            ++slot;
        const qsizetype rows = chunkSizes[slot];
        Statement s = db.statement(multiRowSQL<Kind>(rows, head, row, tail));
        int parameter = 1;
        for (qsizetype i = 0; i < rows; ++i)
            parameter = bind(s, parameter, done + size_t(i));
        step(s);
        done += size_t(rows);
    }
}

template<size_t Kind, typename Bind>
void writeChunks(Database& db, size_t count, QStringView head, QStringView row, QStringView tail, Bind bind)
{
    forChunks<Kind>(db, count, head, row, tail, bind, [](Statement& s) { s.run(); });
}

// A new message the run may take: what projectEvent would write without reading a
// pending row, once the reads below find no stored row of its id.
bool joinsRun(const ChatLiveEvents::LiveEvent1851& event)
{
    const SocketProjection1851& p = event.projection;
    const ChatMessage& m = p.message();
    return p.kind == SocketProjection1851::Kind::incoming && !m.clientId && m.chatId == event.chatId && !m.isLocal()
        && m.status == ChatMessage::Status::sent;
}

// The end of the run that may start at `begin`, `limit` at most: new messages, each with
// an id no earlier one of the run has.
size_t runEnd(const std::vector<ChatLiveEvents::LiveEvent1851>& events, size_t begin, size_t limit)
{
    QSet<QString> ids;
    // Room for a usual run; a run may end at its next event.
    ids.reserve(qsizetype(std::min<size_t>(limit - begin, 256)));
    size_t end = begin;
    while (end < limit && joinsRun(events[end])) {
        const qsizetype known = ids.size();
        ids.insert(events[end].projection.message().id);
        if (ids.size() == known)
            break; // an id the run has already
        ++end;
    }
    return end;
}

struct RunState {
    std::optional<double> cleared;
    std::optional<double> newest;
    bool stored = false;
    bool window = false;
    std::optional<double> ceiling;
    // The oldest server row time, when known without a read: a chat read with no server
    // row has none, and the runs' rows are added to it.
    bool oldestKnown = false;
    std::optional<double> oldest;
};

const QString messageTable = QStringLiteral("message");
const QString inboxTable = QStringLiteral("historyInbox120");
const QString windowTable = QStringLiteral("historyVisible076");

// What runStates read of each chat (all but whether a message id is stored), kept on
// the database's worker between bursts while the tables it comes from move only by the
// runs' own writes, which update it. One database per worker thread; the connection's
// id tells databases apart.
class KnownChats {
public:
    static KnownChats& of(Database& db)
    {
        thread_local KnownChats known;
        if (known.m_connection != db.id()) {
            known.forget();
            known.m_connection = db.id();
        }
        return known;
    }
    // A burst begins: what is known holds if nothing else has written since the last.
    void begin(Database& db)
    {
        if (!(m_serials && *m_serials == serials(db)))
            m_chats.clear();
        m_serials.reset();
        m_noting = true;
    }
    // Another write of the burst, which the runs do not follow: nothing is known from here.
    void stop()
    {
        forget();
    }
    // The burst's writes stand: what is known now holds until something else writes.
    void end(Database& db, bool allNoted)
    {
        if (!m_noting || !allNoted) {
            forget();
            return;
        }
        m_noting = false;
        m_serials = serials(db);
    }
    bool noting() const { return m_noting; }
    const RunState* find(const QString& chatId) const
    {
        const auto at = m_chats.constFind(chatId);
        return at == m_chats.cend() ? nullptr : &*at;
    }
    void learn(const QString& chatId, const RunState& state)
    {
        // A bound on what a long-lived worker keeps, far beyond the chats of a list.
        if (m_chats.size() >= 50000 && !m_chats.contains(chatId))
            m_chats.clear();
        m_chats.insert(chatId, state);
    }
    // A chat read or known in the run being written, to be brought up to its writes.
    RunState* written(const QString& chatId)
    {
        const auto at = m_chats.find(chatId);
        return at == m_chats.end() ? nullptr : &*at;
    }

private:
    void forget()
    {
        m_chats.clear();
        m_serials.reset();
        m_noting = false;
    }
    static std::array<std::pair<quint64, qint64>, 3> serials(Database& db)
    {
        return {db.writeSerial(messageTable), db.writeSerial(inboxTable), db.writeSerial(windowTable)};
    }

    quint64 m_connection = 0;
    std::optional<std::array<std::pair<quint64, qint64>, 3>> m_serials;
    QHash<QString, RunState> m_chats; // stored is not kept
    bool m_noting = false;
};

// What projectEvent reads of each event of the run: the chat's clear mark and inbox
// flag, its newest server row time, whether a row of the message's id is stored (only
// when `lookUpIds`), and the chat's visible window, if any, with its ceiling. (The
// oldest time only a new window needs; it is read where one is made.) A chat already
// known, or met earlier in the run (whose state the run brings forward itself), needs
// only the look for its message's id.
std::vector<RunState> runStates(Database& db, const std::vector<ChatLiveEvents::LiveEvent1851>& events, size_t begin,
                                size_t end, const std::vector<QByteArray>& chats, const std::vector<QByteArray>& ids,
                                KnownChats& known, bool lookUpIds)
{
    std::vector<RunState> states(end - begin);
    std::vector<size_t> read, looked;
    QSet<QString> met;
    met.reserve(qsizetype(end - begin));
    for (size_t row = 0; row < end - begin; ++row) {
        const QString& chatId = events[begin + row].chatId;
        if (met.contains(chatId)) {
            looked.push_back(row);
            continue;
        }
        met.insert(chatId);
        const RunState* state = known.noting() ? known.find(chatId) : nullptr;
        if (state) {
            states[row] = *state;
            looked.push_back(row);
        } else {
            read.push_back(row);
        }
    }
    const auto readRows = [&](Statement& s) {
        while (s.step()) {
            RunState& state = states.at(size_t(s.int64(0)));
            state.cleared = s.optionalReal(1);
            state.newest = s.optionalReal(2);
            state.oldestKnown = !state.newest;
            state.stored = s.int64(3) != 0;
            state.window = s.int64(4) != 0;
            state.ceiling = s.optionalReal(5);
        }
    };
    if (lookUpIds) {
        forChunks<0>(
            db, read.size(), u"WITH v(k, chatId, id) AS (VALUES ", u"(?, ?, ?)",
            u") SELECT v.k, h.cleared, "
            u"(SELECT MAX(createdAt) FROM message WHERE chatId = v.chatId AND +pending = 0), "
            u"EXISTS (SELECT 1 FROM message WHERE id = v.id), w.chatId IS NOT NULL, w.ceiling FROM v "
            u"LEFT JOIN historyInbox120 h ON h.chatId = v.chatId LEFT JOIN historyVisible076 w ON w.chatId = v.chatId",
            [&](Statement& s, int at, size_t k) {
                const size_t row = read[k];
                s.bind(at, qint64(row));
                s.bindText(at + 1, chats[row]);
                s.bindText(at + 2, ids[row]);
                return at + 3;
            },
            readRows);
    } else {
        // The same without the look for the id, which the insert makes.
        forChunks<11>(
            db, read.size(), u"WITH v(k, chatId) AS (VALUES ", u"(?, ?)",
            u") SELECT v.k, h.cleared, "
            u"(SELECT MAX(createdAt) FROM message WHERE chatId = v.chatId AND +pending = 0), "
            u"0, w.chatId IS NOT NULL, w.ceiling FROM v "
            u"LEFT JOIN historyInbox120 h ON h.chatId = v.chatId LEFT JOIN historyVisible076 w ON w.chatId = v.chatId",
            [&](Statement& s, int at, size_t k) {
                const size_t row = read[k];
                s.bind(at, qint64(row));
                s.bindText(at + 1, chats[row]);
                return at + 2;
            },
            readRows);
    }
    if (!lookUpIds)
        looked.clear();
    forChunks<8>(
        db, looked.size(), u"WITH v(k, id) AS (VALUES ", u"(?, ?)",
        u") SELECT v.k, EXISTS (SELECT 1 FROM message WHERE id = v.id) FROM v",
        [&](Statement& s, int at, size_t k) {
            const size_t row = looked[k];
            s.bind(at, qint64(row));
            s.bindText(at + 1, ids[row]);
            return at + 2;
        },
        [&](Statement& s) {
            while (s.step())
                states.at(size_t(s.int64(0))).stored = s.int64(1) != 0;
        });
    if (known.noting())
        for (const size_t row : read)
            known.learn(events[begin + row].chatId, states[row]);
    return states;
}

// A written message of the run, with what its chat held before it.
struct RunRow {
    size_t event;
    double created;
    std::optional<double> newest;
    bool oldestKnown = false;
    std::optional<double> oldest;
    // The oldest of the run's earlier messages of the chat, written after a window made
    // below this one reads the chat's oldest stored row.
    std::optional<double> low;
};

// A chat of the run as its messages so far leave it.
struct RunChat {
    RunState state;
    std::optional<double> low;
    // Whether the chat's first row went to the inbox and the gap upserts.
    bool inInbox = false;
    bool inGaps = false;
};

} // namespace

// Live messages are new nearly always: the run is written without a look for each id,
// under a savepoint of its own, and the primary key finds an id already stored (a replay
// after a reconnect). The run is then undone and written again after the look-ups, as
// is the rest of the burst, whose replays are told apart without a failed write each.
size_t ChatLiveEvents::projectNewMessages1851(Database& db, const std::vector<LiveEvent1851>& events, size_t begin,
                                              size_t end, std::vector<LiveOutcome1851>& outcomes,
                                              std::vector<size_t>& stored, bool& lookUpIds, bool burstUntouched)
{
    if (lookUpIds)
        return writeNewMessages1851(db, events, begin, end, outcomes, stored, true);
    const size_t storedBefore = stored.size();
    // A run that opens the burst is undone by going back to the burst's savepoint, which
    // nothing was written under yet: a live message is most often such a run alone.
    if (!burstUntouched)
        savepoint(db, beginRun);
    try {
        const size_t projected = writeNewMessages1851(db, events, begin, end, outcomes, stored, false);
        if (!burstUntouched)
            savepoint(db, releaseRun);
        return projected;
    } catch (const DatabaseError& error) {
        if (error.extendedCode() != SQLITE_CONSTRAINT_PRIMARYKEY)
            throw;
        if (burstUntouched) {
            savepoint(db, rollbackBurst);
        } else {
            savepoint(db, rollbackRun);
            savepoint(db, releaseRun);
        }
    }
    stored.resize(storedBefore);
    for (size_t i = begin; i < end; ++i)
        outcomes[i] = {};
    lookUpIds = true;
    return writeNewMessages1851(db, events, begin, end, outcomes, stored, true);
}

// The run [begin, end) of new messages (see runEnd) projected together; answers where
// the events projected end: before the first whose id is already stored, which the
// caller projects alone. Each written event's outcome is set here. Without `lookUpIds`
// an id found stored by the insert fails it, before anything outside the database
// takes in the run.
size_t ChatLiveEvents::writeNewMessages1851(Database& db, const std::vector<LiveEvent1851>& events, size_t begin,
                                            size_t end, std::vector<LiveOutcome1851>& outcomes,
                                            std::vector<size_t>& stored, bool lookUpIds)
{
    // Each chat id and message id is bound to several statements: converted once.
    std::vector<QByteArray> chats, ids;
    chats.reserve(end - begin);
    ids.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        chats.push_back(events[i].chatId.toUtf8());
        ids.push_back(events[i].projection.message().id.toUtf8());
    }
    KnownChats& known = KnownChats::of(db);
    const std::vector<RunState> states = runStates(db, events, begin, end, chats, ids, known, lookUpIds);
    const size_t read = end;
    for (size_t i = begin; i < read; ++i) {
        if (states[i - begin].stored) {
            end = std::min(end, i);
            stored.push_back(i);
        }
    }
    std::vector<RunRow> rows;
    std::vector<RunRow> gaps;
    std::vector<RunRow> raised; // windows reaching the newest row, taking the message in
    std::vector<RunRow> made;   // chats without a window, given one
    // A chat's later rows of the inbox and gap upserts would only repeat what its first
    // one wrote: the inbox keeps the first anchor (the window is needed from then on) and
    // the gap the first boundary (a chat's newest only grows through the run), and a
    // token is as fresh as another. Each chat is sent once, where its first row was.
    std::vector<RunRow> inboxRows;
    std::vector<RunRow> gapRows;
    rows.reserve(end - begin);
    // One UPDATE ... FROM takes one of a chat's rows only: each raised window once, from
    // the newest row its first message found to its last message.
    QHash<QString, size_t> raisedAt;
    QHash<QString, RunChat> run;
    run.reserve(qsizetype(end - begin));
    for (size_t i = begin; i < end; ++i) {
        // A chat's state is read at its first message of the run only.
        const QString& chatId = events[i].chatId;
        auto chat = run.find(chatId);
        if (chat == run.end())
            chat = run.insert(chatId, RunChat{states[i - begin], std::nullopt});
        if (m_store.accountUncertain())
            continue;
        RunState& state = chat->state;
        const double created = StoredTime::seconds1970(events[i].projection.message().createdAt);
        if (state.cleared && created <= *state.cleared)
            continue;
        const bool gap = state.newest && created > *state.newest;
        rows.push_back({i, created, state.newest, state.oldestKnown, state.oldest, chat->low});
        if (!chat->inInbox) {
            chat->inInbox = true;
            inboxRows.push_back(rows.back());
        }
        if (gap) {
            gaps.push_back(rows.back());
            if (!chat->inGaps) {
                chat->inGaps = true;
                gapRows.push_back(rows.back());
            }
            if (!state.window) {
                made.push_back(rows.back());
                state.window = true;
                state.ceiling = *state.newest;
            } else if (state.ceiling && *state.ceiling >= *state.newest) {
                if (const auto at = raisedAt.constFind(chatId); at != raisedAt.cend()) {
                    raised[*at].created = created;
                } else {
                    raisedAt.insert(chatId, raised.size());
                    raised.push_back(rows.back());
                }
                state.ceiling = created;
            }
        }
        state.newest = state.newest ? std::max(*state.newest, created) : created;
        if (state.oldestKnown)
            state.oldest = state.oldest ? std::min(*state.oldest, created) : created;
        chat->low = chat->low ? std::min(*chat->low, created) : created;
        outcomes[i].applied = true;
        outcomes[i].wrote = true;
    }
    if (rows.empty())
        return end;
    // The rows' stored forms are encoded on the helper while the statements before the
    // messages' own run here, when there are enough of them to be worth its wake.
    std::optional<EncodedAhead> forms;
    if (rows.size() >= EncodedAhead::worthFrom)
        forms.emplace(m_store.encoder(), rows.size(), [&events, &rows](size_t k) {
            return StoredMessageRow::encodedMessage(events[rows[k].event].projection.message());
        });
    SenderNameMemo& memo = SenderNameMemo::of(db);
    const auto chatOf = [&](const RunRow& row) -> const QByteArray& { return chats[row.event - begin]; };

    // The run's writes are each OR FAIL: a failing statement keeps the rows it wrote
    // before, and the run's (or the burst's) savepoint undoes them with the rest. Under
    // the default ABORT every statement of many rows opened a statement journal of its
    // own, and each page it touched that the transaction had touched already was copied
    // into it once more.
    //
    // Each chat a message shows drops its reply sources under a renewed scope, as
    // invalidateInboxWindow120 decides for a given flag.
    writeChunks<1>(db, inboxRows.size(), u"INSERT OR FAIL INTO replyScope122 VALUES ", u"(?, ?)",
                   u" ON CONFLICT(chatId) DO UPDATE SET revision = excluded.revision",
                   [&](Statement& s, int at, size_t k) {
                       s.bindText(at, chatOf(inboxRows[k]));
                       s.bindText(at + 1, FreshToken::utf8());
                       return at + 2;
                   });
    writeChunks<2>(db, inboxRows.size(), u"DELETE FROM replySource122 WHERE chatId IN (", u"?", u")",
                   [&](Statement& s, int at, size_t k) {
                       s.bindText(at, chatOf(inboxRows[k]));
                       return at + 1;
                   });
    // The inbox window of each chat needs a load and shows the chat.
    writeChunks<3>(db, inboxRows.size(),
                   u"INSERT OR FAIL INTO historyInbox120 "
                   u"(chatId, revision, anchor, needsWindow, stamp, verifiedAt, hidden) VALUES ",
                   u"(?, ?, ?, 1, NULL, NULL, 0)",
                   u" ON CONFLICT(chatId) DO UPDATE SET revision = excluded.revision, anchor = CASE WHEN needsWindow = 0 "
                   u"THEN excluded.anchor ELSE anchor END, needsWindow = 1, stamp = NULL, verifiedAt = NULL, hidden = 0",
                   [&](Statement& s, int at, size_t k) {
                       s.bindText(at, chatOf(inboxRows[k]));
                       s.bindText(at + 1, FreshToken::utf8());
                       s.bind(at + 2, inboxRows[k].newest);
                       return at + 3;
                   });
    if (!gaps.empty()) {
        // A gap opens below each message newer than its chat's stored rows, and the
        // visible window takes it in (or is made) as lowerHistoryGap and projectEvent do.
        writeChunks<4>(db, gapRows.size(), u"INSERT OR FAIL INTO historyGap (chatId, boundary, ticket) VALUES ",
                       u"(?, ?, ?)",
                       u" ON CONFLICT(chatId) DO UPDATE SET boundary = MIN(boundary, excluded.boundary), "
                       u"ticket = excluded.ticket",
                       [&](Statement& s, int at, size_t k) {
                           s.bindText(at, chatOf(gapRows[k]));
                           s.bind(at + 1, StoredTime::seconds1970(StoredTime::from1970(*gapRows[k].newest).value()));
                           s.bindText(at + 2, FreshToken::utf8());
                           return at + 3;
                       });
        // The existing windows first, so that a window made just now is not raised; the
        // read above told which windows rise and which chats have none, so that only
        // their rows are sent (each statement keeps its own condition as well).
        writeChunks<5>(db, raised.size(), u"WITH v(chatId, newest, created) AS (VALUES ", u"(?, ?, ?)",
                       u") UPDATE OR FAIL historyVisible076 SET ceiling = v.created FROM v "
                       u"WHERE historyVisible076.chatId = v.chatId AND historyVisible076.ceiling >= v.newest",
                       [&](Statement& s, int at, size_t k) {
                           s.bindText(at, chatOf(raised[k]));
                           s.bind(at + 1, *raised[k].newest);
                           s.bind(at + 2, raised[k].created);
                           return at + 3;
                       });
        // A chat without a window gets one from its oldest stored row up, read before
        // the messages are written below (or known from the last runs when each is).
        const bool floorsKnown =
            std::all_of(made.cbegin(), made.cend(), [](const RunRow& row) { return row.oldestKnown; });
        if (floorsKnown) {
            writeChunks<9>(db, made.size(),
                           u"INSERT OR FAIL INTO historyVisible076 (chatId, admission, floor, ceiling) VALUES ",
                           u"(?, ?, ?, ?)", u" ON CONFLICT(chatId) DO NOTHING", [&](Statement& s, int at, size_t k) {
                               s.bindText(at, chatOf(made[k]));
                               s.bindText(at + 1, FreshToken::utf8());
                               s.bind(at + 2, made[k].oldest);
                               s.bind(at + 3, *made[k].newest);
                               return at + 4;
                           });
        } else {
            // The floor is also below the run's earlier messages of the chat, not stored yet.
            writeChunks<6>(db, made.size(), u"WITH v(chatId, admission, ceiling, low) AS (VALUES ", u"(?, ?, ?, ?)",
                           u") INSERT OR FAIL INTO historyVisible076 (chatId, admission, floor, ceiling) "
                           u"SELECT v.chatId, v.admission, (SELECT MIN(t) FROM (SELECT MIN(createdAt) AS t "
                           u"FROM message WHERE chatId = v.chatId AND +pending = 0 UNION ALL SELECT v.low)), "
                           u"v.ceiling FROM v WHERE true ON CONFLICT(chatId) DO NOTHING",
                           [&](Statement& s, int at, size_t k) {
                               s.bindText(at, chatOf(made[k]));
                               s.bindText(at + 1, FreshToken::utf8());
                               s.bind(at + 2, *made[k].newest);
                               s.bind(at + 3, made[k].low);
                               return at + 4;
                           });
        }
    }
    // Each statement's rows are journaled for the open windows, which follow them
    // without reading the chats again.
    const auto journaledRun = [&db](Statement& s) {
        s.run();
        db.journaledStatement(MessageSQL::table);
    };
    // The names are noted once every row is in: an insert that finds an id stored
    // leaves nothing noted.
    std::vector<std::optional<std::pair<QString, QString>>> names(rows.size());
    // Only an observed window takes a journaled row's message as it is; the other chats'
    // rows go without a copy of theirs.
    const std::vector<QString> followed = m_store.inbox().followedChats();
    const auto bindRow = [&](Statement& s, int at, size_t k) {
        const SocketProjection1851& projection = events[rows[k].event].projection;
        const ChatMessage& m = projection.message();
        const QByteArray data = forms ? forms->take(k) : StoredMessageRow::encodedMessage(m);
        const QString& chatId = events[rows[k].event].chatId;
        // The journal keeps the event's own message, shared, for an observed window only.
        StoredMessageRow::journalMessageRow(
            db, m.id, chatId, rows[k].created, data,
            std::find(followed.cbegin(), followed.cend(), chatId) != followed.cend() ? projection.sharedMessage()
                                                                                    : nullptr);
        s.bindText(at, ids[rows[k].event - begin]);
        s.bindText(at + 1, chatOf(rows[k]));
        s.bind(at + 2, rows[k].created);
        s.bind(at + 3, data);
        // A row without a name names no sender; one with a name is read as the lookup
        // reads it.
        if (!m.senderName.isEmpty()) {
            std::optional<ChatMessage> stored =
                StoredMessageRow::readsBackAsIs(m) ? std::optional(m) : StoredMessageRow::decodedMessageIfValid(data);
            if (stored && !stored->senderName.isEmpty())
                names[k].emplace(std::move(stored->senderId), std::move(stored->senderName));
        }
        return at + 4;
    };
    if (lookUpIds)
        forChunks<7>(db, rows.size(), u"INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES ",
                     u"(?, ?, ?, 0, ?)", u"", bindRow, journaledRun);
    else
        forChunks<10>(db, rows.size(), u"INSERT OR FAIL INTO message (id, chatId, createdAt, pending, data) VALUES ",
                      u"(?, ?, ?, 0, ?)", u"", bindRow, journaledRun);
    for (size_t k = 0; k < rows.size(); ++k)
        memo.noteWritten(events[rows[k].event].chatId, rows[k].created, std::move(names[k]));
    if (ChatMessageRows::windowSavesWaiting(db)) {
        for (const RunRow& row : rows)
            ChatMessageRows::noteLiveWrite(db, events[row.event].chatId, events[row.event].projection.message().id);
    }
    // What the next runs read of these chats, as the writes above left it.
    if (known.noting()) {
        for (auto chat = run.cbegin(); chat != run.cend(); ++chat) {
            if (!chat->low)
                continue;
            if (RunState* state = known.written(chat.key())) {
                *state = chat->state;
                state->stored = false;
            }
        }
    }
    return end;
}

QCoro::Task<ChatLiveEvents::LiveBurst1851> ChatLiveEvents::projectBurst1851(std::vector<LiveEvent1851> events,
                                                                            QString expectedOwner,
                                                                            std::optional<CapturedAuthCommit084> commit,
                                                                            bool tellsOpenChats)
{
    auto body = [this, events = std::move(events), tellsOpenChats](
                    Database& db, const ChatStore::Expected& e) -> std::pair<LiveBurst1851, bool> {
        LiveBurst1851 burst;
        if (tellsOpenChats)
            db.markToldByWriter();
        burst.outcomes.resize(events.size());
        if (m_store.accountUncertain())
            return {std::move(burst), false};
        // No other access runs inside this one, and no event writes the account row: the
        // generation and owner read here are those every event of the burst is checked
        // against, as a single projection would check them.
        const ChatStore::StoredAccount account = ChatStore::storedAccount(db);
        const qint64 generation = account.generation.value_or(-1);
        burst.generation = generation;
        const std::optional<QString>& owner = account.owner;
        const bool accountPasses = generation >= 0 && owner && e.owner && *owner == *e.owner;
        // One event: its outcome, and whether it wrote. An event that writes nothing
        // has written nothing before it says so.
        const auto project = [&](size_t i) {
            const LiveEvent1851& event = events[i];
            if (event.answersUnder && *event.answersUnder != generation)
                return false;
            std::optional<ChatMessage> match;
            const SocketProjection1851& p = event.projection;
            if (p.kind == SocketProjection1851::Kind::incoming && p.message().clientId)
                match = pendingMatch(m_store, db, event.chatId, p.message(), owner);
            const std::pair<bool, bool> result =
                projectEvent(db, p, event.chatId, &burst.outcomes[i].changed, event.answersUnder.has_value());
            burst.outcomes[i].applied = result.first;
            burst.outcomes[i].wrote = result.second;
            if (match)
                burst.outcomes[i].accepted = std::make_unique<ChatMessage>(std::move(*match));
            else if (event.answersUnder && p.kind == SocketProjection1851::Kind::incoming && p.message().clientId
                     && !result.second) {
                // Answered before by this very message (its echo came first): that stands.
                ChatMessage answered;
                answered.id = *p.message().clientId;
                answered.chatId = event.chatId;
                answered.senderId = p.message().senderId;
                burst.outcomes[i].applied = StoredMessageRow::acceptedCopy(db, answered).id == p.message().id;
            }
            return result.second;
        };
        bool wrote = false;
        // The sender names remembered take in the burst's new rows when only the runs
        // below wrote messages.
        SenderNameMemo& memo = SenderNameMemo::of(db);
        memo.beginBurst(db);
        KnownChats& known = KnownChats::of(db);
        known.begin(db);
        bool allNoted = true;
        // What the last run's read found ahead of where it stopped: the events whose ids
        // were stored, each projected alone, and the end of what it read. A run between
        // them reads no further than the next of them, so that a burst of messages already
        // stored (a replay after a reconnect) reads each event once, not the rest of the
        // burst again after each of them. (Alone is right for any event; a run found
        // shorter than it could be only costs a statement more.)
        std::vector<size_t> storedAhead;
        size_t nextStored = 0;
        size_t readTo = 0;
        bool lookUpIds = false;
        // Whether anything was projected under the burst's savepoint yet.
        bool touched = false;
        // The whole burst under one savepoint first: a savepoint per event costs more
        // than the statements of most events. Should an event fail, the burst goes back
        // to where it began and runs again with one savepoint per event, so that the
        // failing event rolls back alone and the others keep their writes.
        savepoint(db, beginBurst);
        try {
            size_t i = 0;
            while (i < events.size()) {
                if (m_store.accountUncertain() || !accountPasses) {
                    ++i;
                    continue;
                }
                // New messages of different chats go together (a single one as a run of
                // its own); any other event alone.
                while (nextStored < storedAhead.size() && storedAhead[nextStored] < i)
                    ++nextStored; // projected alone or skipped already
                const bool foundStored = nextStored < storedAhead.size() && storedAhead[nextStored] == i;
                if (foundStored)
                    ++nextStored;
                const size_t limit = i >= readTo ? events.size()
                                     : nextStored < storedAhead.size() ? storedAhead[nextStored]
                                                                       : readTo;
                if (const size_t end = foundStored ? i : runEnd(events, i, limit); end > i) {
                    std::vector<size_t> found;
                    const size_t projected =
                        projectNewMessages1851(db, events, i, end, burst.outcomes, found, lookUpIds, !touched);
                    touched = true;
                    // What this read found replaces what an earlier one knew of the same events.
                    found.insert(found.end(), storedAhead.begin() + std::ptrdiff_t(nextStored), storedAhead.end());
                    storedAhead = std::move(found);
                    nextStored = 0;
                    readTo = std::max(readTo, end);
                    for (size_t k = i; k < projected; ++k)
                        wrote = wrote || burst.outcomes[k].applied;
                    if (projected > i) {
                        i = projected;
                        continue;
                    }
                }
                allNoted = false;
                known.stop();
                touched = true;
                wrote = project(i) || wrote;
                ++i;
            }
            savepoint(db, releaseBurst);
            memo.endBurst(db, allNoted);
            known.end(db, allNoted);
            return {std::move(burst), wrote};
        } catch (const std::exception&) {
            memo.endBurst(db, false);
            known.end(db, false);
            savepoint(db, rollbackBurst);
            savepoint(db, releaseBurst);
            wrote = false;
            burst.outcomes.clear();
            burst.outcomes.resize(events.size());
        }
        for (size_t i = 0; i < events.size(); ++i) {
            if (m_store.accountUncertain() || !accountPasses)
                continue;
            savepoint(db, begin);
            try {
                if (project(i)) {
                    savepoint(db, release);
                    wrote = true;
                } else {
                    savepoint(db, rollback);
                    savepoint(db, release);
                }
            } catch (const std::exception& error) {
                qCDebug(lcChatStore) << "a live event was not stored:" << error.what();
                savepoint(db, rollback);
                savepoint(db, release);
                burst.outcomes[i] = {};
            }
        }
        return {std::move(burst), wrote};
    };
    ChatStore::Expected expected(-1, std::move(expectedOwner), std::move(commit));
    auto writing = m_store.guardedWrite<LiveBurst1851>(std::move(expected), std::move(body));
    ChatStore::Guarded<LiveBurst1851> result = co_await std::move(writing);
    co_return std::move(result.value);
}

} // namespace qelt
