#include "ChatListPane/ChatListModel.h"

#include <QtCore/QSet>

#include <algorithm>
#include <iterator>
#include <optional>

namespace qelt {

namespace {

// A row by its kind and its own id, which the row shares: the reorder's sets of rows
// need no "chat:<id>" text of their own.
struct RowKey {
    ChatListRow::Kind kind;
    QString id;
    friend bool operator==(const RowKey&, const RowKey&) = default;
};

size_t qHash(const RowKey& key, size_t seed = 0) { return qHashMulti(seed, int(key.kind), key.id); }

RowKey keyOf(const ChatListRow& row) { return {row.kind, row.rawId()}; }
RowKey keyOf(const ChatListRowRef& row) { return {row.kind, row.rawId()}; }

} // namespace

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

const ChatListRow* ChatListModel::row(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? m_rows[size_t(index)].get() : nullptr;
}

QStringList ChatListModel::rowIds() const
{
    QStringList ids;
    ids.reserve(qsizetype(m_rows.size()));
    for (const auto& r : m_rows)
        ids << r->id();
    return ids;
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    const ChatListRow* r = row(index.row());
    if (!r || index.parent().isValid())
        return {};
    switch (role) {
    case rowIdRole: return r->id();
    case kindRole: return int(r->kind);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return accessibleText ? accessibleText(*r) : r->id();
    case Qt::ToolTipRole:
        return r->kind == ChatListRow::Kind::archive ? QVariant(QStringLiteral("Открыть архив (Ctrl+E)")) : QVariant();
    default: return {};
    }
}

void ChatListModel::touchAll()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void ChatListModel::insertRowAt(int at, ChatListRow row)
{
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::make_unique<ChatListRow>(std::move(row)));
    endInsertRows();
}

void ChatListModel::removeRowAt(int at)
{
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
}

void ChatListModel::moveRowTo(int from, int to)
{
    if (from == to)
        return;
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    if (to < from)
        std::rotate(m_rows.begin() + to, m_rows.begin() + from, m_rows.begin() + from + 1);
    else
        std::rotate(m_rows.begin() + from, m_rows.begin() + from + 1, m_rows.begin() + to + 1);
    endMoveRows();
}

void ChatListModel::replaceRow(int at, const ChatListRow& row)
{
    if (*m_rows[size_t(at)] == row)
        return;
    *m_rows[size_t(at)] = row;
    Q_EMIT dataChanged(index(at), index(at));
}

void ChatListModel::replaceChat(int at, const ChatSummary& chat, const std::shared_ptr<const void>& keeper)
{
    ChatListRow& row = *m_rows[size_t(at)];
    if (row.chat.lends(&chat))
        return;
    const bool same = ChatSummary::same(row.chat, chat);
    if (keeper)
        row.chat = RowChat::lent(chat, keeper);
    else if (!same)
        row.chat = chat;
    if (!same)
        Q_EMIT dataChanged(index(at), index(at));
}

void ChatListModel::lendChat(int at, const ChatSummary& chat, const std::shared_ptr<const void>& keeper)
{
    if (ChatListRow& row = *m_rows[size_t(at)]; !row.chat.lends(&chat))
        row.chat = RowChat::lent(chat, keeper);
}

bool ChatListModel::ownChat(const ChatSummary& chat, int at)
{
    const auto own = [&chat](ChatListRow& row) {
        if (!row.chat.lends(&chat))
            return false;
        row.chat = ChatSummary(chat);
        return true;
    };
    if (at >= 0)
        return size_t(at) < m_rows.size() && own(*m_rows[size_t(at)]);
    for (const auto& row : m_rows)
        if (own(*row))
            return true;
    return false;
}

int ChatListModel::insertionPoint(const ChatListRowRef& key, int first) const
{
    const auto at = std::lower_bound(m_rows.begin() + first, m_rows.end(), key,
                                     [](const std::unique_ptr<ChatListRow>& row, const ChatListRowRef& k) {
                                         return ChatListRules::orderedRefs(ChatListRowRef::of(*row), k);
                                     });
    return int(at - m_rows.begin());
}

int ChatListModel::moveTarget(int from, const ChatListRowRef& key, int first) const
{
    const int to = insertionPoint(key, first);
    return to > from ? to - 1 : to;
}

int ChatListModel::findRow(const ChatListRowRef& key, int first) const
{
    const int at = insertionPoint(key, first);
    return size_t(at) < m_rows.size() && key.sameRow(*m_rows[size_t(at)]) ? at : -1;
}

namespace {

// How `next` differs from `rows` in order, when it is at most one row moved.
struct OneMove {
    int from = -1;
    int to = -1;
};

template<typename Current, typename SameRow>
std::optional<OneMove> oneMove(size_t currentSize, const std::vector<ChatListRowRef>& next, const Current& at,
                               const SameRow& same)
{
    if (currentSize != next.size())
        return std::nullopt;
    const size_t n = next.size();
    size_t p = 0;
    while (p < n && same(next[p], at(p)))
        ++p;
    if (p == n)
        return OneMove{};
    size_t end = n;
    while (end > p && same(next[end - 1], at(end - 1)))
        --end;
    // Up: the middle's last row now first.
    bool up = same(next[p], at(end - 1));
    for (size_t i = p + 1; up && i < end; ++i)
        up = same(next[i], at(i - 1));
    if (up)
        return OneMove{int(end - 1), int(p)};
    bool down = same(next[end - 1], at(p));
    for (size_t i = p; down && i + 1 < end; ++i)
        down = same(next[i], at(i + 1));
    if (down)
        return OneMove{int(p), int(end - 1)};
    return std::nullopt;
}

} // namespace

ChatListModel::Applied ChatListModel::setRows(const std::vector<ChatListRowRef>& next,
                                              const std::shared_ptr<const void>& keeper)
{
    Applied applied;
    const auto move = oneMove(
        m_rows.size(), next, [this](size_t i) -> const ChatListRow& { return *m_rows[i]; },
        [](const ChatListRowRef& ref, const ChatListRow& row) { return ref.sameRow(row); });
    if (move && move->from >= 0) {
        moveRowTo(move->from, move->to);
        applied.movedFrom = move->from;
        applied.movedTo = move->to;
    } else if (!move) {
        reorder(next, keeper);
        applied.reordered = true;
    }

    // Then the content, row by row; only changed rows are copied and announced.
    int changedFrom = -1;
    int changedTo = -1;
    for (int i = 0; size_t(i) < next.size(); ++i) {
        const ChatListRowRef& ref = next[size_t(i)];
        if (ref.sameContent(*m_rows[size_t(i)])) {
            // The list before is let go of once no row holds it.
            if (keeper && ref.kind == ChatListRow::Kind::chat)
                lendChat(i, *ref.chat, keeper);
            continue;
        }
        *m_rows[size_t(i)] = ref.row(keeper);
        applied.changed.push_back(i);
        if (changedFrom >= 0 && i == changedTo + 1) {
            changedTo = i;
            continue;
        }
        if (changedFrom >= 0)
            Q_EMIT dataChanged(index(changedFrom), index(changedTo));
        changedFrom = changedTo = i;
    }
    if (changedFrom >= 0)
        Q_EMIT dataChanged(index(changedFrom), index(changedTo));
    return applied;
}

void ChatListModel::reorder(const std::vector<ChatListRowRef>& next, const std::shared_ptr<const void>& keeper)
{
    // The first list: every row is new, one insert, without the sets of ids the
    // comparison with kept rows needs.
    if (m_rows.empty()) {
        if (next.empty())
            return;
        std::vector<std::unique_ptr<ChatListRow>> rows;
        rows.reserve(next.size());
        for (const ChatListRowRef& r : next)
            rows.push_back(std::make_unique<ChatListRow>(r.row(keeper)));
        beginInsertRows({}, 0, int(rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
        return;
    }
    // 1. Rows whose id left, removed in runs from the end.
    QSet<RowKey> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const ChatListRowRef& r : next)
        nextIds.insert(keyOf(r));
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (nextIds.contains(keyOf(*m_rows[size_t(i)]))) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextIds.contains(keyOf(*m_rows[size_t(first - 1)])))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Position by position: keep, move a later row up, or insert a new one. Every
    // row still here is also in `next`, so a row not at its place is further down.
    QSet<RowKey> currentIds;
    currentIds.reserve(qsizetype(m_rows.size()));
    for (const auto& r : m_rows)
        currentIds.insert(keyOf(*r));
    for (int i = 0; size_t(i) < next.size(); ++i) {
        const ChatListRowRef& wanted = next[size_t(i)];
        if (size_t(i) < m_rows.size() && wanted.sameRow(*m_rows[size_t(i)]))
            continue;
        const RowKey key = keyOf(wanted);
        if (currentIds.contains(key)) {
            int from = i + 1;
            while (!wanted.sameRow(*m_rows[size_t(from)]))
                ++from;
            beginMoveRows({}, from, from, {}, i);
            std::rotate(m_rows.begin() + i, m_rows.begin() + from, m_rows.begin() + from + 1);
            endMoveRows();
            continue;
        }
        // New rows side by side go in as one run: the first list is a single insert, not
        // one per chat for the view to take in.
        currentIds.insert(key);
        size_t end = size_t(i) + 1;
        while (end < next.size() && !currentIds.contains(keyOf(next[end])))
            currentIds.insert(keyOf(next[end++]));
        std::vector<std::unique_ptr<ChatListRow>> run;
        run.reserve(end - size_t(i));
        for (size_t k = size_t(i); k < end; ++k)
            run.push_back(std::make_unique<ChatListRow>(next[k].row(keeper)));
        beginInsertRows({}, i, int(end) - 1);
        m_rows.insert(m_rows.begin() + i, std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        endInsertRows();
        i = int(end) - 1;
    }
}

void syncChatOrder(std::vector<QString>& order, qsizetype previousChats, const std::vector<ChatListRowRef>& rows,
                   const ChatListModel::Applied& applied)
{
    // The index among the chats of every row, and how many chats come before it.
    std::vector<int> chatIndex(rows.size() + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        chatIndex[i + 1] = chatIndex[i] + (rows[i].kind == ChatListRow::Kind::chat ? 1 : 0);
    const int chats = chatIndex[rows.size()];
    if (applied.reordered || qsizetype(order.size()) != previousChats || previousChats != chats) {
        order.clear();
        order.reserve(size_t(chats));
        for (const ChatListRowRef& r : rows)
            if (r.kind == ChatListRow::Kind::chat)
                order.push_back(r.chat->id);
        return;
    }
    if (applied.movedFrom >= 0 && rows[size_t(applied.movedTo)].kind == ChatListRow::Kind::chat) {
        // The moved row keeps its kind, so the chats between its places shift by one.
        const int to = chatIndex[size_t(applied.movedTo)];
        const int from = applied.movedFrom < applied.movedTo ? chatIndex[size_t(applied.movedFrom)]
                                                              : chatIndex[size_t(applied.movedFrom) + 1] - 1;
        if (to < from)
            std::rotate(order.begin() + to, order.begin() + from, order.begin() + from + 1);
        else if (from < to)
            std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + to + 1);
    }
    // A changed row keeps its id, and the route is read from the row when a step needs it.
}

} // namespace qelt
