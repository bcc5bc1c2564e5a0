/*
 * Draws a month of day cells by hand and turns clicks and screen reader presses into signals.
 * After construction m_month changes only in moveTo(), which takes a picture of the old and of the
 * new grid, runs m_slide and lets paintEvent() blend the two; at rest paintEvent() calls
 * paintGrid() directly. Cell positions come from cellIn() for painting, hit tests, tooltips and
 * accessible rows alike, so these agree on where a day lies. While the slide runs, dayAt() and
 * accessibleRows() report no days. The chosen day is only announced: the highlight moves when the
 * owner calls setSelected().
 */
#include "Community/MonthCalendarView.h"

#include "Dates/RuDateFormat.h"
#include "Text/RussianPlural.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>

namespace qelt {

namespace {
constexpr int padding = 10, spacing = 6, rowSpacing = 2, arrowSide = 34;

// A month arrow: a 15-point chevron on no plate, all of its square a hit, in the text colour
// while it may move and faint at an end of the range.
class MonthArrow final : public QAbstractButton {
public:
    MonthArrow(const QString& symbol, const QString& help, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(arrowSide, arrowSide);
        setToolTip(help);
        setAccessibleName(help);
    }

protected:
    // The symbol's box is centred in the 34-point square. The focus ring's pen is 2 points wide
    // and centred on its path, so the path is inset by 1 to keep the whole stroke inside the
    // widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KitColors& colors = ViewTheme::current().colors();
        const double box = KitIcons::boxFor(15);
        KitIcons::paint(painter, m_symbol, QRectF((width() - box) / 2, (height() - box) / 2, box, box),
                        isEnabled() ? colors.text : withOpacity(colors.textSecondary, 0.4), KitIcons::Weight::semibold);
        // Reached by Tab: a ring says where the keys go.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(colors.primary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        }
    }

private:
    QString m_symbol;
};

CalendarMonth::Day firstSupported() { return CalendarMonth::first.firstDay(); }
CalendarMonth::Day lastSupported() { return CalendarMonth::last.lastDay(); }

// Centred in the box as drawText(box, Qt::AlignCenter) centres a line; laid out again only
// when the text or the painter's font changed.
template<typename Header>
void drawCentered(QPainter& painter, const QRect& box, Header& header, const QString& text)
{
    // A template because HeaderText is a private nested type that a free function can't name but
    // can still deduce. prepare() has to come before size(): it lays the text out in the painter's
    // font, and the centring below depends on that measure. Callers therefore set the painter's
    // font first.
    if (header.text != text || header.font != painter.font() || header.laidOut.text().isEmpty()) {
        header.text = text;
        header.font = painter.font();
        header.laidOut = QStaticText(text);
        header.laidOut.setTextFormat(Qt::PlainText);
        header.laidOut.prepare(QTransform(), header.font);
    }
    const QSizeF size = header.laidOut.size();
    painter.drawStaticText(QPointF(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2),
                           header.laidOut);
}
} // namespace

// The month is taken as given, for only moveTo() checks the range, so the caller passes a
// supported one. The three buttons are children of this widget and are deleted with it. relayout()
// comes last because it uses all three.
MonthCalendarView::MonthCalendarView(CalendarMonth month, CalendarMonth::Day today, QWidget* parent)
    : QWidget(parent), m_month(month), m_today(today), m_fromMonth(month)
{
    setObjectName(QStringLiteral("monthCalendar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events come only while a mouse button is held, and the hover plate
    // would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    PaintedListAccessible::install(this, this);
    setAccessibleName(QStringLiteral("Календарь"));
    m_previous = new MonthArrow(QStringLiteral("chevron.left"), QStringLiteral("Предыдущий месяц (←)"), this);
    m_next = new MonthArrow(QStringLiteral("chevron.right"), QStringLiteral("Следующий месяц (→)"), this);
    m_todayButton = new QPushButton(QStringLiteral("Сегодня"), this);
    m_todayButton->setToolTip(QStringLiteral("К текущему месяцу"));
    // A click on the button leaves the keyboard focus where it was; Tab can still reach it.
    m_todayButton->setFocusPolicy(Qt::TabFocus);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { moveTo(m_month.adding(-1)); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { moveTo(m_month.adding(1)); });
    connect(m_todayButton, &QPushButton::clicked, this, [this] { moveTo(CalendarMonth::fromDay(m_today)); });
    // The value is the share of the slide already done, from 0 to 1; paintEvent() reads it as a
    // double and derives both shift and opacity from it.
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    // The title and weekday names stay still during a slide, so a frame asks for the grid area
    // only.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(gridRect()); });
    // Runs when a slide reaches its end, not when moveTo() stops it halfway. Dropping the pictures
    // frees their memory, and the full repaint shows the live grid with its hover plate again.
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        m_from = {};
        m_to = {};
        update();
    });
    // A slide's pictures were painted in the colours and sizes of their moment: a theme
    // switched meanwhile paints them again, so the rest of the slide shows the new one.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        if (!isSliding() || m_from.isNull())
            return;
        m_from = gridPicture(m_fromMonth);
        m_to = gridPicture(m_month);
        update();
    });
    relayout();
}

// Both ends of the range count as enabled. Inside this class the name hides QWidget::isEnabled(),
// so the widget's own state has to be asked for with the QWidget:: prefix.
bool MonthCalendarView::isEnabled(const CalendarMonth::Day& day)
{
    return day >= firstSupported() && day <= lastSupported();
}

void MonthCalendarView::setSelected(std::optional<CalendarMonth::Day> day)
{
    m_selected = day;
    update();
}

// Besides the disc in the grid, today decides whether the button back to the current month is
// shown, hence the relayout.
void MonthCalendarView::setToday(const CalendarMonth::Day& today)
{
    m_today = today;
    relayout();
    update();
}

void MonthCalendarView::setCounts(QHash<CalendarMonth::Day, qint64> counts)
{
    // paintGrid() reads the counts, so while a slide's pictures are on screen the new dots wait
    // for its end.
    m_counts = std::move(counts);
    update();
}

// No repaint is needed: titles are never painted, only read by tooltip() and accessibleRows() when
// asked.
void MonthCalendarView::setTitles(QHash<CalendarMonth::Day, QStringList> titles) { m_titles = std::move(titles); }

// Does nothing for the shown month or one outside the range, so callers may pass adding(-1) or
// adding(1) without checking the ends. A move during a slide cuts it short and starts afresh from
// the month that slide was heading to.
void MonthCalendarView::moveTo(const CalendarMonth& target)
{
    if (target == m_month || target < CalendarMonth::first || target > CalendarMonth::last)
        return;
    // The direction and the old picture both need the old m_month, so they are taken before it is
    // overwritten.
    m_forward = target > m_month;
    m_slide.stop();
    m_from = gridPicture(m_month);
    m_fromMonth = m_month;
    m_month = target;
    // The hovered day belongs to the grid being left; it is found again at the next mouse move
    // after the slide.
    m_hover.reset();
    // Needs the new m_month already in place: it sets the arrows' enabled state and the visibility
    // of the button to today's month.
    relayout();
    m_to = gridPicture(m_month);
    m_slide.setDuration(m_reduceMotion ? reducedDurationMs : durationMs);
    // A hidden widget skips the slide. The finished handler won't run then, so the pictures are
    // dropped here.
    if (isVisible())
        m_slide.start();
    else {
        m_from = {};
        m_to = {};
    }
    // Months differ in their number of weeks, and sizeHint() with them; the fixed vertical policy
    // makes the layout follow the hint.
    updateGeometry();
    update();
    // Sent last, so a listener that reads month() gets the new one. The slide has usually only
    // just begun at this point.
    Q_EMIT monthChanged(m_month);
}

// Diameter of the day's disc. At text scale 1 it is 22 + 8 = 30, the minimum; at 1.5 it is 33 + 8
// = 41.
int MonthCalendarView::cellSide() const { return std::max(30, int(22 * ViewTheme::current().textScale() + 8)); }

// At text scale 1 the sum is 30 + 20 = 50, so the minimum of 52 holds; a disc of 41 gives 61.
int MonthCalendarView::cellHeight() const { return std::max(52, cellSide() + 20); }

int MonthCalendarView::headerHeight() const { return arrowSide; }

QRect MonthCalendarView::gridRect() const
{
    const int top = padding + headerHeight() + spacing + QFontMetrics(ViewTheme::current().styleFont(KitTextStyle::footnote)).height() + spacing;
    // Six rows whatever the month, so the two pictures of a slide have one size even between a
    // five-week and a six-week month. sizeHint() counts the real rows instead.
    const int rows = 6;
    return QRect(padding, top, width() - 2 * padding, rows * cellHeight() + (rows - 1) * rowSpacing);
}

// Asks for 7 * 44 + 20 = 328 points across. The height takes only the top from gridRect() and adds
// the rows this month really has.
QSize MonthCalendarView::sizeHint() const
{
    const QRect grid = gridRect();
    const int rows = m_month.rowCount();
    return QSize(7 * 44 + 2 * padding, grid.top() + rows * cellHeight() + (rows - 1) * rowSpacing + padding);
}

QSize MonthCalendarView::minimumSizeHint() const { return QSize(7 * 34 + 2 * padding, sizeHint().height()); }

// Depends on the width, m_month and m_today, so it is called whenever one of them changes.
// adjustSize() must precede the last move, as the button is placed by its right edge, 6 points
// left of the next arrow.
void MonthCalendarView::relayout()
{
    m_previous->move(padding, padding);
    m_next->move(width() - padding - arrowSide, padding);
    m_previous->setEnabled(m_month.hasPrevious());
    m_next->setEnabled(m_month.hasNext());
    m_todayButton->setVisible(CalendarMonth::fromDay(m_today) != m_month);
    m_todayButton->adjustSize();
    m_todayButton->move(width() - padding - arrowSide - 6 - m_todayButton->width(),
                        padding + (arrowSide - m_todayButton->height()) / 2);
}

void MonthCalendarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Takes the month and the grid as arguments because a slide needs cells of a month that is not the
// shown one, in a picture whose origin is 0, 0. A day near a month's edge can lie in two months'
// grids at different places.
QRect MonthCalendarView::cellIn(const CalendarMonth& month, const CalendarMonth::Day& day, const QRect& grid) const
{
    const auto weeks = month.weeks();
    // Whole points only: a grid of 308 gives (308 - 12) / 7 = 42, and the 2 points left over stay
    // empty at the right. paintEvent() repeats this formula for the weekday names, so the two must
    // change together.
    const int columnWidth = (grid.width() - 6 * rowSpacing) / 7;
    for (size_t row = 0; row < weeks.size(); ++row)
        for (int column = 0; column < 7; ++column)
            if (weeks[row][size_t(column)] == day)
                return QRect(grid.left() + column * (columnWidth + rowSpacing),
                             grid.top() + int(row) * (cellHeight() + rowSpacing), columnWidth, cellHeight());
    return {};
}

QRect MonthCalendarView::cellRect(const CalendarMonth::Day& day) const { return cellIn(m_month, day, gridRect()); }

std::optional<CalendarMonth::Day> MonthCalendarView::dayAt(const QPoint& pos) const
{
    // cellRect() gives places at rest, while the pictures are shifted. Returning no day here
    // switches off hover, clicks and day tooltips for the length of the slide.
    if (isSliding())
        return std::nullopt;
    for (const auto& week : m_month.weeks())
        for (const CalendarMonth::Day& day : week)
            if (cellRect(day).contains(pos))
                return day;
    return std::nullopt;
}

QString MonthCalendarView::dateLine(const CalendarMonth::Day& day)
{
    return RuDateFormat::format(day, u"EEEE") + QStringLiteral(", ") + RuDateFormat::format(day, u"yMMMMd");
}

// The id is the day number as text, which pressRow() compares to find the day again. The rows'
// order is that of the weeks.
std::vector<PaintedListRow> MonthCalendarView::accessibleRows() const
{
    static const RussianPlural::Forms events{QStringLiteral("мероприятие"), QStringLiteral("мероприятия"),
                                             QStringLiteral("мероприятий")};
    std::vector<PaintedListRow> rows;
    if (isSliding())
        return rows;
    for (const auto& week : m_month.weeks())
        for (const CalendarMonth::Day& day : week) {
            PaintedListRow row;
            row.id = QString::number(day.dayNumber());
            row.rect = cellRect(day);
            row.name = dateLine(day);
            // The spoken number is the full count, not the one capped for the dots: seven events
            // read as seven beside four dots. With none, the value stays empty.
            if (const qint64 count = m_counts.value(day); count > 0)
                row.value = RussianPlural::count(count, events);
            row.role = QAccessible::Button;
            row.description = m_titles.value(day).join(QStringLiteral(", "));
            row.selected = m_selected == day;
            row.enabled = isEnabled(day);
            row.hasMenu = false;
            rows.push_back(std::move(row));
        }
    return rows;
}

// Looks only through the month now shown, so an id kept from another month does nothing unless its
// day is in this grid too. Disabled days are passed over, as with a click.
void MonthCalendarView::pressRow(const QString& id)
{
    for (const auto& week : m_month.weeks())
        for (const CalendarMonth::Day& day : week)
            if (QString::number(day.dayNumber()) == id && isEnabled(day))
                Q_EMIT daySelected(day);
}

QString MonthCalendarView::tooltip(const CalendarMonth::Day& day) const
{
    QStringList lines{dateLine(day)};
    const QStringList titles = m_titles.value(day);
    lines << titles;
    return lines.join(QLatin1Char('\n'));
}

// Draws at any origin, into the widget or into a picture. Pictures go without hover, or the plate
// would be frozen into them and slide along.
void MonthCalendarView::paintGrid(QPainter& painter, const CalendarMonth& month, const QRect& grid,
                                  bool withHover) const
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const int side = cellSide();
    for (const auto& week : month.weeks())
        for (const CalendarMonth::Day& day : week) {
            const QRect cell = cellIn(month, day, grid);
            const bool enabled = isEnabled(day);
            // An empty optional equals no day, so without a selection or a hover nothing is
            // marked.
            const bool selected = m_selected == day;
            const bool today = day == m_today;
            const bool outside = CalendarMonth::fromDay(day) != month;
            if (withHover && enabled && m_hover == day) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.hover);
                painter.drawRoundedRect(QRectF(cell), 8, 8);
            }
            // The disc, a gap of 4 and a dot of 6 are centred in the cell as one block, whether or
            // not the day has dots, so numbers stay level along a row. At side 30 in a cell of 52
            // the block is 40 high and starts 6 points down.
            const int contentHeight = side + 4 + 6;
            const QRectF disc(cell.center().x() - side / 2.0 + 0.5, cell.top() + (cell.height() - contentHeight) / 2.0,
                              side, side);
            if (selected || today) {
                // Today gets a faint disc; a day that is both today and selected gets the full
                // one.
                QColor fill = colors.primary;
                if (!selected)
                    fill.setAlphaF(0.3);
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawEllipse(disc);
            }
            QColor ink = selected ? colors.onPrimary : enabled ? (outside ? colors.textSecondary : colors.text)
                                                                : colors.textSecondary;
            if (!enabled && !selected)
                ink.setAlphaF(0.4);
            painter.setPen(ink);
            painter.setFont(theme.sizeFont(14, selected || today ? QFont::DemiBold : QFont::Normal));
            painter.drawText(disc, Qt::AlignCenter, QString::number(day.day));
            // Clamped at both ends: a count of 9 gives 4 dots, a negative one gives none. Four
            // dots take 4 * 6 + 3 * 3 = 33 points, and each step of 9 is a dot and its gap.
            const qint64 dots = std::min<qint64>(std::max<qint64>(m_counts.value(day), 0), maxDots);
            if (dots > 0) {
                const double rowWidth = dots * 6 + (dots - 1) * 3;
                double x = cell.center().x() + 0.5 - rowWidth / 2;
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.primary);
                for (qint64 i = 0; i < dots; ++i, x += 9)
                    painter.drawEllipse(QRectF(x, disc.bottom() + 4, 6, 6));
            }
        }
}

QPixmap MonthCalendarView::gridPicture(const CalendarMonth& month) const
{
    const QRect grid = gridRect();
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: at ratio 2, a grid of 300 by 400 points takes 600 by
    // 800. The ratio is set before the painter opens, so drawing stays in points, and the fill is
    // needed because a new pixmap's content is undefined.
    QPixmap picture(grid.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGrid(painter, month, QRect(QPoint(0, 0), grid.size()), false);
    return picture;
}

void MonthCalendarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    painter.setPen(colors.text);
    painter.setFont(theme.sizeFont(16, QFont::DemiBold));
    const QRect title(padding + arrowSide + spacing, padding, width() - 2 * (padding + arrowSide + spacing),
                      arrowSide);
    drawCentered(painter, title, m_title,
                 RuDateFormat::format(CalendarMonth::Day::fromYearMonthDay(m_month.year, m_month.month, 1), u"yMMMM"));
    const QFont footnote = theme.styleFont(KitTextStyle::footnote);
    painter.setFont(footnote);
    painter.setPen(colors.textSecondary);
    const QRect grid = gridRect();
    const int columnWidth = (grid.width() - 6 * rowSpacing) / 7;
    const int weekdayTop = padding + arrowSide + spacing;
    const int weekdayHeight = QFontMetrics(footnote).height();
    // The index runs 1 to 6 and then 0, so the first name of the array lands in the last column.
    for (int i = 1; i <= 7; ++i)
        drawCentered(painter, QRect(grid.left() + (i - 1) * (columnWidth + rowSpacing), weekdayTop, columnWidth, weekdayHeight),
                     m_weekdays[size_t(i - 1)], RuDateFormat::shortWeekdays[size_t(i % 7)].toString());
    painter.save();
    painter.setClipRect(grid);
    if (isSliding() && !m_from.isNull() && !m_to.isNull()) {
        const double t = m_slide.currentValue().toDouble();
        if (m_reduceMotion) {
            painter.setOpacity(1 - t);
            painter.drawPixmap(grid.topLeft(), m_from);
            painter.setOpacity(t);
            painter.drawPixmap(grid.topLeft(), m_to);
        } else {
            // Going forward on a grid 300 wide, at t = 0.25 the shift is 75: the old picture
            // stands at -75 and the new one at +225, edge to edge. Going back mirrors both signs.
            // The clip set above keeps the moving pictures inside the grid.
            const int shift = int(grid.width() * t);
            const int sign = m_forward ? -1 : 1;
            painter.setOpacity(1 - t);
            painter.drawPixmap(grid.topLeft() + QPoint(sign * shift, 0), m_from);
            painter.setOpacity(t);
            painter.drawPixmap(grid.topLeft() + QPoint(sign * (shift - grid.width()), 0), m_to);
        }
    } else {
        paintGrid(painter, m_month, grid, true);
    }
    painter.restore();
}

void MonthCalendarView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<CalendarMonth::Day> day = dayAt(event->position().toPoint());
    // Moves inside one cell cost nothing; on a change only the cell left and the cell entered are
    // repainted.
    if (day != m_hover) {
        if (m_hover)
            update(cellRect(*m_hover));
        m_hover = day;
        if (m_hover)
            update(cellRect(*m_hover));
        setCursor(day && isEnabled(*day) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void MonthCalendarView::leaveEvent(QEvent* event)
{
    if (m_hover)
        update(cellRect(*m_hover));
    m_hover.reset();
    QWidget::leaveEvent(event);
}

// Acts on the press, not the release. m_selected is left alone here, so the highlight waits for
// setSelected().
void MonthCalendarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<CalendarMonth::Day> day = dayAt(event->position().toPoint()); day && isEnabled(*day))
        Q_EMIT daySelected(*day);
}

void MonthCalendarView::keyPressEvent(QKeyEvent* event)
{
    // The arrows act only while the calendar has the focus.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Left) {
        moveTo(m_month.adding(-1));
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Right) {
        moveTo(m_month.adding(1));
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MonthCalendarView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Escaping comes before the line breaks are put in, or the breaks would be escaped as
        // well. The cell's rectangle makes Qt hide the tooltip once the pointer leaves that day.
        // Days outside the range have tooltips too.
        if (const std::optional<CalendarMonth::Day> day = dayAt(help->pos())) {
            // Plain text: members' titles never render as markup.
            QToolTip::showText(help->globalPos(), tooltip(*day).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")), this,
                               cellRect(*day));
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace qelt
