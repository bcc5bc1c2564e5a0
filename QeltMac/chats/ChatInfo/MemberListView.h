#pragma once
// The member rows of a chat's info panel as one painted list: a family can have thousands
// of members, so no row is a widget. Each row is the info list row's look (avatar, name,
// "@login", "Админ"); the user's own row is titled "Вы" and takes neither the pointer nor
// clicks. The view is as tall as its rows and never scrolls: the panel's page scrolls it.

#include "ChatSearch/ConversationPeople.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include <optional>
#include <vector>

namespace qelt {

struct UserAvatarInput;

class MemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // `dividerFirst`: the first row has a divider above it too (the add row is over it).
    void setMembers(std::vector<ChatMember> members, std::optional<QString> myId, bool dividerFirst);
    const std::vector<ChatMember>& members() const { return m_members; }
    const std::optional<QString>& myId() const { return m_myId; }
    bool dividerFirst() const { return m_dividerFirst; }
    bool isOwn(int row) const;
    // The phone book's name of a member; none: the server's.
    void setNames(ConversationPeople::NameLookup names);
    const ConversationPeople::NameLookup& names() const { return m_names; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ChatMember> m_members;
    std::optional<QString> m_myId;
    bool m_dividerFirst = false;
    ConversationPeople::NameLookup m_names;
};

class MemberListView : public QListView, private PaintedListRows {
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;
    static inline const QString ownTitle = QStringLiteral("Вы");
    static inline const QString adminBadge = QStringLiteral("Админ");

    explicit MemberListView(QWidget* parent = nullptr);
    MemberListModel* members() const { return m_model; }
    void setMembers(std::vector<ChatMember> members, std::optional<QString> myId, bool dividerFirst);
    void setNames(ConversationPeople::NameLookup names) { m_model->setNames(std::move(names)); }

    // The look of one member's row: title, subtitle, badge and avatar as drawn.
    struct Row {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> badge;
        QString avatarFirstName;
        std::optional<QString> avatarLastName;
        std::optional<QString> avatarURL;
        std::optional<QString> userID;
    };
    // Another member is titled by the phone book's name for them when `names` has one.
    static Row rowOf(const ChatMember& member, bool own, const ConversationPeople::NameLookup& names = {});
    // Where a row paints its avatar: radius 17 after the 10 of padding.
    static QRectF avatarCircle(const QRectF& row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Another member's row was clicked or taken with Return.
    void memberChosen(const qelt::ChatMember& member);
    // Another member's row asked for its context menu.
    void memberMenuRequested(const qelt::ChatMember& member, const QPoint& globalPos);

private:
    void choose(const QModelIndex& index);
    // Assistive technology reads the rows as painted, the current one focused only while
    // the keys are on the list (not while a member's dialog or card holds them).
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString& id) override;

    MemberListModel* m_model;
};

} // namespace qelt
