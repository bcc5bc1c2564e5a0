/*
 * Lays items out row by row in equal columns and reports the height that takes. arrange does both
 * jobs: heightForWidth runs it without touching the items and setGeometry runs it again to place
 * them, so the two agree for the same width. The layout owns its items until takeAt hands one
 * back.
 */
#include "FamilySettingsView/FlowGridLayout.h"

#include <algorithm>

namespace qelt {

FlowGridLayout::FlowGridLayout(int minColumnWidth, int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), m_minColumn(minColumnWidth), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowGridLayout::~FlowGridLayout()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

// n columns need n widths and n - 1 gaps, hence the gap added to the width. With a least width of
// 160 and a gap of 10, 500 gives 510 / 170 = 3 columns and 499 gives 2. Never below 1, which
// arrange divides by.
int FlowGridLayout::columnsFor(int width, int minColumnWidth, int hSpacing)
{
    return std::max(1, (width + hSpacing) / (minColumnWidth + hSpacing));
}

void FlowGridLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* FlowGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

// The caller owns the returned item; the destructor no longer deletes it.
QLayoutItem* FlowGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize FlowGridLayout::sizeHint() const
{
    return minimumSize();
}

// One column and the tallest single item; the height of all rows comes from heightForWidth.
QSize FlowGridLayout::minimumSize() const
{
    int height = 0;
    for (QLayoutItem* item : m_items)
        height = std::max(height, item->sizeHint().height());
    return {m_minColumn, height};
}

int FlowGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowGridLayout::arrange(const QRect& rect, bool apply) const
{
    if (m_items.empty())
        return 0;
    const int columns = columnsFor(rect.width(), m_minColumn, m_hSpacing);
    // Whole pixels: 520 wide with three columns and gaps of 10 gives 166 each, leaving 2 pixels
    // free at the right.
    const int columnWidth = std::max(1, (rect.width() - (columns - 1) * m_hSpacing) / columns);
    int y = rect.y();
    for (size_t row = 0; row * size_t(columns) < m_items.size(); ++row) {
        int rowHeight = 0;
        for (int c = 0; c < columns && row * size_t(columns) + size_t(c) < m_items.size(); ++c)
            rowHeight = std::max(rowHeight, m_items[row * size_t(columns) + size_t(c)]->sizeHint().height());
        for (int c = 0; c < columns && row * size_t(columns) + size_t(c) < m_items.size(); ++c) {
            if (apply)
                m_items[row * size_t(columns) + size_t(c)]->setGeometry(
                    QRect(rect.x() + c * (columnWidth + m_hSpacing), y, columnWidth, rowHeight));
        }
        y += rowHeight + m_vSpacing;
    }
    // Takes off the gap added after the last row: rows of 30 and 20 with a gap of 8 give 58.
    return y - m_vSpacing - rect.y();
}

} // namespace qelt
