#include "ViewKit/IconButton.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt {

CountBadge::CountBadge(const QString& text, double size, std::optional<QColor> fill, std::optional<QColor> foreground,
                       QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_size(size)
    , m_fill(fill)
    , m_foreground(foreground)
{
    // Read as the count it shows.
    setAccessibleMaker("qelt::CountBadge",
                       [](QWidget* w) -> QAccessibleInterface* { return new LeafAccessible(w, QAccessible::StaticText); });
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text);
    refit();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CountBadge::refit);
}

void CountBadge::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    refit();
}

void CountBadge::setColors(std::optional<QColor> fill, std::optional<QColor> foreground)
{
    if (fill == m_fill && foreground == m_foreground)
        return;
    m_fill = fill;
    m_foreground = foreground;
    update();
}

QSizeF CountBadge::sizeFor(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = std::max(18.0, metrics.horizontalAdvance(text) + 12.0);
    return {width, metrics.height() + 3.0};
}

QFont CountBadge::badgeFont() const
{
    return fontFor(m_size);
}

QFont CountBadge::fontFor(double size)
{
    return ViewTheme::current().sizeFont(size, QFont::Bold);
}

QColor CountBadge::fillColor() const
{
    return m_fill.value_or(ViewTheme::current().colors().primary);
}

QColor CountBadge::textColor() const
{
    return m_foreground.value_or(ViewTheme::current().colors().onPrimary);
}

QSize CountBadge::sizeHint() const
{
    const QSizeF size = sizeFor(m_text, badgeFont());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void CountBadge::refit()
{
    // The badge never gives up any of its ideal size.
    setFixedSize(sizeHint());
    m_face.clear();
    update();
}

void CountBadge::paintEvent(QPaintEvent*)
{
    const QRectF box = rect();
    const QColor fill = fillColor();
    const QColor ink = textColor();
    QPainter painter(this);
    // The font and the text change only through refit(), which lets the drawing go.
    m_face.draw(painter, QPointF(0, 0), box.size(), Face{fill.rgba(), ink.rgba()}, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = box.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        p.setFont(badgeFont());
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    });
}

void IconButton::setSystemImage(const QString& systemImage)
{
    if (m_systemImage == systemImage)
        return;
    m_systemImage = systemImage;
    update();
}

IconButton::IconButton(const QString& systemImage, const QString& help, double size, std::optional<QString> badge,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
    , m_size(size)
    , m_action(std::move(action))
{
    setFixedSize(kSide, kSide);
    setHelp(help);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // The badge is always in the theme's danger colours, the new theme's too.
        if (m_badge) {
            const KitColors& colors = ViewTheme::current().colors();
            m_badge->setColors(colors.danger, colors.onDanger);
        }
        placeBadge();
        update();
    });
    setBadge(std::move(badge));
}

void IconButton::setHelp(const QString& help)
{
    // A help may carry a name, which the tip shows as written.
    setToolTip(plainToolTip(help));
    setAccessibleName(help);
}

IconButton::~IconButton()
{
    delete m_badge;
}

void IconButton::setBadge(std::optional<QString> badge)
{
    if (!badge) {
        delete m_badge;
        m_badge = nullptr;
        return;
    }
    const KitColors& colors = ViewTheme::current().colors();
    if (!m_badge) {
        // A child of the parent, so that it may stick out past the button's corner.
        m_badge = new CountBadge(*badge, 9, colors.danger, colors.onDanger, parentWidget() ? parentWidget() : this);
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_badge->setText(*badge);
    }
    placeBadge();
}

void IconButton::placeBadge()
{
    if (!m_badge)
        return;
    // Top-trailing corner, moved 4 right and 2 up.
    const QSize size = m_badge->sizeHint();
    QPoint topRight(kSide - size.width() + 4, -2);
    if (m_badge->parentWidget() != this)
        topRight = mapTo(m_badge->parentWidget(), topRight);
    m_badge->move(topRight);
    m_badge->raise();
}

void IconButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A plain button has no press look of its own; a disabled one is drawn at half strength.
    p.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.5));
    // The button's own frame, smaller (the composer's emoji button, one line of text high)
    // or larger than its usual side: the plate, the icon and the ring stay inside it.
    const QRectF face(rect());
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.hover);
        p.drawRoundedRect(face, 7, 7);
    }
    const double box = symbolBox();
    KitIcons::paint(p, m_systemImage,
                    QRectF(face.center().x() - box / 2, face.center().y() - box / 2, box, box), symbolInk(), m_weight);
    // Reached by Tab: a ring says where the keys go; a click shows none, as Qt's styles do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 7, 7);
    }
}

QColor IconButton::symbolInk() const
{
    return withOpacity(m_symbolColor.value_or(ViewTheme::current().colors().text), 0.85);
}

double IconButton::symbolBox() const
{
    return KitIcons::boxFor(m_followsTextScale ? m_size * ViewTheme::current().textScale() : m_size);
}

void IconButton::setFollowsTextScale(bool follows)
{
    if (m_followsTextScale == follows)
        return;
    m_followsTextScale = follows;
    update();
}

KitIcons::Ahead IconButton::iconAhead() const
{
    const double box = symbolBox();
    return {m_systemImage, QSizeF(box, box), symbolInk(), devicePixelRatioF(), m_weight};
}

void IconButton::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void IconButton::setWeight(KitIcons::Weight weight)
{
    m_weight = weight;
    update();
}

void IconButton::setSymbolColor(std::optional<QColor> color)
{
    m_symbolColor = color;
    update();
}

void IconButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool IconButton::event(QEvent* event)
{
    // The badge lives beside the button so that it may stick out past its corner.
    if (event->type() == QEvent::ParentChange && m_badge && parentWidget() && m_badge->parentWidget() != parentWidget()) {
        m_badge->setParent(parentWidget());
        m_badge->setVisible(!isHidden());
        placeBadge();
    }
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_badge && m_badge->parentWidget() != this)
        m_badge->setVisible(event->type() == QEvent::Show);
    return QAbstractButton::event(event);
}

void IconButton::moveEvent(QMoveEvent* event)
{
    placeBadge();
    QAbstractButton::moveEvent(event);
}

bool IconButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace qelt
