#pragma once
// The application's style with the menu bar's overflow arrows read when first drawn. Qt's
// style reads them from its PNG files as each menu bar is made, and the first PNG a process
// reads has every image plugin (and their twenty-odd libraries) loaded and asked before
// Qt's own reader: a start paid for all of them for an arrow shown only when the menus
// overflow. On a dark palette the radio and check marks are outlined towards the text, as
// on a light one (the base style darkens the window colour for it, which on a dark window
// is lost). Everything else is the base style's, unchanged.

#include <QtWidgets/QProxyStyle>

namespace qelt {

class LazyStyleIcons final : public QProxyStyle {
    Q_OBJECT
public:
    // Over `base` (taken), or the application's default style.
    explicit LazyStyleIcons(QStyle* base = nullptr) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The icons read on first use.
    static bool deferred(StandardPixmap icon);
};

} // namespace qelt
