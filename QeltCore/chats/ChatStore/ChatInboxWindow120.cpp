#include "ChatStore/ChatInboxWindow120.h"

#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/FreshToken.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

using Ticket = Inbox120Ticket;
using Window = CachedWindow120;

std::optional<Date> dateOf(const std::optional<double>& seconds)
{
    return seconds ? StoredTime::from1970(*seconds) : std::nullopt;
}

std::optional<QString> gapTicketOf(Database& db, const QString& chatId)
{
    return db.scalarText(QStringLiteral("SELECT ticket FROM historyGap WHERE chatId = ?"), chatId);
}

void captureServerRows(Database& db, const QString& chatId, QHash<QString, QByteArray>& into)
{
    Statement s = db.statement(MessageSQL::captured);
    s.bind(1, chatId);
    while (s.step())
        into.insert(s.text(0), ChatHistoryWindow076::rowDigest076(s.blob(1)));
}

// The stored server rows the newest page replaces: all of them for a short page, else
// those from its first message on. Only rows captured with the ticket and unchanged
// since go; a row that a plain save wrote meanwhile is newer than what was fetched.
void removeReplacedRows(Database& db, const QString& chatId, const Ticket& ticket,
                        const std::vector<ChatMessage>& page)
{
    const bool all = int(page.size()) < ChatInboxWindow120::inboxPageSize;
    std::vector<std::pair<QString, QByteArray>> replaced;
    {
        Statement s = db.statement(all ? MessageSQL::sweepAll : MessageSQL::sweepFrom);
        s.bind(1, chatId);
        if (!all)
            s.bind(2, StoredTime::seconds1970(page.front().createdAt));
        while (s.step()) {
            const auto captured = ticket.capturedRows.constFind(s.text(0));
            if (captured == ticket.capturedRows.cend())
                continue;
            QByteArray data = s.blob(1);
            if (ChatHistoryWindow076::rowDigest076(data) == captured.value())
                replaced.emplace_back(s.text(0), std::move(data));
        }
    }
    for (const auto& [id, data] : replaced)
        db.execute(MessageSQL::unchangedServerRow, chatId, id, data);
}

} // namespace

bool ChatInboxWindow120::isInboxTicketCurrent120(Database& db, const QString& chatId, const Inbox120Ticket& ticket)
{
    if (ChatStore::storedGeneration(db) != ticket.generation)
        return false;
    if (db.scalarText(QStringLiteral("SELECT admission FROM historyVisible076 WHERE chatId = ?"), chatId)
        != ticket.admission)
        return false;
    if (gapTicketOf(db, chatId) != ticket.gap)
        return false;
    if (db.scalarText(QStringLiteral("SELECT revision FROM historyInbox120 WHERE chatId = ? AND hidden = 0"), chatId)
        != ticket.revision)
        return false;
    const std::optional<QString> owner = ChatStore::storedOwner(db);
    return owner && *owner == ticket.owner;
}

std::optional<QString> ChatInboxWindow120::inboxRevision120(Database& db, const QString& chatId)
{
    return db.scalarText(QStringLiteral("SELECT revision FROM historyInbox120 WHERE chatId = ?"), chatId);
}

QCoro::Task<std::optional<QString>> ChatInboxWindow120::inboxRevision120(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<QString> {
        try {
            return inboxRevision120(db, chatId);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading an inbox revision failed:" << e.what();
            return std::nullopt;
        }
    });
}

QCoro::Task<std::optional<Inbox120Ticket>>
ChatInboxWindow120::beginInboxWindow120(QString chatId, qint64 expectedGeneration, QString expectedOwner,
                                        std::optional<CapturedAuthCommit084> commit)
{
    auto body = [this, chatId = std::move(chatId)](
                    Database& db, const ChatStore::Expected& e) -> std::pair<std::optional<Ticket>, bool> {
        const std::optional<QString> owner = ChatStore::storedOwner(db);
        if (m_store.accountUncertain() || ChatStore::storedGeneration(db) != e.generation || !owner
            || *owner != e.owner)
            return {std::nullopt, false};
        ensureInboxRow120(db, chatId);
        Statement row = db.statement(QStringLiteral("SELECT hidden, needsWindow FROM historyInbox120 WHERE chatId = ?"));
        row.bind(1, chatId);
        if (!row.step() || row.int64(0) == 1)
            return {std::nullopt, false};
        const bool completed = row.int64(1) == 0;
        row.reset();
        if (completed)
            invalidateInboxWindow120(db, chatId, std::nullopt, std::nullopt);
        Ticket ticket;
        {
            Statement s = db.statement(QStringLiteral("SELECT revision, anchor FROM historyInbox120 WHERE chatId = ?"));
            s.bind(1, chatId);
            s.step();
            ticket.revision = s.text(0);
            ticket.boundary = dateOf(s.optionalReal(1));
        }
        ticket.gap = gapTicketOf(db, chatId);
        if (ticket.gap)
            ticket.boundary =
                dateOf(db.scalarReal(QStringLiteral("SELECT boundary FROM historyGap WHERE chatId = ?"), chatId));
        captureServerRows(db, chatId, ticket.gap ? ticket.gapCapture : ticket.capturedRows);
        ticket.admission = FreshToken::text();
        db.execute(QStringLiteral("INSERT INTO historyVisible076 (chatId, admission) VALUES (?, ?) "
                                  "ON CONFLICT(chatId) DO UPDATE SET admission = excluded.admission"),
                   chatId, ticket.admission);
        ticket.generation = e.generation;
        ticket.owner = *e.owner;
        return {std::move(ticket), true};
    };
    ChatStore::Expected expected(expectedGeneration, std::move(expectedOwner), std::move(commit));
    auto writing = m_store.guardedWrite<std::optional<Ticket>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<Ticket>> result = co_await std::move(writing);
    co_return result.applied ? std::move(result.value) : std::nullopt;
}

QCoro::Task<std::optional<Inbox120Ticket>>
ChatInboxWindow120::saveInboxPage120(std::vector<ChatMessage> page, QString chatId, Inbox120Ticket ticket,
                                     bool older, std::optional<CapturedAuthCommit084> commit)
{
    const qint64 generation = ticket.generation;
    auto body = [this, page = std::move(page), chatId = std::move(chatId), ticket = std::move(ticket),
                 older](Database& db, const ChatStore::Expected&) -> std::pair<std::optional<Ticket>, bool> {
        if (m_store.accountUncertain() || !isInboxTicketCurrent120(db, chatId, ticket))
            return {std::nullopt, false};
        for (const ChatMessage& m : page) {
            if (m.chatId != chatId || m.isLocal() || m.status != ChatMessage::Status::sent)
                return {std::nullopt, false};
        }
        const std::optional<double> cleared =
            db.scalarReal(QStringLiteral("SELECT cleared FROM historyInbox120 WHERE chatId = ?"), chatId);
        std::vector<ChatMessage> kept;
        for (const ChatMessage& m : page) {
            if (!cleared || StoredTime::seconds1970(m.createdAt) > *cleared)
                kept.push_back(m);
        }
        if (older) {
            ChatPendingRows::storeServerMessages(
                db, ChatHistoryWindow076::withoutRowsWrittenSince(db, chatId, ticket.rowsAtCapture(), kept));
            if (!kept.empty())
                db.execute(QStringLiteral("UPDATE historyVisible076 SET floor = MIN(floor, ?) WHERE chatId = ?"),
                           StoredTime::seconds1970(kept.front().createdAt), chatId);
            return {ticket, true};
        }
        Ticket next = ticket;
        const std::vector<ChatMessage> written =
            ChatHistoryWindow076::withoutRowsWrittenSince(db, chatId, ticket.rowsAtCapture(), kept);
        if (!ticket.gap) {
            if (ticket.boundary && !page.empty() && page.front().createdAt > *ticket.boundary) {
                // The page does not reach the stored history: what lies between is unknown.
                next.gap = FreshToken::text();
                db.execute(QStringLiteral("INSERT INTO historyGap VALUES (?, ?, ?)"), chatId,
                           StoredTime::seconds1970(*ticket.boundary), *next.gap);
            } else {
                removeReplacedRows(db, chatId, ticket, page);
            }
        }
        ChatPendingRows::storeServerMessages(db, written);
        if (kept.empty() && next.gap)
            return {std::move(next), true};
        std::optional<double> floor, ceiling;
        if (!kept.empty()) {
            floor = StoredTime::seconds1970(kept.front().createdAt);
            ceiling = StoredTime::seconds1970(kept.back().createdAt);
        }
        db.execute(QStringLiteral("UPDATE historyVisible076 SET floor = ?, ceiling = ? WHERE chatId = ?"), floor,
                   ceiling, chatId);
        return {std::move(next), true};
    };
    ChatStore::Expected expected(generation, std::nullopt, std::move(commit));
    auto writing = m_store.guardedWrite<std::optional<Ticket>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<Ticket>> result = co_await std::move(writing);
    co_return result.applied ? std::move(result.value) : std::nullopt;
}

QCoro::Task<bool> ChatInboxWindow120::completeInboxWindow120(QString chatId, Inbox120Ticket ticket, bool closed,
                                                             std::optional<QString> stamp, Date verifiedAt,
                                                             std::optional<CapturedAuthCommit084> commit)
{
    const qint64 generation = ticket.generation;
    auto body = [this, chatId = std::move(chatId), ticket = std::move(ticket), closed, stamp = std::move(stamp),
                 verifiedAt](Database& db, const ChatStore::Expected&) -> std::pair<bool, bool> {
        if (m_store.accountUncertain() || !isInboxTicketCurrent120(db, chatId, ticket))
            return {false, false};
        if (closed && ticket.gap)
            db.execute(QStringLiteral("DELETE FROM historyGap WHERE chatId = ? AND ticket = ?"), chatId, *ticket.gap);
        const bool done = closed || !ticket.gap;
        db.execute(QStringLiteral("UPDATE historyInbox120 SET needsWindow = ?, stamp = ?, verifiedAt = ?, anchor = CASE "
                                  "WHEN ? THEN NULL ELSE anchor END WHERE chatId = ? AND revision = ?"),
                   done ? 0 : 1, stamp, done ? std::optional<double>(StoredTime::seconds1970(verifiedAt)) : std::nullopt,
                   done, chatId, ticket.revision);
        return {true, true};
    };
    ChatStore::Expected expected(generation, std::nullopt, std::move(commit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

bool ChatInboxWindow120::isInboxWindowFresh120(Database& db, const QString& chatId, Date now,
                                               const std::optional<QString>& stamp, double freshness)
{
    Statement s = db.statement(
        QStringLiteral("SELECT needsWindow, hidden, verifiedAt, stamp FROM historyInbox120 WHERE chatId = ?"));
    s.bind(1, chatId);
    if (!s.step() || s.int64(0) != 0 || s.int64(1) != 0)
        return false;
    const std::optional<double> verified = s.optionalReal(2);
    if (!verified || freshness < StoredTime::seconds1970(now) - *verified)
        return false;
    const std::optional<QString> storedStamp = s.optionalText(3);
    s.reset();
    if (gapTicketOf(db, chatId))
        return false;
    return !stamp || storedStamp == stamp;
}

QCoro::Task<bool> ChatInboxWindow120::isInboxWindowFresh120(QString chatId, Date now, std::optional<QString> stamp,
                                                            double freshness)
{
    return m_store.queue().read([chatId = std::move(chatId), now, stamp = std::move(stamp), freshness](Database& db) {
        try {
            return isInboxWindowFresh120(db, chatId, now, stamp, freshness);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading an inbox window's freshness failed:" << e.what();
            return false;
        }
    });
}

namespace {

// What a window is kept with, as stored: the owner, the gap, the visible range, the inbox
// flags and the generation (its messages left empty); and the same as bytes, each value
// with its length (-1 when absent), which tell whether any of them moved.
struct Bookkeeping {
    Window kept;
    QByteArray bytes;
};

Bookkeeping windowBookkeeping(Database& db, const QString& chatId)
{
    Bookkeeping out;
    auto add = [&out](const QByteArray& part, bool present = true) {
        const qint64 size = present ? part.size() : -1;
        out.bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
        out.bytes.append(part);
    };
    auto addText = [&add](const std::optional<QString>& text) { add(text ? text->toUtf8() : QByteArray(), bool(text)); };
    auto addReal = [&add](const std::optional<double>& value) {
        add(value ? QByteArray(reinterpret_cast<const char*>(&*value), sizeof(double)) : QByteArray(), bool(value));
    };
    const ChatStore::StoredAccount account = ChatStore::storedAccount(db);
    out.kept.owner = account.owner;
    addText(account.owner);
    const std::optional<double> boundary =
        db.scalarReal(QStringLiteral("SELECT boundary FROM historyGap WHERE chatId = ?"), chatId);
    out.kept.boundary = dateOf(boundary);
    addReal(boundary);
    {
        Statement s = db.statement(QStringLiteral("SELECT floor, ceiling FROM historyVisible076 WHERE chatId = ?"));
        s.bind(1, chatId);
        const bool row = s.step();
        const std::optional<double> floor = row ? s.optionalReal(0) : std::nullopt;
        const std::optional<double> ceiling = row ? s.optionalReal(1) : std::nullopt;
        out.kept.floor = dateOf(floor);
        out.kept.ceiling = dateOf(ceiling);
        addReal(floor);
        addReal(ceiling);
    }
    {
        Statement s = db.statement(QStringLiteral("SELECT hidden, cleared FROM historyInbox120 WHERE chatId = ?"));
        s.bind(1, chatId);
        const bool row = s.step();
        const std::optional<double> cleared = row ? s.optionalReal(1) : std::nullopt;
        out.kept.hidden = row && s.int64(0) != 0;
        out.kept.clearedAt = dateOf(cleared);
        addReal(row ? std::optional<double>(double(s.int64(0))) : std::nullopt);
        addReal(cleared);
    }
    out.kept.generation = account.generation.value_or(-1);
    addReal(account.generation ? std::optional<double>(double(*account.generation)) : std::nullopt);
    return out;
}

} // namespace

CachedWindow120 ChatInboxWindow120::cachedWindow120(Database& db, const QString& chatId, int limit) const
{
    Window w = windowBookkeeping(db, chatId).kept;
    w.messages = m_store.messageRows().messagesWindow(db, chatId, limit, w.owner);
    return w;
}

QCoro::Task<std::optional<CachedWindow120>> ChatInboxWindow120::cachedWindow120(QString chatId, int limit)
{
    return m_store.queue().read([this, chatId = std::move(chatId), limit](Database& db) -> std::optional<Window> {
        try {
            return cachedWindow120(db, chatId, limit);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading a cached window failed:" << e.what();
            return std::nullopt;
        }
    });
}

namespace {

// A row of the window as last read: its stored form, its time as stored and what it
// decoded to (none when it did not decode, and it is then left out of the window).
struct WindowRow {
    QByteArray stored;
    std::shared_ptr<const ChatMessage> message;
    double createdAt = 0;
};

// A row in the window's order, with the message its row decoded to (the same as in the
// rows by id), so that each change lists the window's messages without a lookup of each.
struct PlacedRow {
    double createdAt = 0;
    QString id;
    std::shared_ptr<const ChatMessage> message;
};

// What the observation read last; touched on the worker only.
struct WindowMemo {
    bool read = false;
    QByteArray bookkeeping;
    std::optional<QString> owner;
    QHash<QString, WindowRow> rows;
    // The window's rows by their stored time, oldest first, as the window reads them.
    std::vector<PlacedRow> order;
    WindowChange120 last;
    // What writes their writer told the open chat of changed since the last change
    // handed on: followed, not handed on alone, and handed on with the next change.
    QStringList owedInserted;
    QStringList owedChanged;
    QStringList owedRemoved;
    // A told write the journal could not follow: the next read reads the rows again.
    bool readAgain = false;
};

using Written = StoredMessageRow::WrittenMessageRow;
using Removed = StoredMessageRow::RemovedMessageRow;

// A later change added to the lists of an earlier one: a row that came and went between
// them is named by neither (the window no longer holds it to be looked up).
void addUp(QStringList& inserted, QStringList& changed, QStringList& removed, const WindowChange120& later)
{
    if (!later.removed.isEmpty()) {
        // One pass over each list: a burst into a full window lets as many rows go.
        const QSet<QString> gone(later.removed.cbegin(), later.removed.cend());
        QSet<QString> cameBetween;
        inserted.removeIf([&](const QString& id) {
            if (!gone.contains(id))
                return false;
            cameBetween.insert(id);
            return true;
        });
        changed.removeIf([&](const QString& id) { return gone.contains(id); });
        for (const QString& id : later.removed)
            if (!cameBetween.contains(id))
                removed.push_back(id);
    }
    inserted += later.inserted;
    changed += later.changed;
}

// The window after the committed writes the journal lists, from the rows it held: false
// when the journal cannot tell (a row moved in time or to another chat, a tie at the
// old end of a full window), and the window is then read again. Rows removed from a
// full window may leave it short: the journal cannot tell which older rows come in, and
// `shortened` says that the next change must read the rows again.
bool followWrites(const JournaledRows& journal, const QString& chatId, WindowMemo& memo,
                  const std::optional<QString>& owner, const ChatStore& store, WindowChange120& change, bool& shortened)
{
    // The last write of each row that concerns the window, in the order written (none:
    // the last took it away).
    QHash<QString, const Written*> latest;
    std::vector<QString> ids;
    for (const auto& entry : journal) {
        const Written* row = nullptr;
        const QString* id = nullptr;
        if (const auto* written = dynamic_cast<const Written*>(entry.get())) {
            row = written;
            id = &written->id;
            if (written->chatId != chatId && !memo.rows.contains(written->id))
                continue;
        } else if (const auto* removed = dynamic_cast<const Removed*>(entry.get())) {
            // A delete takes a row of its own chat alone.
            id = &removed->id;
            if (removed->chatId != chatId || (!memo.rows.contains(removed->id) && !latest.contains(removed->id)))
                continue;
        } else {
            return false;
        }
        const auto at = latest.find(*id);
        if (at == latest.end()) {
            ids.push_back(*id);
            latest.insert(*id, row);
        } else {
            *at = row;
        }
    }
    if (ids.empty())
        return true;
    std::vector<const Written*> incoming;
    std::vector<std::pair<QString, const Written*>> rewritten;
    QSet<QString> gone;
    for (const QString& id : ids) {
        const Written* row = latest.value(id);
        const auto known = memo.rows.constFind(id);
        if (!row) {
            if (known != memo.rows.cend())
                gone.insert(id);
            continue;
        }
        if (known == memo.rows.cend()) {
            incoming.push_back(row);
            continue;
        }
        if (row->chatId != chatId || row->createdAt != known->createdAt)
            return false;
        if (row->stored != known->stored)
            rewritten.emplace_back(id, row);
    }
    // The rows taken away leave the order first, to make room; the rows by id keep them
    // until the journal is known to tell all (else the read compares with them).
    const bool wasFull = memo.order.size() >= size_t(ChatStore::keepPerChat);
    if (!gone.isEmpty())
        std::erase_if(memo.order, [&](const PlacedRow& placed) { return gone.contains(placed.id); });
    // The new rows take their places by time; a full window lets its oldest go.
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const Written* a, const Written* b) { return a->createdAt < b->createdAt; });
    // All of them placed first and the oldest let go at once: one at a time, a burst into
    // a full window moved the whole window down once per row. A tie in time where the
    // window is cut cannot be told apart by the journal. The order is changed in place:
    // when this answers false the window is read again, order and all.
    std::vector<PlacedRow>& order = memo.order;
    QSet<QString> came;
    QStringList left;
    const size_t keep = size_t(ChatStore::keepPerChat);
    const auto byTime = [](double t, const PlacedRow& e) { return t < e.createdAt; };
    for (const Written* row : incoming) {
        order.insert(std::upper_bound(order.begin(), order.end(), row->createdAt, byTime),
                     PlacedRow{row->createdAt, row->id, nullptr});
        came.insert(row->id);
    }
    if (order.size() > keep) {
        const size_t cut = order.size() - keep;
        if (order[cut - 1].createdAt == order[cut].createdAt)
            return false;
        for (size_t i = 0; i < cut; ++i)
            if (!came.remove(order[i].id))
                left.push_back(std::move(order[i].id));
        order.erase(order.begin(), order.begin() + qsizetype(cut));
    }
    // A row whose writer had the message in hand is not decoded again where the message
    // is what the row decodes to.
    const auto decoded = [&](const Written& row) {
        WindowRow out{row.stored, nullptr, row.createdAt};
        if (row.message && StoredMessageRow::readsBackAsIs(*row.message))
            out.message = store.outbox().rebasedIfOwnPending(row.message, owner);
        else if (const std::optional<ChatMessage> message = StoredMessageRow::decodedMessageIfValid(row.stored))
            out.message = std::make_shared<const ChatMessage>(store.outbox().rebasedIfOwnPending(*message, owner));
        return out;
    };
    for (const auto& [id, row] : rewritten) {
        WindowRow now = decoded(*row);
        // Its place, among the rows of its time (which did not move).
        for (auto at = std::lower_bound(order.begin(), order.end(), row->createdAt,
                                        [](const PlacedRow& e, double t) { return e.createdAt < t; });
             at != order.end() && at->createdAt == row->createdAt; ++at) {
            if (at->id == id) {
                at->message = now.message;
                break;
            }
        }
        memo.rows.insert(id, std::move(now));
        change.changed.push_back(id);
    }
    for (const Written* row : incoming) {
        if (!came.contains(row->id))
            continue;
        memo.rows.insert(row->id, decoded(*row));
        change.inserted.push_back(row->id);
    }
    // The rows that came in take their messages: they are the placed ones without one
    // that came (a row that did not decode has none either).
    if (!came.isEmpty()) {
        for (PlacedRow& placed : order) {
            if (placed.message || !came.contains(placed.id))
                continue;
            if (const auto row = memo.rows.constFind(placed.id); row != memo.rows.cend())
                placed.message = row->message;
        }
    }
    for (const QString& id : left)
        memo.rows.remove(id);
    change.removed = std::move(left);
    for (const QString& id : ids) {
        if (gone.contains(id)) {
            memo.rows.remove(id);
            change.removed.push_back(id);
        }
    }
    shortened = shortened || (wasFull && order.size() < keep);
    return true;
}

// The window read again: each row as it was is the copy decoded before, unless the
// owner it is rebased on moved.
void readWindowRows(Database& db, const QString& chatId, WindowMemo& memo, bool ownerMoved,
                    const std::optional<QString>& owner, const ChatStore& store, WindowChange120& change)
{
    std::vector<PlacedRow> order;
    QHash<QString, WindowRow> rows;
    {
        Statement s = db.statement(MessageSQL::windowRows);
        s.bindAll(chatId, ChatStore::keepPerChat);
        while (s.step()) {
            QString id = s.text(0);
            QByteArray bytes = s.blob(1);
            const double createdAt = s.optionalReal(2).value_or(0);
            const auto before = memo.rows.constFind(id);
            const bool known = before != memo.rows.cend();
            if (known && !ownerMoved && before->stored == bytes) {
                WindowRow kept = *before;
                kept.createdAt = createdAt;
                order.push_back({createdAt, id, kept.message});
                rows.insert(id, std::move(kept));
                continue;
            }
            WindowRow row{bytes, nullptr, createdAt};
            if (const std::optional<ChatMessage> message = StoredMessageRow::decodedMessageIfValid(bytes))
                row.message = std::make_shared<const ChatMessage>(store.outbox().rebasedIfOwnPending(*message, owner));
            if (!known)
                change.inserted.push_back(id);
            else if (before->stored != bytes)
                change.changed.push_back(id);
            order.push_back({createdAt, id, row.message});
            rows.insert(id, std::move(row));
        }
    }
    for (auto it = memo.rows.cbegin(); it != memo.rows.cend(); ++it)
        if (!rows.contains(it.key()))
            change.removed.push_back(it.key());
    memo.rows = std::move(rows);
    memo.order = std::move(order);
}

} // namespace

std::vector<QString> ChatInboxWindow120::followedChats() const
{
    const std::lock_guard lock(m_followed->mutex);
    return {m_followed->observations.keyBegin(), m_followed->observations.keyEnd()};
}

CachedWindow120 WindowChange120::window() const
{
    CachedWindow120 out = kept ? *kept : CachedWindow120{};
    if (rows) {
        out.messages.reserve(rows->size());
        for (const std::shared_ptr<const ChatMessage>& row : *rows)
            out.messages.push_back(*row);
    }
    return out;
}

void WindowChange120::setWindow(CachedWindow120 window)
{
    auto shared = std::make_shared<Rows>();
    shared->reserve(window.messages.size());
    for (ChatMessage& message : window.messages)
        shared->push_back(std::make_shared<const ChatMessage>(std::move(message)));
    window.messages.clear();
    kept = std::make_shared<const CachedWindow120>(std::move(window));
    rows = std::move(shared);
}

Observation ChatInboxWindow120::observeWindowChanges120(QString chatId,
                                                        std::function<void(const WindowChange120&)> onValue)
{
    static const QSet<QString> tables = {QStringLiteral("chatSession"), MessageSQL::table,
                                         QStringLiteral("historyGap"), QStringLiteral("historyVisible076"),
                                         QStringLiteral("historyInbox120")};
    auto memo = std::make_shared<WindowMemo>();
    // The chat is followed until the reader goes, on whichever thread that is.
    struct Following {
        std::shared_ptr<Followed> followed;
        QString chatId;
        ~Following()
        {
            const std::lock_guard lock(followed->mutex);
            if (--followed->observations[chatId] <= 0)
                followed->observations.remove(chatId);
        }
    };
    {
        const std::lock_guard lock(m_followed->mutex);
        ++m_followed->observations[chatId];
    }
    auto following = std::make_shared<const Following>(m_followed, chatId);
    // A write whose writer told the open chat itself (a live burst) is followed through its
    // journal alone, outside any transaction: the chat has what it shows, and the window's
    // bookkeeping is read again with the next change, which hands on these rows too.
    std::function<bool(Database&)> follows = [this, chatId, memo](Database& db) {
        if (!memo->read || !db.takenToldByWriter())
            return false;
        const JournaledRows* written = db.committedRows(MessageSQL::table);
        WindowChange120 told;
        bool shortened = false;
        if (!written || !followWrites(*written, chatId, *memo, memo->owner, m_store, told, shortened)) {
            // The journal cannot tell (and the order may have moved): read again, as for any write.
            memo->readAgain = true;
            return false;
        }
        // The chat has what it shows; the rows that come up into a window left short are
        // read with the next change.
        memo->readAgain = memo->readAgain || shortened;
        addUp(memo->owedInserted, memo->owedChanged, memo->owedRemoved, told);
        return true;
    };
    std::function<WindowChange120(Database&)> reader = [this, chatId = std::move(chatId), memo,
                                                        following = std::move(following)](Database& db) {
        try {
            Bookkeeping bookkeeping = windowBookkeeping(db, chatId);
            const bool moved = !memo->read || bookkeeping.bytes != memo->bookkeeping;
            const std::optional<QString> owner = bookkeeping.kept.owner;
            const bool ownerMoved = !memo->read || owner != memo->owner;
            WindowChange120 change;
            // The rows the committed writes journaled, when they journaled all they wrote;
            // else the window is read again.
            const JournaledRows* written = db.committedRows(MessageSQL::table);
            const bool readAgain = std::exchange(memo->readAgain, false);
            bool shortened = false;
            if (readAgain || ownerMoved || !written
                || !followWrites(*written, chatId, *memo, owner, m_store, change, shortened)) {
                change = WindowChange120{};
                readWindowRows(db, chatId, *memo, ownerMoved, owner, m_store, change);
            } else if (shortened) {
                // The rows followed are the memo's now: the read adds what came up below them.
                WindowChange120 below;
                readWindowRows(db, chatId, *memo, false, owner, m_store, below);
                change.inserted += below.inserted;
                change.changed += below.changed;
                change.removed += below.removed;
            }
            if (memo->read && !moved && change.inserted.isEmpty() && change.changed.isEmpty()
                && change.removed.isEmpty())
                return memo->last;
            if (!memo->owedInserted.isEmpty() || !memo->owedChanged.isEmpty() || !memo->owedRemoved.isEmpty()) {
                // The rows followed since the last change come first, as two changes taken
                // together add up.
                QStringList inserted = std::exchange(memo->owedInserted, {});
                QStringList changed = std::exchange(memo->owedChanged, {});
                QStringList removed = std::exchange(memo->owedRemoved, {});
                addUp(inserted, changed, removed, change);
                change.inserted = std::move(inserted);
                change.changed = std::move(changed);
                change.removed = std::move(removed);
            }

            std::shared_ptr<const Window> window;
            auto rows = std::make_shared<WindowChange120::Rows>();
            rows->reserve(memo->order.size());
            for (const PlacedRow& placed : memo->order)
                if (placed.message)
                    rows->push_back(placed.message);
            // What the window is kept with, as just read, or as it stayed.
            if (moved)
                window = std::make_shared<const Window>(std::move(bookkeeping.kept));
            else
                window = memo->last.kept;
            change.kept = std::move(window);
            change.rows = std::move(rows);
            change.bookkeeping = moved;
            change.revision = memo->last.revision + 1;
            memo->read = true;
            memo->bookkeeping = std::move(bookkeeping.bytes);
            memo->owner = owner;
            memo->last = change;
            return change;
        } catch (...) {
            // What was read last no longer follows the table: the next change reads all.
            memo->read = false;
            memo->rows.clear();
            memo->order.clear();
            memo->owedInserted.clear();
            memo->owedChanged.clear();
            memo->owedRemoved.clear();
            memo->readAgain = false;
            throw;
        }
    };
    return m_store.queue().observe<WindowChange120>(tables, std::move(reader), std::move(onValue), std::move(follows));
}

} // namespace qelt
