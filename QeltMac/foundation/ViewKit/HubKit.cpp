/*
 * Builds settings-like pages from nested widgets: a scroll area holds a canvas, the canvas a
 * width-limited column, and the column stacked sections whose cards hold the rows. Colours and
 * fonts are read from the current ViewTheme, either while painting or in a restyle step run once
 * at construction and again on its changed signal. Link rows and cards share the hover highlight:
 * the row records the hover and asks its parent to repaint, and a card then paints the full-width
 * band behind it. Toggle rows store no Boolean of their own; they write through the page's binding
 * and then read it back.
 */
#include "ViewKit/HubKit.h"

#include "Text/RussianPlural.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/KitIcons.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// Plain text format keeps Qt from detecting markup, so a title holding "<b>" shows those
// characters as written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text role and lose its colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// The trailing chevron: a fixed 12 pt semibold symbol in text at 75 %.
class Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent)
        : QWidget(parent)
    {
        const int side = int(std::ceil(KitIcons::boxFor(12)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, QStringLiteral("chevron.right"), QRectF(rect()),
                        withOpacity(ViewTheme::current().colors().text, 0.75), KitIcons::Weight::semibold);
    }
};

// A link row is one element to a reader: a button named by its title, its value and
// badge as the value, and nothing inside it read on its own.
class HubLinkRowAccessible final : public ButtonAccessible {
public:
    // HubLinkRow's constructor stores the spoken value in the accessible description, and text()
    // hands it back as the Value. The row does have child widgets, so the four child functions
    // below must agree in denying them.
    explicit HubLinkRowAccessible(QAbstractButton* row) : ButtonAccessible(row) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->accessibleDescription();
        return ButtonAccessible::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

} // namespace

// With a maximum of 640, a pane of 900 gives 640 and a pane of 500 gives 500; a negative width
// gives 0.
int hubColumnWidth(int paneWidth, int maxWidth)
{
    return std::max(0, std::min(paneWidth, maxWidth));
}

// The members are initialised in their declaration order, which matters here: the column needs the
// canvas as its parent, and the blocks' layout needs the column. The canvas starts without a
// parent and passes to the scroll area in setWidget().
HubPage::HubPage(int maxWidth, QWidget* parent)
    : QScrollArea(parent)
    , m_maxWidth(maxWidth)
    , m_canvas(new QWidget)
    , m_column(new QWidget(m_canvas))
    , m_blocks(new QVBoxLayout(m_column))
{
    setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's size, which gives the two stretches around the column
    // their free width to share.
    setWidgetResizable(true);
    // Sideways only in a pane narrower than the column's least width (a check box's whole
    // text), which it would otherwise cut.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its controls take the focus (and Tab scrolls to them), not the page around them.
    setFocusPolicy(Qt::NoFocus);
    m_blocks->setContentsMargins(24, 20, 24, 20);
    m_blocks->setSpacing(22);
    // No alignment on the blocks: an aligned layout takes its size hint's height, met at
    // its widest, and would squeeze wrapped text at narrow widths. The canvas already
    // gives the column, aligned at its top, the height its blocks need at its width.
    m_centre = new QHBoxLayout(m_canvas);
    m_centre->setContentsMargins(0, 0, 0, 0);
    m_centre->addStretch(1);
    m_centre->addWidget(m_column, 0, Qt::AlignTop);
    m_centre->addStretch(1);
    setWidget(m_canvas);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &HubPage::restyle);
}

void HubPage::addBlock(QWidget* block)
{
    m_blocks->addWidget(block);
}

void HubPage::setBlockSpacing(int spacing)
{
    m_blocks->setSpacing(spacing);
}

void HubPage::alignColumnLeading()
{
    // Item 0 is the stretch before the column. With its factor at 0, the one after the column,
    // still 1, takes the spare width and the column moves to the leading edge.
    m_centre->setStretch(0, 0);
    m_blocks->setContentsMargins(24, 24, 24, 24);
}

void HubPage::restyle()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ViewTheme::current().colors().background);
    setPalette(pal);
    // The viewport and the canvas both lie over the page, so each gets the palette and fills
    // itself with it.
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(pal);
    m_canvas->setAutoFillBackground(true);
    m_canvas->setPalette(pal);
}

// Fixes the column's width to the pane, but not below what the blocks need, that need itself
// capped at the maximum. With a maximum of 640 and blocks needing 360, a pane of 500 gives 500,
// while a pane of 300 gives 360 and the page scrolls sideways.
void HubPage::fitColumn()
{
    const int least = std::min(m_blocks->minimumSize().width(), m_maxWidth);
    m_column->setFixedWidth(std::max(hubColumnWidth(viewport()->width(), m_maxWidth), least));
}

void HubPage::resizeEvent(QResizeEvent* event)
{
    // A scroll area receives its viewport's resizes here, so the column is also fitted again when
    // a scroll bar takes or returns some width.
    QScrollArea::resizeEvent(event);
    fitColumn();
}

HubFooter::HubFooter(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_label(plainLabel(text, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    auto restyle = [this] {
        m_label->setFont(ViewTheme::current().styleFont(KitTextStyle::footnote));
        setTextColor(m_label, withOpacity(ViewTheme::current().colors().text, 0.75));
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
}

void paintHubCard(QPainter& p, const QRectF& rect, const std::function<void(QPainter&)>& inside)
{
    const KitColors& colors = ViewTheme::current().colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-wide outline is centred on its path, so the path lies half a unit inside: for a rect
    // from 0 to 100 it runs from 0.5 to 99.5 and the stroke covers exactly 0 to 100.
    const QRectF plate = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, 10, 10);
    p.fillPath(shape, colors.card);
    if (inside) {
        // The inner save and restore confine the clip, and whatever `inside` sets on the painter,
        // to this step. Left in place, the clip would cut off the outer half of the outline drawn
        // below.
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        inside(p);
        p.restore();
    }
    QPen border(colors.divider, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

namespace {

// Name of the dynamic property by which HubLinkRow::paintEvent recognises a card as its parent and
// leaves the highlight to it.
const char* const kHubCard = "qeltHubCard";

// Paints the plate and, on top of it, the highlight of its hovered row. Child widgets are painted
// after their parent, so the row's text and icons stay above the highlight.
class HubCard : public QWidget {
public:
    explicit HubCard(QWidget* parent)
        : QWidget(parent)
    {
        setProperty(kHubCard, true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        paintHubCard(p, QRectF(rect()));
        // A hovered link row's highlight spans the card's full width, square-cornered.
        for (const HubLinkRow* row : findChildren<HubLinkRow*>(Qt::FindDirectChildrenOnly)) {
            // The rows sit between side margins of 12: in a card 400 wide a row runs from 12 to
            // 388, while the highlight runs from 0 to 400. Only the vertical position and height
            // come from the row.
            if (row->isHovered() && row->isVisible())
                p.fillRect(QRect(0, row->y(), width(), row->height()), colors.hover);
        }
    }
};

} // namespace

HubSection::HubSection(std::optional<QString> header, std::optional<QString> footer, QWidget* parent)
    : QWidget(parent)
    , m_card(new HubCard(this))
    , m_rows(new QVBoxLayout(m_card))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    if (header) {
        m_header = plainLabel(*header, this);
        m_header->setWordWrap(true);
        m_header->setContentsMargins(12, 0, 0, 0);
        m_header->setAccessibleName(*header);
        setAccessibleLeaf(m_header, QAccessible::Heading);
        stack->addWidget(m_header);
    }
    m_rows->setContentsMargins(12, 0, 12, 0);
    m_rows->setSpacing(0);
    stack->addWidget(m_card);
    if (footer) {
        m_footer = new HubFooter(*footer, this);
        m_footer->setContentsMargins(12, 0, 12, 0);
        stack->addWidget(m_footer);
    }
    // Only the header is styled here; a HubFooter follows the theme by itself.
    auto restyle = [this] {
        if (!m_header)
            return;
        m_header->setFont(ViewTheme::current().styleFont(KitTextStyle::footnote, QFont::DemiBold));
        setTextColor(m_header, withOpacity(ViewTheme::current().colors().text, 0.75));
    };
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
}

// The layout makes the row a direct child of the card. Both halves of the hover highlight rely on
// that: the card searches its direct children, and the row looks at its parent. A link row wrapped
// in another widget would paint its own, narrower highlight.
void HubSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

HubDivider::HubDivider(double inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void HubDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The line starts at the inset and runs to the right edge: width 300 and inset 48 give a line
    // of 252. A divider narrower than its inset gets width 0, not a negative one.
    p.fillRect(QRectF(m_inset, 0, std::max(0.0, width() - m_inset), 1), ViewTheme::current().colors().divider);
}

HubIcon::HubIcon(const QString& systemImage, const QColor& color, double size, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_color(color)
    , m_size(size)
{
    // Decoration: the row's title says what the row is.
    setAccessibleHidden(this);
    // Widgets have whole sizes, so a fractional tile size is rounded up: 24.5 gets a widget of 25,
    // with the tile still drawn at 24.5 from the top left corner.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

void HubIcon::paint(QPainter& p, const QString& systemImage, const QColor& color, double size, QPointF at)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Radius and symbol scale with the tile: a size of 24 gives a radius of 5.76 and a symbol size
    // of 12.48. The symbol's box is then centred by halving what the tile leaves over.
    const double r = cornerRadius(size);
    p.drawRoundedRect(QRectF(at, QSizeF(size, size)), r, r);
    const double box = KitIcons::boxFor(symbolSize(size));
    KitIcons::paint(p, systemImage, QRectF(at.x() + (size - box) / 2, at.y() + (size - box) / 2, box, box), Qt::white,
                    KitIcons::Weight::semibold);
    p.restore();
}

void HubIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, m_systemImage, m_color, m_size, QPointF(0, 0));
}

// A value "On" with badge 0 gives just "On", with no separator. With no value and a badge of 0 or
// less the result is an empty string.
QString hubLinkAccessibleValue(const std::optional<QString>& value, int badge)
{
    QStringList parts;
    if (value && !value->isEmpty())
        parts << *value;
    if (badge > 0)
        parts << RussianPlural::newMessagesLabel(badge);
    return parts.join(QStringLiteral(", "));
}

// `content` is moved from first, so the title must be read from m_content. This works because
// m_content is declared before m_title in the class; swapping the two would read a member not yet
// constructed.
HubRowLabel::HubRowLabel(HubRowContent content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_title(new LineLimitedLabel(m_content.title, 2, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_content.systemImage) {
        m_tile = new HubIcon(*m_content.systemImage, m_content.color, 24, this);
        row->addWidget(m_tile, 0, Qt::AlignVCenter);
    }
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // The flexible gap of at least 6 stands between two of the row's 12-point spacings: a
    // spacer takes none of the layout's spacing, so it holds all 18 that follow the title.
    row->addSpacing(12 + 6);
    if (m_content.value && !m_content.value->isEmpty()) {
        m_value = plainLabel(*m_content.value, this);
        // Minimum makes the value's size hint its least width, so in a tight row the title, which
        // may shrink and wrap to two lines, gives way first.
        m_value->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        row->addWidget(m_value, 0, Qt::AlignVCenter);
    }
    // A count of 0 or less creates no badge, so m_badge stays null, as do the tile, value and
    // chevron when absent. restyle() and users of the getters must allow for that.
    if (m_content.badge > 0) {
        const KitColors& colors = ViewTheme::current().colors();
        m_badge = new CountBadge(QString::number(m_content.badge), 12, colors.danger, colors.onDanger, this);
        // Decoration to a reader: a link row says the count in its value.
        setAccessibleHidden(m_badge);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    if (m_content.chevron) {
        m_chevron = new Chevron(this);
        setAccessibleHidden(m_chevron);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    }
    setMinimumHeight(40);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &HubRowLabel::restyle);
}

// Applies the theme to the parts that exist. The tile is left alone, since its colour comes from
// the content, and the chevron needs just a repaint because it reads its colour while painting.
void HubRowLabel::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const QFont body = theme.styleFont(KitTextStyle::body);
    m_title->setFont(body);
    setTextColor(m_title, m_content.titleColor.value_or(theme.colors().text));
    if (m_value) {
        m_value->setFont(body);
        setTextColor(m_value, withOpacity(theme.colors().text, 0.75));
    }
    if (m_badge)
        m_badge->setColors(theme.colors().danger, theme.colors().onDanger);
    if (m_chevron)
        m_chevron->update();
}

// The content is copied into m_content before the rest is moved into the label. That order follows
// the members' declaration order; with m_label declared first, m_content would be copied from an
// emptied value.
HubLinkRow::HubLinkRow(HubRowContent content, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_content(content)
    , m_label(new HubRowLabel(std::move(content), this))
    , m_action(std::move(action))
{
    // The function-local static registers the accessible factory once, when the first link row is
    // built; later rows skip it. The string must match the class's qualified name.
    static const bool readAsOne = [] {
        setAccessibleMaker("qelt::HubLinkRow", [](QWidget* w) -> QAccessibleInterface* {
            return new HubLinkRowAccessible(static_cast<QAbstractButton*>(w));
        });
        return true;
    }();
    Q_UNUSED(readAsOne);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // The label covers the whole row, so without this the mouse would hit the label and its parts
    // instead of the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_content.title);
    setAccessibleDescription(accessibleValue());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // The size hints come from the label, whose fonts may change with the theme, so the layout
        // around the row has to ask for them again.
        updateGeometry();
        update();
    });
}

QString HubLinkRow::accessibleValue() const
{
    return hubLinkAccessibleValue(m_content.value, m_content.badge);
}

// The label is placed by resizeEvent() and not by a layout, so the row has to pass on its size
// itself. A label 28 high still gives a row of 40, one of 52 gives 52.
QSize HubLinkRow::sizeHint() const
{
    QSize size = m_label->sizeHint();
    return {size.width(), std::max(40, size.height())};
}

QSize HubLinkRow::minimumSizeHint() const
{
    QSize size = m_label->minimumSizeHint();
    return {size.width(), std::max(40, size.height())};
}

void HubLinkRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_label->setGeometry(rect());
}

void HubLinkRow::paintEvent(QPaintEvent*)
{
    if (!m_hovered)
        return;
    // Inside a card the card paints it, 12 beyond the row on both sides.
    if (parentWidget() && parentWidget()->property(kHubCard).toBool())
        return;
    QPainter p(this);
    p.fillRect(rect(), ViewTheme::current().colors().hover);
}

void HubLinkRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    // The parent must repaint too: inside a card it paints the highlight, which reaches beyond
    // this row's own area. leaveEvent() does the same to remove it.
    if (parentWidget())
        parentWidget()->update();
    QAbstractButton::enterEvent(event);
}

void HubLinkRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    if (parentWidget())
        parentWidget()->update();
    QAbstractButton::leaveEvent(event);
}

HubSwitch::HubSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(32, 18);
    setFocusPolicy(Qt::TabFocus);
}

void HubSwitch::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? colors.primary : withOpacity(colors.text, 0.2));
    // The radius is half the fixed height of 18, which makes the track's ends full half circles.
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    p.setBrush(Qt::white);
    // At the fixed 32 by 18 the knob is 14 wide. It stands at x = 2 when off and at 32 - 14 - 2 =
    // 16 when on, so a gap of 2 remains on either side.
    const double knob = height() - 4;
    p.drawEllipse(QRectF(isChecked() ? width() - knob - 2 : 2, 2, knob, knob));
    // Reached by Tab: outlined, in the accent on the bare track, in the text's colour on
    // the accent's.
    if (RowKeys::showsFocus(*this)) {
        p.setPen(QPen(isChecked() ? colors.text : colors.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, which keeps the whole stroke inside the widget; the
        // radius shrinks with it, from 9 to 8.25.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8.25, 8.25);
    }
}

// Both functions of the binding must be set: they are called without a test, `get` already by the
// refresh() in this constructor.
HubToggleRow::HubToggleRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> systemImage,
                           const QColor& color, HubBinding isOn, QWidget* parent)
    : QWidget(parent)
    , m_title(plainLabel(title, this))
    , m_switch(new HubSwitch(this))
    , m_isOn(std::move(isOn))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    if (systemImage)
        row->addWidget(new HubIcon(*systemImage, color, 24, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (subtitle && !subtitle->isEmpty()) {
        m_subtitle = plainLabel(*subtitle, this);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_subtitle)
        m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(40);
    m_switch->setAccessibleName(title);
    // The switch writes the value it was flipped to; it never toggles itself.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        // Qt has already flipped the checkable button when clicked arrives. Reading the binding
        // back corrects it if the page kept another value: if `set(true)` is refused and `get`
        // still returns false, the switch goes back to off.
        m_isOn.set(checked);
        refresh();
    });
    refresh();
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &HubToggleRow::restyle);
}

QAbstractButton* HubToggleRow::toggle() const
{
    return m_switch;
}

// setChecked() can emit toggled but not clicked, so this never leads back into the handler that
// writes the binding.
void HubToggleRow::refresh()
{
    m_switch->setChecked(m_isOn.get());
    m_switch->update();
}

void HubToggleRow::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_title, theme.colors().text);
    if (m_subtitle) {
        m_subtitle->setFont(theme.styleFont(KitTextStyle::footnote));
        setTextColor(m_subtitle, m_formLook ? theme.colors().textSecondary : withOpacity(theme.colors().text, 0.75));
    }
    m_switch->update();
}

// Can be called at any time after construction, but there is no way back to the card look. The
// flag is set before restyle() because the subtitle's colour is chosen by it.
void HubToggleRow::useFormLook()
{
    m_formLook = true;
    layout()->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(0);
    restyle();
}

void HubToggleRow::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would pass on to the parent widget, and the release would then go there
    // too. Accepting it brings the release to this row.
    event->accept();
}

// Lets a click on the title or any other free part of the row flip the value. Releasing outside
// the row cancels it, and other buttons do nothing. A click on the switch itself is handled by the
// switch, so one click writes once.
void HubToggleRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The new value is the opposite of what the page holds now, not of what the switch shows,
        // which may be out of date until refresh().
        m_isOn.set(!m_isOn.get());
        refresh();
    }
    event->accept();
}

} // namespace qelt
