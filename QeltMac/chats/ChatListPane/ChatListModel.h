#pragma once
// The rows of the chat list for a QListView. A new set of rows is applied by row id:
// rows that left are removed, new ones inserted, moved ones moved and changed ones
// announced, so a chat that rises to the top moves one row and the view keeps its
// scroll position, hover and current row. Only rows that changed are copied.

#include "ChatListPane/ChatListRules.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class ChatListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { rowIdRole = Qt::UserRole + 1, kindRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ChatListRow* row(int index) const;
    QStringList rowIds() const;
    // What applying new rows did: one row moved (from, to), the rows whose content was
    // copied, or a reorder of many rows.
    struct Applied {
        int movedFrom = -1;
        int movedTo = -1;
        std::vector<int> changed;
        bool reordered = false;
    };
    // With the keeper of the list the rows point into, the chat rows hold that list's
    // summaries (lent) instead of copies, the unchanged ones as well.
    Applied setRows(const std::vector<ChatListRowRef>& rows, const std::shared_ptr<const void>& keeper = {});
    // The rows' derived looks (favourite, typing, selection, names) changed.
    void touchAll();

    // One row at a time, for a change the pane already placed; each is one model signal.
    void insertRowAt(int at, ChatListRow row);
    void removeRowAt(int at);
    // `to` is the row's index once moved.
    void moveRowTo(int from, int to);
    // Copies and announces the row when its content differs.
    void replaceRow(int at, const ChatListRow& row);
    // The same for the chat row at `at` taking that chat's summary: the row keeps its id,
    // and only the summary is copied.
    void replaceChat(int at, const ChatSummary& chat, const std::shared_ptr<const void>& keeper = {});
    // The chat row at `at` holds this summary of its list, unchanged, lent instead of its own.
    void lendChat(int at, const ChatSummary& chat, const std::shared_ptr<const void>& keeper);
    // The list is about to change this summary in place: the row it is lent to, the one
    // at `at` when given, takes a copy. Whether a row held it.
    bool ownChat(const ChatSummary& chat, int at = -1);
    // Where a row of that kind, id and sort keys stands (-1 when none) and where one
    // with those keys would go, among the rows from `first` on, which are in list order.
    int findRow(const ChatListRowRef& key, int first) const;
    int insertionPoint(const ChatListRowRef& key, int first) const;
    // Where the row at `from` stands once moved to its place for `key` (the rows from `first` on).
    int moveTarget(int from, const ChatListRowRef& key, int first) const;

    // The text a screen reader gets for a row; set by the pane.
    std::function<QString(const ChatListRow&)> accessibleText;

private:
    void reorder(const std::vector<ChatListRowRef>& next, const std::shared_ptr<const void>& keeper);

    std::vector<std::unique_ptr<ChatListRow>> m_rows;
};

// Makes `order` the chats among the rows, in their order, after the model applied them:
// with one chat moved it is rotated into place and only the changed chats are copied;
// otherwise (or when `order` is not the model's previous chats) it is rebuilt.
void syncChatOrder(std::vector<QString>& order, qsizetype previousChats, const std::vector<ChatListRowRef>& rows,
                   const ChatListModel::Applied& applied);

} // namespace qelt
