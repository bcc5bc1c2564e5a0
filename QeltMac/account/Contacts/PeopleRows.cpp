/*
 * Holds people as plain values and paints each as an avatar with one or two lines of text. The
 * model tells the view what changed as narrowly as it can, so new names do not cost the reader's
 * place in the list. The delegate takes the whole row through rowAt() instead of asking for it
 * role by role, and uses the model's roles only for the selection mark. sizeHint() and content()
 * must agree on the list padding: one adds it to the first and last rows, the other takes it off
 * again before painting.
 */
#include "Contacts/PeopleRows.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

void PeopleRowModel::setRows(std::vector<PeopleRow> rows)
{
    if (rows == m_rows)
        return;
    // Same people in the same order (new names, say): the rows repaint, the view keeps its place.
    const bool samePeople = rows.size() == m_rows.size()
        && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                      [](const PeopleRow& a, const PeopleRow& b) { return a.id == b.id; });
    if (samePeople) {
        m_rows = std::move(rows);
        // The list cannot be empty here, since two empty lists are equal and returned above; the
        // last index is therefore valid.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // Different people or another order invalidate the view's indexes, so everything is reset. The
    // marked person is kept by id, not by row, and so survives this.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Gives null for a row out of range, including the -1 of an invalid index. The pointer is good
// only until the next setRows().
const PeopleRow* PeopleRowModel::rowAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[std::size_t(row)] : nullptr;
}

void PeopleRowModel::setSelected(std::optional<QString> id)
{
    if (id == m_selected)
        return;
    m_selected = std::move(id);
    // The rows that lose and gain the mark are not looked up; the whole range is announced, but
    // for this one role.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {selectedRole});
}

int PeopleRowModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PeopleRowModel::data(const QModelIndex& index, int role) const
{
    const PeopleRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->name;
    case Qt::AccessibleTextRole:
        return row->subtitle.isEmpty() ? row->name : row->name + QStringLiteral(", ") + row->subtitle;
    case idRole:
        return row->id;
    case subtitleRole:
        return row->subtitle;
    case selectedRole:
        // An unset selection compares unequal to every id, so no row is marked.
        return m_selected == row->id;
    default:
        return {};
    }
}

PeopleRowDelegate::PeopleRowDelegate(double avatarRadius, QObject* parent)
    : QStyledItemDelegate(parent), m_avatarRadius(avatarRadius)
{
    connect(&m_pictures, &RowPictures::photoArrived, this, &PeopleRowDelegate::photoArrived);
}

QRect PeopleRowDelegate::content(const QRect& rect, const QModelIndex& index) const
{
    const int count = index.model() ? index.model()->rowCount() : 0;
    // With a padding of 10 and three rows, the first loses 10 at the top, the last 10 at the
    // bottom and the middle one nothing; a single row loses both.
    return rect.adjusted(0, index.row() == 0 ? m_listPadding : 0, 0, index.row() == count - 1 ? -m_listPadding : 0);
}

QSize PeopleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ViewTheme& theme = ViewTheme::current();
    // Room for both lines is counted even when a row has no subtitle, so rows differ in height
    // only by the padding. With line heights of 16 and 15 and a radius of 14, that is max(28, 32)
    // + 14 = 46.
    const int lines = QFontMetrics(theme.styleFont(KitTextStyle::body)).height()
        + QFontMetrics(theme.styleFont(KitTextStyle::callout)).height() + 1;
    const int count = index.model() ? index.model()->rowCount() : 0;
    const int padding = (index.row() == 0 ? m_listPadding : 0) + (index.row() == count - 1 ? m_listPadding : 0);
    return QSize(option.rect.width(), qMax(int(2 * m_avatarRadius), lines) + 14 + padding);
}

void PeopleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PeopleRowModel*>(index.model());
    const PeopleRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(content(option.rect, index)).adjusted(kSideInset, 0, -kSideInset, 0);
    const bool selected = index.data(PeopleRowModel::selectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        painter->fillPath(shape, selected ? colors.selection : colors.hover);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(colors.primary, 1.5));
        // Inset by half the 1.5 pen width, so the stroke stays inside the row's box.
        painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
    const double side = 2 * m_avatarRadius;
    const QRectF avatar(box.left() + 12, box.center().y() - m_avatarRadius, side, side);
    UserAvatarInput input;
    input.url = row->avatarUrl;
    input.firstName = row->firstName;
    input.lastName = row->lastName;
    input.radius = m_avatarRadius;
    input.userID = row->id;
    m_pictures.paintAvatar(*painter, avatar, input, row->id);

    const double textLeft = avatar.right() + 12;
    // For a row 300 wide starting at 0 and a radius of 14, the box spans 6 to 294, the avatar 18
    // to 46, and the text starts at 58 with a width of 224. A row too narrow for text gets 0, not
    // a negative width.
    const double width = qMax(0.0, box.right() - 12 - textLeft);
    const QFont nameFont = theme.styleFont(KitTextStyle::body);
    const QFont loginFont = theme.styleFont(KitTextStyle::callout);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF loginMetrics(loginFont);
    const double height = nameMetrics.height() + (row->subtitle.isEmpty() ? 0 : 1 + loginMetrics.height());
    double top = box.center().y() - height / 2;
    painter->setFont(nameFont);
    painter->setPen(colors.text);
    painter->drawText(QRectF(textLeft, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(row->name, Qt::ElideRight, width));
    if (!row->subtitle.isEmpty()) {
        top += nameMetrics.height() + 1;
        painter->setFont(loginFont);
        painter->setPen(colors.textSecondary);
        painter->drawText(QRectF(textLeft, top, width, loginMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          loginMetrics.elidedText(row->subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

} // namespace qelt
