#include "ViewKit/PlainPushButton.h"

#include "ViewKit/RowKeys.h"

#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>

namespace qelt {

PlainPushButton::PlainPushButton(QWidget* parent) : PlainPushButton(QString(), parent) {}

PlainPushButton::PlainPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
}

void PlainPushButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Held down or not, the style draws it at rest; the focus mark is the kit's own.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_HasFocus);
    painter.drawControl(QStyle::CE_PushButton, option);
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(painter, QRectF(rect()), 7);
}

} // namespace qelt
