#pragma once
// The bare side of the list benchmarks: Qt's own text delegate at the height of the rows
// it is measured against, so both lists paint as many rows per frame. (A style sheet
// would do it too, but puts the bare view under the slower style.)

#include <QtWidgets/QStyledItemDelegate>

namespace qelt::bench {

class PlainDelegate final : public QStyledItemDelegate {
public:
    explicit PlainDelegate(int height, QObject* parent = nullptr) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), m_height};
    }

private:
    int m_height;
};

} // namespace qelt::bench
