#pragma once
// The rows of the chat list for a QListView. A new set of rows is applied by row id:
// rows that left are removed, new ones inserted, moved ones moved and changed ones
// announced, so a chat that rises to the top moves one row and the view keeps its
// scroll position, hover and current row. Only a sign-out resets it.

#include "ChatListPane/ChatListRules.h"

#include <QtCore/QAbstractListModel>

#include <vector>

namespace qelt {

class ChatListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { rowIdRole = Qt::UserRole + 1, kindRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<ChatListRow>& rows() const { return m_rows; }
    const ChatListRow* row(int index) const;
    void setRows(std::vector<ChatListRow> rows);
    // Everything at once, for a new account.
    void reset(std::vector<ChatListRow> rows = {});
    // The rows' derived looks (favourite, typing, selection, names) changed.
    void touchAll();

    // The text a screen reader gets for a row; set by the pane.
    std::function<QString(const ChatListRow&)> accessibleText;

private:
    std::vector<ChatListRow> m_rows;
};

} // namespace qelt
