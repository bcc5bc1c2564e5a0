/*
 * Builds cards, dividers and clickable rows, and decides who paints a row's hover and focus
 * background. A row with a card plate among its ancestors paints nothing itself: it keeps its
 * hover state and asks the plate to repaint, and the plate reads the state of the rows under it
 * and fills their bands. A row outside a card draws the same background through the same static
 * painter. Colours are read from the theme at painting or restyling, so a theme change needs only
 * a repaint or a restyle.
 */
#include "ChatInfo/InfoRows.h"

#include "ViewKit/HubKit.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// A dynamic property marks the plate, since its class has no Q_OBJECT macro and qobject_cast could
// not pick it out.
const char* const kInfoCardPlate = "qeltInfoCardPlate";

// The plate of an InfoCard, found from a row inside it.
QWidget* plateAbove(const QWidget* row)
{
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kInfoCardPlate).toBool())
            return w;
    }
    return nullptr;
}

class InfoCardPlate : public QWidget {
public:
    explicit InfoCardPlate(QWidget* parent)
        : QWidget(parent)
    {
        setProperty(kInfoCardPlate, true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintHubCard(p, QRectF(rect()), [this](QPainter& inside) {
            // The search is recursive, so rows nested in other containers count too; that is why
            // the position below comes from mapTo and not from the row's own pos(). Hidden rows
            // are skipped even if their hover flag is still set.
            for (const HoverRow* row : findChildren<HoverRow*>()) {
                const bool focused = row->showsFocus();
                if ((!row->hovered() && !focused) || !row->isVisibleTo(this))
                    continue;
                const QPoint top = row->mapTo(this, QPoint(0, 0));
                // Only the vertical extent comes from the row; the band always spans the plate. A
                // row 40 high that maps to y 80 fills 80 to 120 from edge to edge.
                HoverRow::paintBackground(inside, QRectF(0, top.y(), width(), row->height()), row->hovered(),
                                          focused);
            }
        });
    }
};

} // namespace

InfoCard::InfoCard(std::optional<QString> header, std::optional<QString> footer, QWidget* parent)
    : QWidget(parent)
    , m_card(new InfoCardPlate(this))
    , m_rows(new QVBoxLayout(m_card))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    const auto text = [this](const QString& value) {
        auto* label = new QLabel(value, this);
        // Plain text keeps a caption that contains markup characters from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(10, 0, 10, 0);
        return label;
    };
    if (header) {
        m_header = text(*header);
        setAccessibleLeaf(m_header, QAccessible::Heading);
        m_header->setAccessibleName(*header);
        stack->addWidget(m_header);
    }
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    stack->addWidget(m_card);
    if (footer) {
        m_footer = text(*footer);
        m_footer->setWordWrap(true);
        stack->addWidget(m_footer);
    }
    // Runs after both labels exist, because it skips the ones that are null and would leave them
    // without their font and colour until the next theme change.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &InfoCard::restyle);
}

void InfoCard::setHeader(const QString& text)
{
    // A card built without a header has no label to fill, so the call does nothing.
    if (!m_header)
        return;
    m_header->setText(text);
    m_header->setAccessibleName(text);
}

void InfoCard::addRow(QWidget* row)
{
    // The layout belongs to the plate, so adding the row makes it a descendant of the plate;
    // plateAbove depends on that.
    m_rows->addWidget(row);
}

void InfoCard::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    if (m_header) {
        m_header->setFont(theme.styleFont(KitTextStyle::footnote, QFont::DemiBold));
        setTextColor(m_header, theme.colors().textSecondary);
    }
    if (m_footer) {
        m_footer->setFont(theme.styleFont(KitTextStyle::caption));
        setTextColor(m_footer, theme.colors().textSecondary);
    }
    m_card->update();
}

InfoDivider::InfoDivider(double inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void InfoDivider::paint(QPainter& painter, const QRectF& band, double inset)
{
    // The width is clamped at zero: an inset of 56 in a band 40 wide gives 0, not -16, and nothing
    // is drawn.
    const QRectF line(band.left() + inset, band.top(), std::max(0.0, band.width() - inset), thickness);
    painter.fillRect(line, ViewTheme::current().colors().divider);
}

void InfoDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_inset);
}

HoverRow::HoverRow(QWidget* label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // The label only shows; the row takes every click and hover.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action is allowed; calling an empty std::function would throw.
        if (action)
            action();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void HoverRow::paintBackground(QPainter& painter, const QRectF& rect, bool hovered, bool focused)
{
    if (hovered)
        painter.fillRect(rect, ViewTheme::current().colors().hover);
    if (focused)
        RowKeys::paintFocus(painter, rect, 8);
}

bool HoverRow::showsFocus() const
{
    return RowKeys::showsFocus(*this);
}

void HoverRow::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // Hover keeps its value here; the call is made for its repaints, as the plate draws the focus
    // mark of a row in a card.
    setHover(m_hover);
}

void HoverRow::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    setHover(m_hover);
}

void HoverRow::paintEvent(QPaintEvent*)
{
    // Inside a card the card paints it, cut by its corners.
    if (plateAbove(this))
        return;
    QPainter painter(this);
    paintBackground(painter, QRectF(rect()), m_hover, showsFocus());
}

void HoverRow::setHover(bool hover)
{
    m_hover = hover;
    update();
    if (QWidget* plate = plateAbove(this))
        plate->update();
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

QSize HoverRow::sizeHint() const
{
    return m_label->sizeHint();
}

} // namespace qelt
