#pragma once
// The people found in a sheet that picks people (adding members, a new chat) as one
// painted list: a search can find hundreds, so no row is a widget, and a pick repaints
// only the rows whose mark changed. Each row: the avatar, the name line, "@login" when
// there is one, and the pick mark, in the sizes of its sheet's look. The view is as tall
// as its rows and never scrolls: the sheet's scroll area scrolls it.

#include "ChatSearch/ConversationPeople.h"
#include "ChatSearch/UserSearchResult.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtWidgets/QListView>

#include <optional>
#include <vector>

namespace qelt {

class RowAvatarDecorations;
class RowPictures;

// The ids of the people picked, as the list marks them.
QSet<QString> personIds(const std::vector<UserSearchResult>& people);

class AddMembersModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        loginRole = Qt::UserRole + 1, // "@login", or nothing without a login
        markRole,                     // the mark's symbol: "checkmark.circle.fill" or "circle"
    };

    using QAbstractListModel::QAbstractListModel;

    // The people in their order, named by `names`; marked by `picked`.
    void setPeople(std::vector<UserSearchResult> people, const ConversationPeople::NameLookup& names,
                   QSet<QString> picked);
    // Repaints only the rows whose pick changed.
    void setPicked(QSet<QString> picked);

    const std::vector<UserSearchResult>& people() const { return m_people; }
    const QString& name(int row) const { return m_names[std::size_t(row)]; }
    std::optional<QString> loginLine(int row) const;
    bool isPicked(int row) const;
    // The row of a person, or -1.
    int rowOf(const QString& id) const { return m_rows.value(id, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<UserSearchResult> m_people;
    std::vector<QString> m_names;
    QHash<QString, int> m_rows;
    QSet<QString> m_picked;
};

class AddMembersList final : public QListView {
    Q_OBJECT
public:
    // The add-members sheet's sizes, the defaults of a look.
    static constexpr double padX = 16;
    static constexpr double padY = 6;
    static constexpr double avatarRadius = 16;
    static constexpr double spacing = 10;

    struct Look {
        // The list's own side padding; a row's hover fill stays inside it.
        double inset = 0;
        double padX = AddMembersList::padX;
        double avatarRadius = AddMembersList::avatarRadius;
        // Between the avatar and the texts, and at least between the texts and the mark.
        double spacing = AddMembersList::spacing;
        double markGap = AddMembersList::spacing;
        // The mark's box with its 1-point rim; none: the symbol at body text's size in the
        // text scale in force.
        std::optional<double> markSide;
        KitTextStyle loginStyle = KitTextStyle::caption;
        // 0: a long name wraps onto as many lines as it takes; else it is cut with «…».
        int nameLines = 0;
    };

    explicit AddMembersList(QWidget* parent = nullptr);
    AddMembersList(QWidget* parent, Look look);
    const Look& look() const { return m_look; }
    double markSide() const;
    AddMembersModel* people() const { return m_model; }
    void setPeople(std::vector<UserSearchResult> people, const ConversationPeople::NameLookup& names,
                   QSet<QString> picked);
    // The height of a row with a one-line name: the avatar or the two lines, whichever is
    // taller, and the padding; a row whose name wraps is taller (`rowHeightAt`).
    int rowHeight() const { return m_rowHeight; }
    int rowHeightAt(int row) const;
    // Where a row's texts go in a row of this width.
    double textWidth(double rowWidth) const;
    // Where a row paints its avatar's circle.
    QRectF avatarCircle(const QRectF& row) const;
    // The lines a row shows its name on when the look limits them; a name without a limit
    // is one text that wraps as it goes.
    QStringList nameLines(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A row was clicked, or taken with Space.
    void toggled(const qelt::UserSearchResult& person);

protected:
    // Space picks the current row; Return goes on to the sheet, whose add button takes it.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(const QModelIndex& index);
    void measure();
    int totalHeight() const;

    const Look m_look;
    AddMembersModel* m_model;
    RowPictures* m_pictures;
    RowAvatarDecorations* m_decorations = nullptr;
    int m_rowHeight = 44;
    // The rows' heights at a width, each measured once: a pick changes a mark, not a height,
    // and the list lays its rows out again on every pick.
    mutable std::optional<std::pair<int, int>> m_total;
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
};

} // namespace qelt
