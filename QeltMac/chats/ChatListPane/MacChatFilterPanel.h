#pragma once
// The panel in which the user picks the chat list's filter: five tiles in two columns,
// the current one outlined, "Непрочитанные" with the number of chats with something unread.
// Choosing a tile sets the window's filter and closes the panel.

#include "ChatListPane/ChatListContext.h"
#include "ChatListSync/ChatFilter.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <vector>

namespace qelt {

class FilterTile final : public QAbstractButton {
    Q_OBJECT
public:
    FilterTile(ChatFilter filter, QWidget* parent = nullptr);
    ChatFilter filter() const { return m_filter; }
    static QString symbol(ChatFilter filter);
    // Shown only when above zero.
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // At least 44, taller only for a label that takes two lines at this width.
    int heightForWidth(int width) const override;
    // The symbol's side: body text's size in the text scale in force.
    double iconSide() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString countText() const;
    // The caption size, bold, not scaled with the text.
    static QFont countFont();
    // The label in at most two lines at a tile's width, cut after the second.
    QStringList labelLines(double width) const;

    ChatFilter m_filter;
    qint64 m_count = 0;
};

class MacChatFilterPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MacChatFilterPanel(const ChatListContext& context, QWidget* parent = nullptr);
    const std::vector<FilterTile*>& tiles() const { return m_tiles; }
    FilterTile* tile(ChatFilter filter) const;

private:
    void refresh();

    ChatListContext m_context;
    std::vector<FilterTile*> m_tiles;
};

} // namespace qelt
