#include "ViewKit/CentredColumn.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace qelt {

QVBoxLayout* setCentredColumn(QWidget* page, std::initializer_list<QWidget*> children, int maxWidth)
{
    // A widget placed with an alignment is narrowed to its size hint, yet its height is
    // asked for the whole width: a wrapped text then gets fewer lines than it shows.
    // In a row, the column's width is decided first and its texts asked at that width.
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    // Makes the column's preferred width its maximum; it still shrinks with the page.
    items->addSpacerItem(new QSpacerItem(maxWidth, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    for (QWidget* child : children) {
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label->wordWrap())
            items->addWidget(child);
        else
            items->addWidget(child, 0, Qt::AlignHCenter);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return items;
}

} // namespace qelt
