/*
 * Keeps two records per chat, the history gap and the visible window, and saves fetched pages of
 * messages against them. An open chat first claims the window with beginVisibleWindow076, fetches,
 * then hands the ticket back to saveLatestPage076; older pages go through savePage076 until
 * closeHistoryGap076 removes the gap. Each of these writes is a body run through the store's
 * guardedWrite: it repeats its checks on the database it is given, then returns its answer
 * together with a flag that says whether the write applies. The token reads feed the comparisons,
 * and lowerHistoryGap is the one place that stores a gap. The plain reads at the end log a failure
 * and answer none.
 */
#include "ChatStore/ChatHistoryWindow076.h"

#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/FreshToken.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

const QString gapBoundarySQL = QStringLiteral("SELECT boundary FROM historyGap WHERE chatId = ?");
const QString gapTicketSQL = QStringLiteral("SELECT ticket FROM historyGap WHERE chatId = ?");
const QString admissionSQL = QStringLiteral("SELECT admission FROM historyVisible076 WHERE chatId = ?");
// With a boundary of 500 stored, a given 300 leaves 300 and a given 800 leaves 500. The first gap
// of a chat is inserted as given.
const QString lowerGapSQL = QStringLiteral("INSERT INTO historyGap (chatId, boundary, ticket) VALUES (?, ?, ?) ON CONFLICT(chatId) "
                                           "DO UPDATE SET boundary = MIN(boundary, excluded.boundary), ticket = excluded.ticket");
// A conflicting stored row is replaced whole, so nothing of its old data survives. That is why
// saveLatestPage076 filters the page before it writes.
const QString insertRowSQL =
    QStringLiteral("INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, ?, ?)");

// The three columns are NOT NULL, so an absent answer means an absent row.
std::optional<double> gapBoundary(Database& db, const QString& chatId)
{
    return db.scalarReal(gapBoundarySQL, chatId);
}

std::optional<QString> gapTicket(Database& db, const QString& chatId)
{
    return db.scalarText(gapTicketSQL, chatId);
}

std::optional<QString> visibleAdmission(Database& db, const QString& chatId)
{
    return db.scalarText(admissionSQL, chatId);
}

// Writes the messages as they come, with no comparison against what is stored; a caller that may
// hold older copies has to drop them first.
void writePageRows(Database& db, const std::vector<ChatMessage>& messages)
{
    for (const ChatMessage& m : messages)
        db.execute(insertRowSQL, m.id, m.chatId, StoredTime::seconds1970(m.createdAt), m.isPending(),
                   StoredMessageRow::encodedMessage(m));
}

// A stored admission asks for the same one; none stored asks for none.
bool admissionMatches(Database& db, const QString& chatId, const std::optional<QString>& given)
{
    return visibleAdmission(db, chatId) == given;
}

// Removes the chat's stored server rows that the newest page no longer holds, but only
// those captured before the fetch and unchanged since: a row that arrived or changed
// in between is newer than what the server answered and stays.
void sweepStaleRows(Database& db, const QString& chatId, const HistoryLatestTicket076& ticket,
                    const LatestPage076& page)
{
    // Two sources protect a row from the sweep: the ids the caller names and the ids of the page
    // itself.
    QSet<QString> keep = page.keepIds;
    for (const ChatMessage& m : page.messages)
        keep.insert(m.id);
    // A given scan start wins. Without one, a page of 40 messages sweeps from its first, oldest
    // message on, while a page of 39 leaves the start unset and sweeps the whole history. An empty
    // page falls in the second case, so front() is not reached on an empty list.
    std::optional<Date> from = page.scanFrom;
    if (!from && int(page.messages.size()) >= ChatHistoryWindow076::fullHistoryPage)
        from = page.messages.front().createdAt;
    // The rows are collected first and deleted after the statement's scope has ended, so that no
    // delete changes the table under a running read.
    std::vector<std::pair<QString, QByteArray>> stale;
    {
        Statement s = db.statement(from ? MessageSQL::sweepFrom : MessageSQL::sweepAll);
        s.bind(1, chatId);
        if (from)
            s.bind(2, StoredTime::seconds1970(*from));
        while (s.step()) {
            const QString id = s.text(0);
            if (keep.contains(id))
                continue;
            // An id without a digest was not there at the capture. A ticket taken while a gap
            // stood has no digests in this map, so nothing is swept with it.
            const auto captured = ticket.capturedRows.constFind(id);
            if (captured == ticket.capturedRows.cend())
                continue;
            QByteArray data = s.blob(1);
            // The digests are compared, but the raw bytes are what is kept, because the delete
            // below is bound to them.
            if (ChatHistoryWindow076::rowDigest076(data) == captured.value())
                stale.emplace_back(id, std::move(data));
        }
    }
    for (const auto& [id, data] : stale) {
        ChatReplySourceRows122::tombstoneReplySource122(db, chatId, id);
        db.execute(MessageSQL::unchangedServerRow, chatId, id, data);
    }
}

} // namespace

// Two blobs that differ only in key order or white space count as the same row: {"b":1,"a":2} and
// {"a":2, "b":1} give one digest. A hash of the raw bytes would report a change where the message
// stayed the same.
QByteArray ChatHistoryWindow076::rowDigest076(const QByteArray& data)
{
    // The value model holds object members sorted by key and encodes compactly, so
    // one parse and encode gives the canonical form.
    return QCryptographicHash::hash(JSONValue::fromData(data).encoded(), QCryptographicHash::Sha256);
}

// Decides message by message. With no stored server row the message stays in the page; with a
// stored row that the capture lacks, or whose digest differs, it is dropped; with an unchanged row
// it stays and may overwrite. The order of the page is kept, which callers rely on for its first
// and last times.
std::vector<ChatMessage> ChatHistoryWindow076::withoutRowsWrittenSince(Database& db, const QString& chatId,
                                                                       const QHash<QString, QByteArray>& capturedRows,
                                                                       std::vector<ChatMessage> page)
{
    // The unary plus keeps SQLite from using an index for the pending term, so the chat and id
    // terms drive the lookup.
    Statement s = db.statement(QStringLiteral("SELECT data FROM message WHERE chatId = ? AND id = ? AND +pending = 0"));
    std::erase_if(page, [&](const ChatMessage& m) {
        // One statement serves the whole page, and SQLite refuses new bindings on a statement that
        // has been stepped and not reset.
        s.reset();
        s.bind(1, chatId);
        s.bind(2, m.id);
        if (!s.step())
            return false;
        const auto captured = capturedRows.constFind(m.id);
        return captured == capturedRows.cend() || rowDigest076(s.blob(0)) != captured.value();
    });
    return page;
}

// Creates the gap when the chat has none. The new ticket makes page saves that hold the earlier
// gap state fail their comparison, even when the boundary itself did not move.
void ChatHistoryWindow076::lowerHistoryGap(Database& db, const QString& chatId, Date boundary)
{
    // A stored boundary below this one stays; the ticket is renewed either way.
    db.execute(lowerGapSQL, chatId, StoredTime::seconds1970(boundary), FreshToken::text());
}

QCoro::Task<std::optional<HistoryLatestTicket076>>
ChatHistoryWindow076::beginVisibleWindow076(QString chatId, qint64 expectedGeneration,
                                            std::optional<CapturedAuthCommit084> commit, Hook prelude, Hook preCommit)
{
    auto body = [this, chatId = std::move(chatId)](Database& db,
                                                   const Expected& e) -> std::pair<std::optional<HistoryLatestTicket076>, bool> {
        if (m_store.accountUncertain() || !ChatStore::generationMatches(db, e.generation))
            return {std::nullopt, false};
        HistoryLatestTicket076 ticket;
        ticket.admission = FreshToken::text();
        ticket.gap = gapTicket(db, chatId);
        ticket.generation = e.generation;
        // On an existing row only the admission changes: the floor and ceiling of the previous
        // claim stand until a newest page is saved.
        db.execute(QStringLiteral("INSERT INTO historyVisible076 (chatId, admission) VALUES (?, ?) "
                                  "ON CONFLICT(chatId) DO UPDATE SET admission = excluded.admission"),
                   chatId, ticket.admission);
        {
            // The digests are read in the same write that stores the admission, so no other write
            // can fall between the claim and the capture.
            QHash<QString, QByteArray>& into = ticket.gap ? ticket.gapCapture : ticket.capturedRows;
            Statement s = db.statement(MessageSQL::captured);
            s.bind(1, chatId);
            while (s.step())
                into.insert(s.text(0), rowDigest076(s.blob(1)));
        }
        return {std::move(ticket), true};
    };
    Expected expected(expectedGeneration, std::nullopt, std::move(commit), std::move(prelude), std::move(preCommit));
    auto writing = m_store.guardedWrite<std::optional<HistoryLatestTicket076>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<HistoryLatestTicket076>> result = co_await std::move(writing);
    co_return result.applied ? std::move(result.value) : std::nullopt;
}

QCoro::Task<bool> ChatHistoryWindow076::saveLatestPage076(QString chatId, HistoryLatestTicket076 ticket,
                                                          LatestPage076 page, std::optional<CapturedAuthCommit084> commit,
                                                          Hook prelude, Hook preCommit)
{
    // Copied out first, because the ticket is moved into the body below and the expected values
    // are built after that.
    const qint64 generation = ticket.generation;
    auto body = [this, chatId = std::move(chatId), ticket = std::move(ticket),
                 page = std::move(page)](Database& db, const Expected& e) -> std::pair<bool, bool> {
        if (m_store.accountUncertain() || !ChatStore::generationMatches(db, e.generation))
            return {false, false};
        // A chat without a window row is refused too: a ticket exists only after a claim, so a
        // missing row cannot belong to it.
        const std::optional<QString> admission = visibleAdmission(db, chatId);
        if (!admission || *admission != ticket.admission)
            return {false, false};
        // Compares the optionals, so none at the capture and none now passes, while a gap opened,
        // renewed or removed in between refuses the page.
        if (gapTicket(db, chatId) != ticket.gap)
            return {false, false};
        // The sweep runs before the page is written and spares the page's own ids, so the two
        // steps do not touch the same row.
        if (!page.keepWindow && !page.openGap)
            sweepStaleRows(db, chatId, ticket, page);
        // Lowering the gap renews its ticket, so the ticket this save was given is spent
        // afterwards; the next older page needs the one historyBoundaryTicket076 reads. An opened
        // gap without a date stores nothing here.
        if (page.openGap && page.boundaryDate)
            lowerHistoryGap(db, chatId, *page.boundaryDate);
        // A row written since the capture keeps its stored copy.
        writePageRows(db, withoutRowsWrittenSince(db, chatId, ticket.rowsAtCapture(), page.messages));
        // An empty page leaves floor and ceiling as they were, since it has no first or last
        // message to take them from. With a page from 500 to 900 and a live message stored at 950,
        // the window becomes 500 to 950. The maximum is read after the page rows are written, and
        // no stored server row counts as 0, which leaves the page's own last time.
        if (!page.keepWindow && !page.messages.empty()) {
            // A live message stored since the capture is newer than the page and stays:
            // the window reaches up to it, or it would stand above the ceiling for good.
            const double ceiling = std::max(
                StoredTime::seconds1970(page.messages.back().createdAt),
                db.scalarReal(QStringLiteral("SELECT MAX(createdAt) FROM message WHERE chatId = ? AND +pending = 0"),
                              chatId)
                    .value_or(0));
            db.execute(QStringLiteral("UPDATE historyVisible076 SET floor = ?, ceiling = ? WHERE chatId = ?"),
                       StoredTime::seconds1970(page.messages.front().createdAt), ceiling, chatId);
        }
        return {true, true};
    };
    Expected expected(generation, std::nullopt, std::move(commit), std::move(prelude), std::move(preCommit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

// Neither the boundary nor the ticket of the gap changes here, so a caller can save one older page
// after another under the same ticket until the gap is closed. The messages must come oldest
// first, because the floor is taken from the first.
QCoro::Task<bool> ChatHistoryWindow076::savePage076(std::vector<ChatMessage> messages, QString chatId,
                                                    std::optional<QString> admission, QString ticket,
                                                    qint64 expectedGeneration,
                                                    std::optional<CapturedAuthCommit084> commit, Hook prelude,
                                                    Hook preCommit)
{
    auto body = [this, messages = std::move(messages), chatId = std::move(chatId), admission = std::move(admission),
                 ticket = std::move(ticket)](Database& db, const Expected& e) -> std::pair<bool, bool> {
        if (m_store.accountUncertain() || !ChatStore::generationMatches(db, e.generation)
            || !admissionMatches(db, chatId, admission))
            return {false, false};
        // Here a gap has to exist: the ticket is a plain string, so none stored refuses.
        const std::optional<QString> stored = gapTicket(db, chatId);
        if (!stored || *stored != ticket)
            return {false, false};
        writePageRows(db, messages);
        // A floor of 500 and a page starting at 300 give 300; a page starting at 600 leaves 500. A
        // floor not yet set stays unset, as SQLite's MIN of a NULL is NULL. The ceiling is not
        // touched.
        if (!messages.empty())
            db.execute(QStringLiteral("UPDATE historyVisible076 SET floor = MIN(floor, ?) WHERE chatId = ?"),
                       StoredTime::seconds1970(messages.front().createdAt), chatId);
        return {true, true};
    };
    Expected expected(expectedGeneration, std::nullopt, std::move(commit), std::move(prelude), std::move(preCommit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

QCoro::Task<bool> ChatHistoryWindow076::closeHistoryGap076(QString chatId, QString ticket,
                                                           std::optional<QString> admission,
                                                           std::optional<qint64> generation,
                                                           std::optional<CapturedAuthCommit084> commit, Hook prelude,
                                                           Hook preCommit)
{
    auto body = [this, chatId = std::move(chatId), ticket = std::move(ticket), admission = std::move(admission),
                 generation](Database& db, const Expected&) -> std::pair<bool, bool> {
        // Without a generation these checks are skipped, the admission is ignored, and the ticket
        // in the DELETE alone decides.
        if (generation) {
            if (m_store.accountUncertain() || !ChatStore::generationMatches(db, *generation)
                || !admissionMatches(db, chatId, admission))
                return {false, false};
            const std::optional<QString> stored = gapTicket(db, chatId);
            if (!stored || *stored != ticket)
                return {false, false};
        }
        // The ticket is part of the condition, so a gap renewed meanwhile survives. The count of
        // changed rows then tells whether this call closed it: no match gives 0, and the answer is
        // false with nothing applied.
        db.execute(QStringLiteral("DELETE FROM historyGap WHERE chatId = ? AND ticket = ?"), chatId, ticket);
        const bool closed = db.changes() == 1;
        return {closed, closed};
    };
    // When no generation is given, -1 fills the field; the body does not read it and tests its own
    // captured optional instead.
    Expected expected(generation.value_or(-1), std::nullopt, std::move(commit), std::move(prelude), std::move(preCommit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

QCoro::Task<bool> ChatHistoryWindow076::completeHistoryBoundary076(QString chatId, QString ticket,
                                                                   std::optional<QString> admission,
                                                                   std::optional<qint64> generation)
{
    return closeHistoryGap076(std::move(chatId), std::move(ticket), std::move(admission), generation);
}

QCoro::Task<bool> ChatHistoryWindow076::savePushTargetPage076(std::vector<ChatMessage> messages, QString chatId,
                                                              std::optional<Date> boundaryDate,
                                                              qint64 expectedGeneration,
                                                              std::optional<QString> expectedOwner,
                                                              std::optional<CapturedAuthCommit084> commit, Hook prelude,
                                                              Hook preCommit)
{
    // The whole page is checked before the write is queued: one message of another chat, a local
    // one or one not yet sent refuses all of it. An empty page passes and can still lower the
    // boundary.
    for (const ChatMessage& m : messages) {
        if (m.chatId != chatId || m.isLocal() || m.status != ChatMessage::Status::sent)
            co_return false;
    }
    auto body = [this, messages = std::move(messages), chatId = std::move(chatId),
                 boundaryDate](Database& db, const Expected& e) -> std::pair<bool, bool> {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return {false, false};
        // Runs in the same write as the messages, so the page and the lowered boundary are stored
        // together or not at all.
        if (boundaryDate)
            lowerHistoryGap(db, chatId, *boundaryDate);
        // The same write as every other verified server message: a clientId removes
        // only the local message it names, never a server row of that id.
        ChatPendingRows::storeServerMessages(db, messages);
        return {true, true};
    };
    Expected expected(expectedGeneration, std::move(expectedOwner), std::move(commit), std::move(prelude),
                                 std::move(preCommit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

QCoro::Task<std::optional<Date>> ChatHistoryWindow076::historyBoundary(QString chatId)
{
    // The exception is caught inside the read, so a failure reaches the awaiting caller as none
    // and cannot be told from a chat without a gap.
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<Date> {
        try {
            if (const std::optional<double> seconds = gapBoundary(db, chatId))
                return StoredTime::from1970(*seconds);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading the history boundary failed:" << e.what();
        }
        return std::nullopt;
    });
}

QCoro::Task<std::optional<QString>> ChatHistoryWindow076::historyBoundaryTicket076(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<QString> {
        try {
            return gapTicket(db, chatId);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading the history boundary ticket failed:" << e.what();
            return std::nullopt;
        }
    });
}

// The answer can be passed on as it is to savePage076 or closeHistoryGap076, where none matches a
// chat that has no window row.
QCoro::Task<std::optional<QString>> ChatHistoryWindow076::visibleAdmission076(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<QString> {
        try {
            return db.scalarText(admissionSQL, chatId);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading the visible-window admission failed:" << e.what();
            return std::nullopt;
        }
    });
}

// Goes straight to the write queue and does not catch errors. Either branch invalidates a ticket
// captured while a gap stood: a date renews the stored one, and no date removes it, so a newest
// page fetched under the old ticket is refused.
QCoro::Task<void> ChatHistoryWindow076::setHistoryBoundary(QString chatId, std::optional<Date> boundary)
{
    return m_store.queue().write([chatId = std::move(chatId), boundary](Database& db) {
        if (boundary)
            lowerHistoryGap(db, chatId, *boundary);
        else
            db.execute(QStringLiteral("DELETE FROM historyGap WHERE chatId = ?"), chatId);
    });
}

} // namespace qelt
