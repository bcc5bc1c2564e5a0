/*
 * A proxy style that changes two things about its base style. The icons of the toolbar extension
 * buttons are handed out as an engine that asks the base style for the real icon at first use and
 * then keeps it. Check box and radio button marks are drawn with an altered palette when the
 * window is darker than its text. Everything else goes to the base style as it came.
 */
#include "ViewKit/LazyStyleIcons.h"

#include <QtCore/QPointer>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

#include <optional>

namespace qelt {

namespace {

// The base style's icon, asked for the first time it is drawn or measured.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked as the icon is set on a button: the base style has these icons, so it is not read for it.
    bool isNull() override { return m_icon ? m_icon->isNull() : !m_style; }
    QString key() const override { return QStringLiteral("qelt.deferred"); }
    // A copy made before the first use looks its icon up by itself; one made later carries the
    // icon along.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // The result is kept even when the style is already gone, in which case it is an empty
        // icon.
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    // An icon can outlive the style that made it; the guarded pointer then reads as null instead
    // of dangling.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

// The window colour a mark's outline is darkened from, chosen so that the outline stands
// out of a dark window as it does of a light one.
QPalette outlinedOnDark(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const auto mix = [](double a, double b) { return a + (b - a) * 0.45; };
    const QColor outline = QColor::fromRgbF(float(mix(window.redF(), text.redF())),
                                            float(mix(window.greenF(), text.greenF())),
                                            float(mix(window.blueF(), text.blueF())));
    QPalette lifted = palette;
    // The colour is worked out once, from the palette's current group, and set for all three
    // groups, so the mark's state doesn't matter. With a window grey of 0.2 and text of 0.8 the
    // mix gives 0.47, and lighter(150) raises that to about 0.7.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        lifted.setColor(group, QPalette::Window, outline.lighter(150));
    return lifted;
}

} // namespace

void LazyStyleIcons::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    const bool mark = element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox;
    if (mark && option
        && option->palette.color(QPalette::Window).lightnessF() < option->palette.color(QPalette::WindowText).lightnessF()) {
        // The copy has to be a whole button option: a plain QStyleOption would lose the button's
        // own fields, and the base style's cast to a button option would fail.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton lifted(*button);
            lifted.palette = outlinedOnDark(button->palette);
            QProxyStyle::drawPrimitive(element, &lifted, painter, widget);
            return;
        }
        QStyleOption lifted(*option);
        lifted.palette = outlinedOnDark(option->palette);
        QProxyStyle::drawPrimitive(element, &lifted, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool LazyStyleIcons::deferred(StandardPixmap icon)
{
    return icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton;
}

QIcon LazyStyleIcons::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The engine gets the base style, since asking this one would only return another deferred
    // icon. The option and widget are not passed on, as they may be gone by the time the icon is
    // drawn.
    if (deferred(icon))
        return QIcon(new DeferredIconEngine(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace qelt
