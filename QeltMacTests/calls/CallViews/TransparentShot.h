#pragma once
// A widget drawn over nothing: its own pixels only, what it leaves out transparent.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace qelt::test {

inline QImage transparentShot(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace qelt::test
