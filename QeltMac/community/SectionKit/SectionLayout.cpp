/*
 * Lays out and paints the common parts of the section pages: a centred scrolling column, rounded
 * cards and a floating capsule button in the page's lower right corner. SectionMetrics does the
 * geometry as plain arithmetic, and the widgets take their paddings and distances from it. The
 * column and the cards leave placement to Qt layouts, but the button stands outside any layout: it
 * filters its page's events and puts itself back in its corner when the page or the theme changes.
 * Its widget is larger than the visible capsule to leave room for the shadow, so sizeHint, capsule
 * and place must all use the same margins.
 */
#include "SectionKit/SectionLayout.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {
// Room around the capsule for its shadow (black 18 %, blurred 6, 3 down): the blur's reach.
constexpr int shadowMargin = 6;
constexpr int shadowOffset = 3;
// The symbol before the title, as the system font draws it at this size.
constexpr double symbolPoints = 14;
// A symbol of the system font grows with the text scale, as the title does.
double symbolBox() { return KitIcons::boxFor(symbolPoints * ViewTheme::current().textScale()); }
} // namespace

double SectionMetrics::cardWidth(double paneWidth, double maxWidth)
{
    // The padding comes off after the limit is applied, so a card is narrower than maxWidth by
    // both sides. A pane thinner than its padding gives 0, not a negative width.
    return std::max(0.0, std::min(paneWidth, maxWidth) - 2 * sidePadding);
}

QRectF SectionMetrics::columnRect(double paneWidth, double height, double maxWidth)
{
    const double outer = std::min(paneWidth, maxWidth);
    // Half of the width left over goes to each side: a pane of 1000 with a limit of 760 puts the
    // column at 120 and its cards at 120 + sidePadding. A pane below the limit starts at
    // sidePadding.
    const double left = (paneWidth - outer) / 2 + sidePadding;
    return QRectF(left, topPadding, cardWidth(paneWidth, maxWidth), std::max(0.0, height - topPadding - bottomPadding));
}

QRectF SectionMetrics::actionRect(const QRectF& page, const QSizeF& size)
{
    // QRectF's right() and bottom() are the true edges, x + width and y + height, so no pixel has
    // to be added as with QRect.
    return QRectF(page.right() - actionTrailing - size.width(), page.bottom() - actionBottom - size.height(),
                  size.width(), size.height());
}

SectionColumn::SectionColumn(QWidget* parent, double maxWidth)
    : QScrollArea(parent)
    , m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("sectionColumn"));
    setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, which lets the row inside it centre the column.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* holder = new QWidget(this);
    holder->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The column takes the width up to its limit; only what is left goes to the sides.
    row->addStretch(0);
    // With a limit of 760 in a viewport of 1000 the column gets 760 and the two outer stretches
    // 120 each; below 760 they get nothing.
    m_column = new QWidget(holder);
    m_column->setMaximumWidth(int(maxWidth));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(int(SectionMetrics::sidePadding), int(SectionMetrics::topPadding),
                                 int(SectionMetrics::sidePadding), int(SectionMetrics::bottomPadding));
    m_layout->setSpacing(int(SectionMetrics::spacing));
    // This stretch stays the last item and keeps a short list at the top; add relies on it being
    // there.
    m_layout->addStretch(1);
    row->addWidget(m_column, 1);
    row->addStretch(0);
    setWidget(holder);
    viewport()->setAutoFillBackground(false);
}

void SectionColumn::add(QWidget* widget)
{
    widget->setParent(m_column);
    // Inserted just before the closing stretch: the first widget goes to index 0, the next to 1,
    // so widgets stand in the order they were added.
    m_layout->insertWidget(m_layout->count() - 1, widget);
}

SectionCard::SectionCard(double padding, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("sectionCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_content = new QVBoxLayout(this);
    const int p = int(padding);
    m_content->setContentsMargins(p, p, p, p);
    m_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Moved in by half a pixel, the border of a card
    // 100 wide covers 0 to 1 and 99 to 100 exactly instead of being half cut off at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(r, SectionMetrics::cardRadius, SectionMetrics::cardRadius);
    p.fillPath(plate, colors.card);
    p.setPen(QPen(colors.divider, 1));
    p.drawPath(plate);
}

SectionActionButton::SectionActionButton(const QString& title, const QString& systemImage,
                                         std::function<void()> action, QWidget* page)
    : QAbstractButton(page)
    , m_symbol(systemImage)
{
    setObjectName(QStringLiteral("sectionAction"));
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // No layout manages the button, so the page's own events tell it when to move.
    if (page)
        page->installEventFilter(this);
    // The label and its symbol follow the text scale: the pill regrows at its corner.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        place();
        update();
    });
    // place does nothing without a page, so the size is set here for that case.
    resize(sizeHint());
    place();
    raise();
}

QSize SectionActionButton::sizeHint() const
{
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::headline);
    const double label = QFontMetricsF(font).horizontalAdvance(text());
    const double width = 2 * SectionMetrics::actionPadding + symbolBox() + SectionMetrics::actionSpacing + label;
    // No padding above and below the label: only the minimum height gives the pill its room.
    const double height = std::max(SectionMetrics::actionMinHeight, QFontMetricsF(font).height());
    // Rounded up so that the label is not cut. A pill of 150.2 by 44 gives a widget of 163 by 59:
    // 151 + 12 wide, 44 + 12 + 3 high.
    return QSize(int(std::ceil(width)) + 2 * shadowMargin, int(std::ceil(height)) + 2 * shadowMargin + shadowOffset);
}

QRectF SectionActionButton::capsule() const
{
    // The reverse of sizeHint's margins: a widget of 163 by 59 gives a capsule of 151 by 44 at (6,
    // 6), with 9 left below it for the lowered shadow.
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin - shadowOffset);
}

void SectionActionButton::place()
{
    QWidget* page = parentWidget();
    if (!page)
        return;
    const QSize size = sizeHint();
    // The capsule, not the shadow's margin, keeps the distances from the page's edges.
    const QRectF pill = SectionMetrics::actionRect(QRectF(page->rect()),
                                                   QSizeF(size.width() - 2 * shadowMargin,
                                                          size.height() - 2 * shadowMargin - shadowOffset));
    // The widget starts one margin before the pill, so capsule(), inset by the same margin, lands
    // on the computed place.
    setGeometry(QRect(int(pill.left()) - shadowMargin, int(pill.top()) - shadowMargin, size.width(), size.height()));
    // Widgets added to the page later would otherwise cover the button.
    raise();
}

bool SectionActionButton::eventFilter(QObject* watched, QEvent* event)
{
    // The page already has its new size when Resize arrives, so place can read its rect. The event
    // is only watched, and still reaches the page.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QAbstractButton::eventFilter(watched, event);
}

void SectionActionButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void SectionActionButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

bool SectionActionButton::hitButton(const QPoint& pos) const
{
    // Only the rounded shape takes a press. In a widget of 163 by 59 the point (7, 7) is inside
    // the capsule's bounds but outside its corner of radius 22, so the press is ignored and passes
    // on to the page.
    const QRectF c = capsule();
    QPainterPath shape;
    shape.addRoundedRect(c, c.height() / 2, c.height() / 2);
    return shape.contains(QPointF(pos));
}

void SectionActionButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = capsule();
    const double radius = c.height() / 2;
    // The soft shadow: the capsule in black at 0.18, blurred 6 and 3 down.
    paintTextShadow(p, c, shadowMargin, QColor::fromRgbF(0, 0, 0, 0.18f), QPointF(0, shadowOffset),
                    [radius](QPainter& inner, const QRectF& at, const QColor& color) {
                        QPainterPath shape;
                        shape.addRoundedRect(at, radius, radius);
                        inner.fillPath(shape, color);
                    });
    QPainterPath pill;
    pill.addRoundedRect(c, radius, radius);
    // Drawn over the shadow. The opacity applies to the fill alone; the symbol and the label keep
    // their full colour.
    p.fillPath(pill, withOpacity(colors.primary, fillOpacity()));
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::headline);
    const double symbol = symbolBox();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double contentWidth = symbol + SectionMetrics::actionSpacing + textWidth;
    // Symbol, gap and label are centred as one group, measured with the same font and symbol box
    // as in sizeHint so that they fit the pill.
    double x = c.center().x() - contentWidth / 2;
    KitIcons::paint(p, m_symbol, QRectF(x, c.center().y() - symbol / 2, symbol, symbol), colors.onPrimary,
                    KitIcons::Weight::semibold);
    x += symbol + SectionMetrics::actionSpacing;
    p.setFont(font);
    p.setPen(colors.onPrimary);
    // The extra pixel keeps a fractional text width from clipping the last letter.
    p.drawText(QRectF(x, c.top(), textWidth + 1, c.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace qelt
