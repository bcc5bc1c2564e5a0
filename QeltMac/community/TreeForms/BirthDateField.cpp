/*
 * Shows a birth date as a captioned value with two chips, and opens a popup under a chip to choose
 * either a full day or just a year. Inputs come in through the constructor or setInputs() and
 * refresh() puts them on screen. A chip click builds a popover from a copy of the current inputs,
 * and place() positions and shows it. The popover hands its choice to a callback given by the
 * field, which passes it on to the owner, and then closes and deletes itself. Nothing on the row
 * changes at that moment: the new value appears when the owner calls setInputs(). Both popovers
 * take today() as their upper end.
 */
#include "TreeForms/BirthDateField.h"

#include "CommunityKit/CommunityText.h"
#include "Trees/TreeText.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QAbstractItemView>
#include <QtCore/QStringListModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Narrows the fields to int for QDate. A day that does not exist, such as 31 February, gives an
// invalid QDate, not an error.
QDate toDate(const CalendarMonth::Day& day) { return QDate(int(day.year), int(day.month), int(day.day)); }

// Fixed, so that month and weekday names come out in Russian whatever the system's language.
QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

// A year's capsule stands this far inside its grid cell: twice it is the 6 between cells.
constexpr int yearCellInset = 3;
// The grid's padding, measured to the capsules: 12 from the popover's edges and below its title.
constexpr int yearGridPadding = 12;

// The box of the value and the chips: the surface, outlined in the input border.
class DateBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The half-unit inset centres the 1-wide outline on the middle of the edge pixels; drawn on
    // the bare rect, half of the line would fall outside the widget and be cut.
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, colors.surface);
        painter.setPen(QPen(colors.inputBorder, 1));
        painter.drawPath(path);
    }
};

// A year cell: the selected year bold on a filled capsule, the others plain.
class YearDelegate final : public QStyledItemDelegate {
public:
    // The highlighted year is fixed here for the delegate's life. It does not follow the view's
    // current index, so moving through the grid leaves the capsule where it was.
    YearDelegate(qint64 selected, QObject* parent) : QStyledItemDelegate(parent), m_selected(selected) {}

    // The year is recognised by parsing the cell's text, so the model has to hold plain digits.
    // Font, pen and render hint are changed on the view's own painter, hence the save and restore
    // around them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const KitColors& colors = ViewTheme::current().colors();
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool selected = text.toLongLong() == m_selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // With the inset of 3, a cell 36 high leaves a capsule 30 high, whose corner radius of 15
        // makes its ends full half circles.
        const QRectF cell = QRectF(option.rect).adjusted(yearCellInset, yearCellInset, -yearCellInset, -yearCellInset);
        // Only the selected year has a capsule; the pointer over a year changes nothing.
        if (selected) {
            QPainterPath capsule;
            capsule.addRoundedRect(cell, cell.height() / 2, cell.height() / 2);
            painter->fillPath(capsule, colors.primary);
        }
        painter->setFont(ViewTheme::current().styleFont(KitTextStyle::body, selected ? QFont::Bold : QFont::Normal));
        painter->setPen(selected ? colors.onPrimary : colors.text);
        painter->drawText(cell, Qt::AlignCenter, text);
        painter->restore();
    }

    // The whole cell of the grid: the column's width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The view's grid size, once set, decides the cell, so the hint and the grid cannot
        // disagree. A QListView without one returns an invalid size, and the fixed size below
        // stands in.
        if (const auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid())
            return view->gridSize();
        return {60, 36};
    }

private:
    qint64 m_selected;
};

} // namespace

// MARK: - Chip

BirthPickChip::BirthPickChip(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    // The title is both drawn and measured through text(); changing the text later would leave the
    // accessible name behind, as it is set separately.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measures in the same demi-bold body font that paintEvent() draws with; change the two together
// or the title may not fit its capsule. The 20 is 10 of padding on each side: a title 31.4 wide
// needs 51.4 and gets 52, while one of 15 gets the minimum of 40.
QSize BirthPickChip::sizeHint() const
{
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    return {std::max(40, int(std::ceil(metrics.horizontalAdvance(text()) + 20))),
            std::max(26, int(std::ceil(metrics.height())))};
}

// Everything is drawn here, since QAbstractButton paints nothing of its own. The keyboard focus
// shows as an outline around the translucent fill, and there is no separate look for a pressed
// chip.
void BirthPickChip::paintEvent(QPaintEvent*)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, withOpacity(colors.primary, 0.22));
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 1.5));
        painter.drawPath(path);
    }
    painter.setFont(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
    painter.setPen(colors.text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// MARK: - Date popover

BirthDatePopover::BirthDatePopover(const QString& title, qint64 firstYear, const CalendarMonth::Day& initial,
                                   std::function<void(CalendarMonth::Day)> onPick, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_initial(initial), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("birthDatePopover"));
    // Closing destroys the popover. The field's QPointer then reads null, and that is what lets
    // the chip open a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    fillWithBackground(*this);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(width);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* heading = kitLabel(title, KitTextStyle::headline, std::nullopt, colors.text, this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);

    // Both pickers get the same two limits, 1 January of the first year and today. Different
    // ranges would let one of them hold a day the other cannot show.
    const QDate lowest(int(firstYear), 1, 1);
    const QDate highest = toDate(BirthDateField::today());
    m_calendar = new QCalendarWidget(this);
    m_calendar->setLocale(russian());
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(lowest, highest);
    m_calendar->setAccessibleName(title);
    column->addWidget(m_calendar);

    m_edit = new QDateEdit(this);
    m_edit->setLocale(russian());
    m_edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_edit->setDateRange(lowest, highest);
    m_edit->setAccessibleName(title);
    column->addWidget(m_edit);

    auto* buttons = new QHBoxLayout;
    m_cancel = new TextButton(CommunityText::cancel, TextButtonLook::secondary, this);
    m_cancel->setAutoDefault(false);
    m_ok = new TextButton(okText, TextButtonLook::primary, this);
    m_ok->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);

    // One value behind both pickers: a day chosen in one shows in the other.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        // The comparisons in these two handlers end the echo. A day clicked in the calendar is set
        // in the edit, whose dateChanged comes back here, finds the calendar already on that day
        // and stops.
        if (m_edit->date() != m_calendar->selectedDate())
            m_edit->setDate(m_calendar->selectedDate());
    });
    // Runs for each change of the edit's date, typed or stepped, so the calendar is up to date by
    // the time date() is read from it.
    connect(m_edit, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (m_calendar->selectedDate() != date)
            m_calendar->setSelectedDate(date);
    });
    // Return in the calendar confirms as "ОК" does; a double click only chooses the day.
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { confirm(); });
    // The day grid is an inner view of QCalendarWidget with no accessor, so it is looked up by
    // type. Mouse events of an item view arrive at its viewport, and the filter must sit there and
    // not on the view.
    if (auto* days = m_calendar->findChild<QAbstractItemView*>())
        days->viewport()->installEventFilter(this);
    // Cancelling closes without touching m_onPick, so the owner hears nothing.
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ok, &QPushButton::clicked, this, &BirthDatePopover::confirm);
    // Opens at the day its owner passes now, not at the last one picked.
    setDate(toDate(initial));
}

// The calendar holds the value that counts; the edit is a second view of it, kept equal by the
// handlers in the constructor.
QDate BirthDatePopover::date() const { return m_calendar->selectedDate(); }

// The edit is given what the calendar holds after the call and not the argument. If the calendar
// does not take the date as passed, an invalid one for instance, the two still show the same day.
void BirthDatePopover::setDate(const QDate& date)
{
    m_calendar->setSelectedDate(date);
    m_edit->setDate(m_calendar->selectedDate());
}

void BirthDatePopover::confirm()
{
    const QDate picked = date();
    // A date the pickers cannot give keeps the owner's year, and the first month and day.
    const CalendarMonth::Day day = picked.isValid()
        ? CalendarMonth::Day::fromYearMonthDay(picked.year(), picked.month(), picked.day())
        : CalendarMonth::Day::fromYearMonthDay(m_initial.year, 1, 1);
    // The owner is told first and the popover closes after it. Without a callback it just closes.
    const auto onPick = m_onPick;
    if (onPick)
        onPick(day);
    close();
}

// The calendar treats a double click on a day as activation, which is connected to confirm().
// Swallowing the event keeps the popover open; the first click of the pair has already chosen the
// day. The watched object is not tested, so installing this filter on another widget would silence
// its double clicks too.
bool BirthDatePopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QFrame::eventFilter(watched, event);
}

// Sees the keys that the focused child has not accepted. Accepting the event here keeps it from
// travelling further up.
void BirthDatePopover::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        confirm();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// MARK: - Year popover

std::vector<qint64> BirthYearPopover::years(qint64 firstYear, qint64 lastYear)
{
    // Starting from the larger of the two years means the list is never empty. From 1900 to 2024
    // it holds 125 years, 2024 first; with a first year of 2030 and a last of 2024 it holds 2030
    // alone.
    std::vector<qint64> list;
    for (qint64 year = std::max(firstYear, lastYear); year >= firstYear; --year)
        list.push_back(year);
    return list;
}

BirthYearPopover::BirthYearPopover(qint64 firstYear, qint64 selected, std::function<void(qint64)> onPick,
                                   QWidget* parent)
    : QFrame(parent, Qt::Popup), m_selected(selected), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("birthYearPopover"));
    // As with the date popover, deletion on close is what clears the field's pointer and allows
    // the next opening.
    setAttribute(Qt::WA_DeleteOnClose);
    fillWithBackground(*this);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(width, height);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    // The space from title to list is 12 - 3 = 9; the inset of 3 inside the first row of cells
    // brings the capsules to 12.
    column->setSpacing(yearGridPadding - yearCellInset);
    auto* heading = kitLabel(TreeText::yearDialogTitle, KitTextStyle::headline, std::nullopt, colors.text, this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);

    // These texts are the only store of the years: the delegate, showEvent() and the click
    // handlers parse them back with toLongLong(), which gives 0 for text that is not a plain
    // number.
    QStringList texts;
    for (const qint64 year : years(firstYear, BirthDateField::today().year))
        texts.push_back(QString::number(year)); // plain digits, no group separator
    // QListView takes ownership of neither its model nor its delegate, so each needs a parent to
    // be freed with the popover.
    auto* model = new QStringListModel(texts, this);
    m_list = new QListView(this);
    m_list->setAccessibleName(TreeText::yearDialogTitle);
    m_list->setModel(model);
    m_list->setItemDelegate(new YearDelegate(selected, m_list));
    m_list->setViewMode(QListView::ListMode);
    // Left-to-right flow with wrapping turns the list into a grid filled row by row: 2024, 2023,
    // 2022 and 2021 make the first row when the list starts at 2024. The number of columns follows
    // from the grid size alone.
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    // The highlight belongs to the delegate and a click closes the popover, so the view's own
    // selection has no part to play.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    // Keeping the bar on at all times makes the room for the columns independent of how many years
    // are listed.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the popover's background show through between the years.
    m_list->viewport()->setAutoFillBackground(false);
    // 12 on the left and right and at the bottom, to the capsules: the cells' own inset and
    // the popover's border are part of it.
    const int side = std::max(0, yearGridPadding - yearCellInset - frameWidth());
    // Four cells to a row of the viewport (set when shown), 36 high: a 30-high capsule and the 6 between.
    m_list->setGridSize(QSize((width - 2 * side - m_list->verticalScrollBar()->sizeHint().width()) / columns, 36));
    auto* inset = new QVBoxLayout;
    // With a frame 1 wide, side is 12 - 3 - 1 = 8, and frame, margin and cell inset add up to 12
    // again. The top margin is 0 because the column's spacing has already covered that gap.
    inset->setContentsMargins(side, 0, side, side);
    inset->addWidget(m_list);
    column->addLayout(inset, 1);
    // Covers the mouse; activated below covers the platform's own ways of opening the current
    // item. Both end in pick().
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        pick(index.data(Qt::DisplayRole).toString().toLongLong());
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        pick(index.data(Qt::DisplayRole).toString().toLongLong());
    });
}

// Reports the year as given, without checking that it is listed, and closes afterwards even when
// there is no callback.
void BirthYearPopover::pick(qint64 year)
{
    const auto onPick = m_onPick;
    if (onPick)
        onPick(year);
    close();
}

void BirthYearPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Forces the layout to run now, so the viewport width read next is the real one and the
    // constructor's estimate can be replaced. For a viewport 264 wide, (264 - 1) / 4 gives cells
    // of 65 and rows of 260, which fit; a full quarter of 66 would fill all 264.
    layout()->activate();
    // A pixel short of a quarter: a row of exactly four quarters would wrap.
    m_list->setGridSize(QSize(std::max(20, (m_list->viewport()->width() - 1) / columns), 36));
    // Positions must be computed for the new grid before scrollTo() can centre a row.
    m_list->doItemsLayout();
    const auto* model = m_list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(Qt::DisplayRole).toString().toLongLong() == m_selected) {
            m_list->doItemsLayout();
            // Makes the chosen year the starting point for the arrow keys. The capsule does not
            // depend on it.
            m_list->setCurrentIndex(index);
            m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
            return;
        }
    }
    // A year that is not listed: nothing highlighted, the grid at its top.
    m_list->scrollToTop();
}

// Escape closes without reporting a year; other keys that reach the popover get the default
// handling.
void BirthYearPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// MARK: - Field

BirthDateField::BirthDateField(Inputs inputs, std::function<void(CalendarMonth::Day)> onPickDate,
                               std::function<void(qint64)> onPickYear, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_onPickDate(std::move(onPickDate)),
      m_onPickYear(std::move(onPickYear))
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_caption = kitLabel(m_inputs.label, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, this);
    column->addWidget(m_caption);

    auto* box = new DateBox(this);
    box->setObjectName(QStringLiteral("birthDateBox"));
    box->setFixedHeight(boxHeight);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 5, 0);
    row->setSpacing(8);
    m_value = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.text, box);
    // An ignored width lets the label shrink below its text, so a long value cannot push the chips
    // out of the box. The stretch of 1 on the next line gives it what room the chips leave.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_value, 1);
    m_dateChip = new BirthPickChip(TreeText::pickDate, box);
    m_yearChip = new BirthPickChip(TreeText::pickYear, box);
    row->addWidget(m_dateChip);
    row->addWidget(m_yearChip);
    column->addWidget(box);
    connect(m_dateChip, &QAbstractButton::clicked, this, &BirthDateField::openDatePopover);
    connect(m_yearChip, &QAbstractButton::clicked, this, &BirthDateField::openYearPopover);
    // The value label was created empty; this fills it and sets its colour.
    refresh();
}

// Affects the row and the next popover to be opened. One that is already open keeps the title,
// range and preselection it was built with.
void BirthDateField::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

// isEmpty changes just the colour: the value text is shown either way, so the owner can pass a
// placeholder. The accessible name joins the caption and the value, since the label alone would be
// read without its meaning.
void BirthDateField::refresh()
{
    const KitColors& colors = ViewTheme::current().colors();
    m_caption->setText(m_inputs.label);
    m_value->setText(m_inputs.value);
    setTextColor(m_value, m_inputs.isEmpty ? colors.textSecondary : colors.text);
    m_value->setAccessibleName(m_inputs.label + QStringLiteral(": ") + m_inputs.value);
}

// The fallback day keeps the result valid if the system gives no usable date, because the pickers'
// upper limit and the top of the year grid are built from it.
CalendarMonth::Day BirthDateField::today()
{
    const QDate date = QDate::currentDate();
    if (!date.isValid())
        return CalendarMonth::Day::fromYearMonthDay(2026, 1, 1);
    return CalendarMonth::Day::fromYearMonthDay(date.year(), date.month(), date.day());
}

void BirthDateField::place(QFrame* popover, QWidget* anchor)
{
    // The size must be settled first, as the lines below compute the position from the popover's
    // width and height. For a chip 60 wide and a popover 280 wide, x starts at (60 - 280) / 2 =
    // -110 from the chip.
    popover->adjustSize();
    // Below the chip and centred on it, as a popover's arrow points at its anchor; kept on the screen.
    QPoint at = anchor->mapToGlobal(QPoint((anchor->width() - popover->width()) / 2, anchor->height() + 4));
    // Without a screen there is nothing to clamp to, and the position under the chip is used
    // unchanged.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp requires that its upper bound is not below the lower one; the inner max keeps
        // that true when the popover is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
        // When the popover would pass the bottom edge it goes above the chip with the same gap of
        // 4, but no higher than the top of the available area.
        if (at.y() + popover->height() > area.bottom())
            at.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - popover->height() - 4));
    }
    popover->move(at);
    popover->show();
}

// A popover that still exists blocks a second one; the pointer becomes null when the popover is
// deleted after closing. It is a child of the field and goes with it, and the callback checks
// through its own QPointer that the field is still there before using it.
void BirthDateField::openDatePopover()
{
    if (m_datePopover)
        return;
    QPointer<BirthDateField> self(this);
    m_datePopover = new BirthDatePopover(m_inputs.label, m_inputs.firstYear, m_inputs.initialDay,
                                         [self](CalendarMonth::Day day) {
                                             if (self && self->m_onPickDate)
                                                 self->m_onPickDate(day);
                                         },
                                         this);
    place(m_datePopover, m_dateChip);
}

// Works as openDatePopover() does, with its own pointer and the preselected year in place of the
// day.
void BirthDateField::openYearPopover()
{
    if (m_yearPopover)
        return;
    QPointer<BirthDateField> self(this);
    m_yearPopover = new BirthYearPopover(m_inputs.firstYear, m_inputs.initialYear,
                                         [self](qint64 year) {
                                             if (self && self->m_onPickYear)
                                                 self->m_onPickYear(year);
                                         },
                                         this);
    place(m_yearPopover, m_yearChip);
}

} // namespace qelt
