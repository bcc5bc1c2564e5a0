/*
 * Keeps the rows of a flat list and tells the views what changed when a new set arrives. setRows
 * works on m_rows in place in two passes: rows whose id is gone leave first, then the rest is
 * brought into the new order, position by position. Insertions, removals and moves sit between
 * their begin and end calls, while changed contents are announced with dataChanged.
 */
#include "ChatListPane/ChatListModel.h"

#include <QtCore/QSet>

namespace qelt {

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// Null outside the list, which also covers the row -1 of an invalid index in data(). The pointer
// goes into m_rows and does not outlast the next setRows or reset.
const ChatListRow* ChatListModel::row(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? &m_rows[size_t(index)] : nullptr;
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
    default: return {};
    }
}

void ChatListModel::reset(std::vector<ChatListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ChatListModel::touchAll()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void ChatListModel::setRows(std::vector<ChatListRow> next)
{
    // 1. Rows whose id left, removed in runs from the end.
    QSet<QString> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const ChatListRow& r : next)
        nextIds.insert(r.id());
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (nextIds.contains(m_rows[size_t(i)].id())) {
            --i;
            continue;
        }
        int first = i;
        // With A B C D and only A and D wanted, i stops at C, first goes back to B, and rows 1 to
        // 2 leave in one signal.
        while (first > 0 && !nextIds.contains(m_rows[size_t(first - 1)].id()))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Position by position: keep, move a later row up, or insert a new one.
    QSet<QString> currentIds;
    currentIds.reserve(qsizetype(m_rows.size()));
    for (const ChatListRow& r : m_rows)
        currentIds.insert(r.id());
    int changedFrom = -1;
    int changedTo = -1;
    // Joins neighbouring changed rows into one signal: changes at 2, 3 and 5 give 2-3 and 5-5. A
    // run can wait, because later moves and inserts happen below it and leave its indexes right.
    auto noteChanged = [&](int at) {
        if (changedFrom >= 0 && at == changedTo + 1) {
            changedTo = at;
            return;
        }
        if (changedFrom >= 0)
            Q_EMIT dataChanged(index(changedFrom), index(changedTo));
        changedFrom = changedTo = at;
    };
    for (int i = 0; size_t(i) < next.size(); ++i) {
        ChatListRow& wanted = next[size_t(i)];
        const QString id = wanted.id();
        if (size_t(i) < m_rows.size() && m_rows[size_t(i)].id() == id) {
            if (!(m_rows[size_t(i)] == wanted)) {
                m_rows[size_t(i)] = std::move(wanted);
                noteChanged(i);
            }
            continue;
        }
        if (currentIds.contains(id)) {
            // The search has no end test: it needs the ids in next to be unique, so that a known
            // id not at i stands further down. A B C to C A B takes one move, from 2 to 0.
            int from = i + 1;
            while (m_rows[size_t(from)].id() != id)
                ++from;
            beginMoveRows({}, from, from, {}, i);
            ChatListRow moved = std::move(m_rows[size_t(from)]);
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + i, std::move(moved));
            endMoveRows();
            if (!(m_rows[size_t(i)] == wanted)) {
                m_rows[size_t(i)] = std::move(wanted);
                noteChanged(i);
            }
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(m_rows.begin() + i, std::move(wanted));
        currentIds.insert(id);
        endInsertRows();
    }
    if (changedFrom >= 0)
        Q_EMIT dataChanged(index(changedFrom), index(changedTo));
}

} // namespace qelt
