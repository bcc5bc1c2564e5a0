#pragma once
// The painted person rows of the people section and of its phone-book contacts: an
// avatar, the name the user knows the person by and a second line ("@login"). One model
// of plain values and one delegate for both lists, so a list of thousands of people
// costs no widget per person.

#include "ViewKit/RowPictures.h"

#include <QtCore/QAbstractListModel>
#include <QtWidgets/QStyledItemDelegate>

#include <optional>
#include <vector>

namespace qelt {

struct PeopleRow {
    QString id;
    QString name;
    // "@login", or empty for none.
    QString subtitle;
    std::optional<QString> avatarUrl;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    friend bool operator==(const PeopleRow&, const PeopleRow&) = default;
};

class PeopleRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int idRole = Qt::UserRole + 1;
    static constexpr int subtitleRole = Qt::UserRole + 2;
    static constexpr int selectedRole = Qt::UserRole + 3;

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<PeopleRow> rows);
    const std::vector<PeopleRow>& rows() const { return m_rows; }
    const PeopleRow* rowAt(int row) const;
    // The person whose row is marked; none marks nobody.
    void setSelected(std::optional<QString> id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<PeopleRow> m_rows;
    std::optional<QString> m_selected;
};

class PeopleRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSideInset = 6;
    static constexpr double kRadius = 8;

    // `avatarRadius` 20 for the people list, smaller for the compact contacts list.
    explicit PeopleRowDelegate(double avatarRadius, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    RowPictures& pictures() { return m_pictures; }
    // Blank points above the first row and below the last, inside what scrolls (the rows'
    // sizes then differ: the list lays them out one by one).
    void setListPadding(int padding) { m_listPadding = padding; }
    // Where a row's content stands in its rectangle, past the list's padding.
    QRect content(const QRect& rect, const QModelIndex& index) const;

Q_SIGNALS:
    // A photo arrived: the view repaints.
    void photoArrived();

private:
    double m_avatarRadius;
    int m_listPadding = 0;
    RowPictures m_pictures;
};

} // namespace qelt
