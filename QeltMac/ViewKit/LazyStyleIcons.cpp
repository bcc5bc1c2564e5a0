/*
 * Puts off loading two toolbar extension icons until something needs their pixels or sizes. The
 * style hands out an icon whose engine remembers the base style and the icon wanted; its drawing
 * and measuring calls go through one accessor that fetches the real icon once.
 */
#include "ViewKit/LazyStyleIcons.h"

#include <QtCore/QPointer>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>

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
    // A copy takes along an icon that was already fetched; one copied earlier fetches its own.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // The result is kept even when the style is gone and the icon is empty, so the style is
        // asked at most once per engine.
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

} // namespace

bool LazyStyleIcons::deferred(StandardPixmap icon)
{
    return icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton;
}

QIcon LazyStyleIcons::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The option and widget are not passed on here: by the time the engine asks the base style,
    // either may no longer exist.
    if (deferred(icon))
        return QIcon(new DeferredIconEngine(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace qelt
