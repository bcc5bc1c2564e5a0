/*
 * Shows statuses as painted rows in a list view and builds the widget for the user's own row. Rows
 * enter through a model reset; the delegate reads them back whole and paints people, section
 * titles and the fold toggle, while the own and state rows are blank space that the list covers
 * with real widgets, moved after a layout or scroll. Clicks, keys and screen reader presses end in
 * signals, those about a person carrying the author's id, so the host decides what opens. The last
 * row, a thin footer, reports when it comes into view so that more can be loaded.
 */
#include "StatusesPane/StatusRows.h"

#include "Dates/HumanDate.h"
#include "Text/RussianPlural.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowKeys.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace StatusRowText {

QString stamp(const std::optional<Date>& latest, Date now, const QTimeZone& timeZone)
{
    return latest ? HumanDate::chatListStamp(*latest, now, timeZone) : QString();
}

// Gives a line such as "3 статуса · 14:05 · просмотров: 12". The views stand after their label,
// which spares that number a plural form of its own.
QString ownSubtitle(int count, const std::optional<Date>& latest, qint64 views, Date now, const QTimeZone& timeZone)
{
    return QString::number(count) + QLatin1Char(' ')
        + RussianPlural::form(count, QStringLiteral("статус"), QStringLiteral("статуса"), QStringLiteral("статусов"))
        + QStringLiteral(" · ") + stamp(latest, now, timeZone) + QStringLiteral(" · просмотров: ")
        + QString::number(views);
}

QString ownHint(const QString& lifetimeLabel)
{
    // Nothing after "Исчезнет через " until the server's settings name the lifetime.
    if (lifetimeLabel.isEmpty())
        return QString();
    // Lowercased because the label continues a sentence here.
    return QStringLiteral("Исчезнет через ") + lifetimeLabel.toLower();
}

} // namespace StatusRowText

namespace {

// A minimum: person rows grow past it when the text is scaled up.
constexpr double rowHeight = 70;
// Shared by the delegate and the own row, so that their pictures start at the same x.
constexpr double horizontalPadding = 12;

// An empty function means the system clock; calling it unchecked would throw.
Date clockNow(const std::function<Date()>& now) { return now ? now() : Date::now(); }

// The rounded fill of a row: selection wins over hover.
void paintFill(QPainter& painter, const QRectF& button, bool selected, bool hovered, const KitColors& colors)
{
    if (!selected && !hovered)
        return;
    QPainterPath shape;
    shape.addRoundedRect(button, 8, 8);
    painter.fillPath(shape, selected ? colors.selection : colors.hover);
}

} // namespace

StatusRowModel::StatusRowModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset drops the view's current index. The selected author is kept apart from the rows, by
// id, so the highlight returns if that person is still among the new ones.
void StatusRowModel::setRows(std::vector<StatusRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void StatusRowModel::setSelectedAuthor(std::optional<QString> authorId)
{
    if (m_selected == authorId)
        return;
    m_selected = std::move(authorId);
    // The whole range is reported, which covers both the row losing the highlight and the one
    // gaining it. An empty model has no first or last index to report.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

int StatusRowModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StatusRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const StatusRow& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case RowRole: return QVariant::fromValue(row);
    // The highlight is derived from the author id on request, so rows need no flag that could go
    // stale.
    case SelectedRole: return m_selected && *m_selected == row.authorId;
    case Qt::DisplayRole: return row.name;
    case Qt::AccessibleTextRole:
        if (row.kind != StatusRow::Kind::person)
            return row.title;
        return row.name + QStringLiteral(", ") + StatusRowText::stamp(row.latest, Date::now(), QTimeZone::systemTimeZone());
    default: return {};
    }
}

StatusListRow::StatusListRow(QObject* parent) : QStyledItemDelegate(parent) {}

// Paints the rows that are not people. The person case is there to complete the switch, since
// paint handles it before calling this.
void StatusListRow::paintOther(QPainter& painter, const QStyleOptionViewItem& option, const StatusRow& row,
                                   bool hovered, const KitColors& colors) const
{
    const ViewTheme& theme = ViewTheme::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(option.rect);
    switch (row.kind) {
    case StatusRow::Kind::person: break;
    case StatusRow::Kind::section:
        painter.setFont(theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold));
        painter.setPen(colors.primary);
        // The insets of 14 above and 4 below add up to the 18 that sizeHint adds to the font
        // height; change the two together.
        painter.drawText(rect.adjusted(16, 14, -16, -4), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        break;
    case StatusRow::Kind::viewedToggle: {
        const QRectF button = rect.adjusted(inset, 0, -inset, 0);
        // The toggle shows hovering but is not drawn as selected.
        paintFill(painter, button, false, hovered, colors);
        if (RowKeys::showsFocus(option))
            RowKeys::paintFocus(painter, button, 8);
        const QRectF chevron(rect.left() + 14, rect.center().y() - 6, 12, 12);
        KitIcons::paint(painter, row.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                        chevron, colors.textSecondary);
        painter.setFont(theme.styleFont(KitTextStyle::body));
        painter.setPen(colors.text);
        // The text starts at 34: the chevron's 14 inset, its width of 12 and a space of 8.
        painter.drawText(rect.adjusted(34, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        break;
    }
    // Own and state rows lie under embedded widgets and the footer is an empty strip, so nothing
    // is painted.
    case StatusRow::Kind::footer:
    case StatusRow::Kind::own:
    case StatusRow::Kind::state:
        break;
    }
    painter.restore();
}

QSize StatusListRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ViewTheme& theme = ViewTheme::current();
    const StatusRow::Kind kind = index.data(StatusRowModel::RowRole).value<StatusRow>().kind;
    switch (kind) {
    case StatusRow::Kind::person: break;
    case StatusRow::Kind::own:
    case StatusRow::Kind::state:
        // Without an embedHeight callback, which setEmbeds installs, these rows have no height.
        return {option.rect.width(), embedHeight ? embedHeight(kind, option.rect.width()) : 0};
    case StatusRow::Kind::section:
        return {option.rect.width(),
                int(std::ceil(QFontMetricsF(theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold)).height())) + 18};
    case StatusRow::Kind::viewedToggle:
        return {option.rect.width(), int(std::ceil(QFontMetricsF(theme.styleFont(KitTextStyle::body)).height())) + 20};
    case StatusRow::Kind::footer: {
        const bool loading = index.data(StatusRowModel::RowRole).value<StatusRow>().loading;
        // An idle footer still needs 1 pixel: at height 0 its rectangle would be invalid and
        // checkFooter would not report it.
        return {option.rect.width(), loading ? 40 : 1};
    }
    }
    // Measured in the demibold font even for a person whose name is drawn in normal weight, so the
    // height does not depend on what has been seen.
    const QFontMetricsF name(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
    const QFontMetricsF time(theme.styleFont(KitTextStyle::callout));
    // Text heights of 20 and 18 need 56, so the row stays at 70; at 40 and 36 they need 94 and the
    // row grows to that.
    const double texts = name.height() + 2 + time.height() + 16;
    return {option.rect.width(), int(std::ceil(std::max(rowHeight, texts)))};
}

void StatusListRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const StatusRow row = index.data(StatusRowModel::RowRole).value<StatusRow>();
    const bool selected = index.data(StatusRowModel::SelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    if (row.kind != StatusRow::Kind::person) {
        paintOther(*painter, option, row, hovered, colors);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Rows inside the fold are inset further on both sides. authorAt repeats this sum, so the
    // clickable width matches the painted one.
    const double side = inset + (row.nested ? foldInset : 0);
    const QRectF button = QRectF(option.rect).adjusted(side, 0, -side, 0);
    paintFill(*painter, button, selected, hovered, colors);
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(*painter, button, 8);

    const double ringSide = StatusRingPainter::frameSide(radius);
    const QRectF frame(button.left() + horizontalPadding, button.center().y() - ringSide / 2, ringSide, ringSide);
    m_ring.paint(*painter, frame, row.segments, row.unseen, colors);
    UserAvatarInput avatar;
    avatar.url = row.avatarUrl;
    avatar.firstName = row.firstName;
    avatar.lastName = row.lastName;
    avatar.radius = radius;
    avatar.colorUserID = row.authorId;
    m_pictures.paintAvatar(*painter, frame, avatar, row.authorId);

    const double left = frame.right() + 12;
    // In a very narrow list the subtraction goes negative; the width then stays at 0.
    const double width = std::max(0.0, button.right() - horizontalPadding - left);
    // The name is demibold while at least one status is unseen.
    const QFont nameFont = theme.styleFont(KitTextStyle::body, row.unseen >= 1 ? QFont::DemiBold : QFont::Normal);
    const QFont timeFont = theme.styleFont(KitTextStyle::callout);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF timeMetrics(timeFont);
    // Centres the two lines and the 2 between them as one block: with a centre at 35 and heights
    // of 20 and 18 the name starts at 15 and the time at 37.
    const double top = button.center().y() - (nameMetrics.height() + 2 + timeMetrics.height()) / 2;
    painter->setFont(nameFont);
    painter->setPen(colors.text);
    painter->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(row.name, Qt::ElideRight, width));
    painter->setFont(timeFont);
    painter->setPen(colors.textSecondary);
    // Worked out at paint time, so a repaint alone is enough to bring the stamp up to date.
    const QString stamp = StatusRowText::stamp(row.latest, clockNow(m_now), QTimeZone::systemTimeZone());
    painter->drawText(QRectF(left, top + nameMetrics.height() + 2, width, timeMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, timeMetrics.elidedText(stamp, Qt::ElideRight, width));
    painter->restore();
}

// The order matters: the accessible interface comes before the model, and the connection to the
// selection model after it, because setModel creates a new selection model.
StatusRowList::StatusRowList(StatusRowModel* model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new StatusListRow(this))
{
    // The default reading of a list view leaves out the widgets in its viewport; set before
    // the model, whose first signals already ask a listening screen reader for the list.
    PaintedListAccessible::install(this, this);
    setModel(model);
    setItemDelegate(m_delegate);
    // Space acts as Return; the focused row is outlined while the keyboard is in use.
    RowKeys::install(this);
    // Return and a screen reader's press both arrive here. Section, own, state and footer rows do
    // nothing when activated.
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        const StatusRow row = index.data(StatusRowModel::RowRole).value<StatusRow>();
        if (row.kind == StatusRow::Kind::person)
            Q_EMIT viewRequested(row.authorId);
        else if (row.kind == StatusRow::Kind::viewedToggle)
            Q_EMIT viewedToggled();
    });
    // The view paints its rows itself, so a move of the current row has to be announced by hand.
    // The id passed is the row number as text.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (hasFocus() && current.isValid())
            PaintedListAccessible::tellFocus(this, QString::number(current.row()));
    });
    // Section titles and the footer are shorter than the people.
    setUniformItemSizes(false);
    // Qt's own selection is off; the highlight comes from SelectedRole. The current index still
    // moves with the keyboard.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list ends 6 above the column's foot.
    setViewportMargins(0, 0, 0, 6);
    setAccessibleName(QStringLiteral("Статусы"));
    // New rows bring the footer into view again; a page that failed is asked again only
    // at the next scroll.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_rowsBefore = m_model->rowCount(); });
    // An unchanged count asks for nothing, which keeps a failed page from being requested in a
    // loop. The check is put off to the next event loop turn, so the handlers of the reset finish
    // before the footer's position is read.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() != m_rowsBefore)
            QTimer::singleShot(0, this, [this] { checkFooter(); });
    });
    connect(&m_delegate->pictures(), &RowPictures::photoArrived, viewport(), qOverload<>(&QWidget::update));
    // A theme change may alter the fonts and with them the row heights, so the rows are laid out
    // again as well as repainted.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_delegate->ring().clear();
        m_delegate->pictures().invalidate();
        doItemsLayout();
        viewport()->update();
    });
    m_midnight.setSingleShot(true);
    // A single shot that arms itself again, so it follows the real distance to the next midnight
    // instead of a fixed day.
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        viewport()->update();
        scheduleMidnight();
    });
    scheduleMidnight();
}

void StatusRowList::scheduleMidnight()
{
    // "14:05" turns into yesterday's stamp at local midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // Aimed one second past midnight, so the date has already changed when the stamps are redrawn.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0, 1));
    // The lower bound of a second prevents a burst of timeouts close to midnight. The upper bound
    // cuts a 25 hour day short, which costs one extra repaint before the timer is set for the
    // rest.
    m_midnight.start(int(std::clamp<qint64>(now.msecsTo(midnight), 1000, 24 * 3600 * 1000)));
}

// Gives the person a click at this viewport position is meant for, or none for empty space, other
// kinds of row and the side margins.
std::optional<QString> StatusRowList::authorAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return std::nullopt;
    const StatusRow row = index.data(StatusRowModel::RowRole).value<StatusRow>();
    if (row.kind != StatusRow::Kind::person)
        return std::nullopt;
    // The 6-pt margins (and the fold's inset) count as hovering but take no click.
    const double side = StatusListRow::inset + (row.nested ? StatusListRow::foldInset : 0);
    if (point.x() < side || point.x() > viewport()->width() - side)
        return std::nullopt;
    return row.authorId;
}

void StatusRowList::mousePressEvent(QMouseEvent* event)
{
    // Remembered for the release, which counts as a click only on the same row.
    m_pressed = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void StatusRowList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Dragging off the row before letting go cancels the click. Press and release on empty space
    // compare equal, which the checks below then turn away.
    if (index != QModelIndex(m_pressed))
        return;
    // The toggle is clickable over its full width, margins included, unlike the people.
    if (index.isValid() && index.data(StatusRowModel::RowRole).value<StatusRow>().kind == StatusRow::Kind::viewedToggle) {
        Q_EMIT viewedToggled();
        return;
    }
    if (const std::optional<QString> author = authorAt(point))
        Q_EMIT viewRequested(*author);
}

void StatusRowList::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    // Without a current row the kind falls back to the footer, which has no menu.
    const StatusRow::Kind kind =
        index.isValid() ? index.data(StatusRowModel::RowRole).value<StatusRow>().kind : StatusRow::Kind::footer;
    // Emitted here and not passed on, so the base class does not handle the same key again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && index.isValid()) {
        Q_EMIT activated(index);
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    // The menu opens at the middle of the row, as there is no pointer position to go by.
    if (menuKey && index.isValid() && kind == StatusRow::Kind::person) {
        showMenu(index, viewport()->mapToGlobal(visualRect(index).center()));
        return;
    }
    QListView::keyPressEvent(event);
}

void StatusRowList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key comes as a menu asked at the view's middle: it is the keyboard's row the
    // menu is for.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.data(StatusRowModel::RowRole).value<StatusRow>().kind == StatusRow::Kind::person)
            showMenu(current, viewport()->mapToGlobal(visualRect(current).center()));
        // Returns even when no menu was shown; otherwise the row that happens to lie at the view's
        // middle would get one.
        return;
    }
    // The event's global position is mapped to the viewport, the coordinates indexAt expects.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && index.data(StatusRowModel::RowRole).value<StatusRow>().kind == StatusRow::Kind::person)
        showMenu(index, event->globalPos());
}

// Narrows the shown rows to those a screen reader should meet in the list. People keep both press
// and menu, the toggle can be pressed but has no menu, and section titles are plain text.
std::vector<PaintedListRow> StatusRowList::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    for (PaintedListRow& row : PaintedListAccessible::shownRows(*this)) {
        const StatusRow shown = m_model->index(row.id.toInt()).data(StatusRowModel::RowRole).value<StatusRow>();
        switch (shown.kind) {
        case StatusRow::Kind::person: break;
        case StatusRow::Kind::viewedToggle: row.hasMenu = false; break;
        case StatusRow::Kind::section:
            row.role = QAccessible::StaticText;
            row.pressable = false;
            row.hasMenu = false;
            break;
        // Read through their own widgets; the footer is a blank strip.
        case StatusRow::Kind::own:
        case StatusRow::Kind::state:
        case StatusRow::Kind::footer: continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A screen reader's press takes the same path as Return. An id that leads to no row is ignored.
void StatusRowList::pressRow(const QString& id)
{
    const QModelIndex index = PaintedListAccessible::indexOf(*this, id);
    if (index.isValid())
        Q_EMIT activated(index);
}

void StatusRowList::showRowMenu(const QString& id)
{
    const QModelIndex index = PaintedListAccessible::indexOf(*this, id);
    // The kind is checked again, since the menu's actions need an author.
    if (index.isValid() && index.data(StatusRowModel::RowRole).value<StatusRow>().kind == StatusRow::Kind::person)
        showMenu(index, viewport()->mapToGlobal(visualRect(index).center()));
}

// Hands over the widgets for the own and state rows; either may be null. They become children of
// the viewport, so it clips them, and stay hidden until placeEmbeds finds their rows.
void StatusRowList::setEmbeds(QWidget* own, QWidget* state)
{
    m_own = own;
    m_state = state;
    for (QWidget* widget : {own, state})
        if (widget) {
            widget->setParent(viewport());
            widget->hide();
        }
    // The callback reads the members when called, so a later setEmbeds is picked up.
    m_delegate->embedHeight = [this](StatusRow::Kind kind, int width) {
        QWidget* widget = kind == StatusRow::Kind::own ? m_own : m_state;
        // A stack is as high as the page it shows.
        if (auto* stack = qobject_cast<QStackedWidget*>(widget))
            widget = stack->currentWidget();
        if (!widget)
            return 0;
        // Wrapping text makes the height depend on the width, so the row's real width is asked
        // about where the widget supports it.
        return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    };
}

// To be called when an embedded widget's height may have changed: the new layout asks the delegate
// for sizes again, and the widgets are then moved to match.
void StatusRowList::embedsChanged()
{
    doItemsLayout();
    placeEmbeds();
}

void StatusRowList::placeEmbeds()
{
    bool ownShown = false;
    bool stateShown = false;
    // The own row and the feed's state lead the list: the walk ends at the first other row,
    // not at the ten-thousandth, on every scroll step.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex index = m_model->index(i);
        const StatusRow::Kind kind = index.data(StatusRowModel::RowRole).value<StatusRow>().kind;
        if (kind != StatusRow::Kind::own && kind != StatusRow::Kind::state)
            break;
        QWidget* widget = kind == StatusRow::Kind::own ? m_own : m_state;
        if (!widget)
            continue;
        // The rectangle is in viewport coordinates and already includes the scroll offset, so a
        // row scrolled away takes its widget out of view with it.
        QRect rect = visualRect(index);
        rect.setWidth(viewport()->width());
        widget->setGeometry(rect);
        widget->show();
        (kind == StatusRow::Kind::own ? ownShown : stateShown) = true;
    }
    // A widget whose row is no longer in the model would otherwise stay on screen over other rows.
    if (m_own && !ownShown)
        m_own->hide();
    if (m_state && !stateShown)
        m_state->hide();
}

void StatusRowList::updateGeometries()
{
    QListView::updateGeometries();
    placeEmbeds();
}

void StatusRowList::scrollContentsBy(int dx, int dy)
{
    // The base class goes first: the rectangles read afterwards depend on the new offset.
    QListView::scrollContentsBy(dx, dy);
    placeEmbeds();
    checkFooter();
}

void StatusRowList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A taller view can uncover the footer without any scrolling.
    checkFooter();
}

// Emits footerShown when the last row is an idle footer in reach of the view. It may run many
// times for one footer, so the host has to set its loading flag to stop the repeats.
void StatusRowList::checkFooter()
{
    const int rows = m_model->rowCount();
    if (rows == 0 || !isVisible())
        return;
    const QModelIndex last = m_model->index(rows - 1);
    const StatusRow row = last.data(StatusRowModel::RowRole).value<StatusRow>();
    if (row.kind != StatusRow::Kind::footer || row.loading)
        return;
    const QRect rect = visualRect(last);
    // The lower edge counts as shown: in a viewport 600 high a footer at 600 is reported, one at
    // 601 is not.
    if (rect.isValid() && rect.top() <= viewport()->height())
        Q_EMIT footerShown();
}

void StatusRowList::showMenu(const QModelIndex& index, const QPoint& globalPos)
{
    // The id is copied into the actions because popup returns at once and the rows may be replaced
    // while the menu is open.
    const QString author = index.data(StatusRowModel::RowRole).value<StatusRow>().authorId;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Смотреть"), this, [this, author] { Q_EMIT viewRequested(author); });
    menu->addAction(QStringLiteral("Карточка человека"), this, [this, author] { Q_EMIT cardRequested(author); });
    menu->popup(globalPos);
}

StatusOwnRow::StatusOwnRow(QWidget* parent) : QWidget(parent)
{
    // A row that takes the focus and a click: a button to a screen reader, its plus still inside.
    setAccessibleElement(this, [](QWidget* row) -> QAccessibleInterface* {
        return new QAccessibleWidget(row, QAccessible::Button);
    });
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    const ViewTheme& theme = ViewTheme::current();
    auto* row = new QHBoxLayout(this);
    // The «+» lies over the whole row, margins included: 14 in from its trailing edge.
    row->setContentsMargins(int(StatusListRow::inset + horizontalPadding), 8, 14, 8);
    row->setSpacing(12);
    m_avatar = new StatusRingAvatar(this);
    m_avatar->setAddBadge(true);
    // The picture and both labels let the mouse through, so a click on them lands on the row
    // itself.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring and its badge are the row's picture; the row's name says what it is.
    setAccessibleHidden(m_avatar);
    row->addWidget(m_avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = kitLabel(QString(), KitTextStyle::body, QFont::DemiBold, theme.colors().text, this);
    // No line limit: at a large text size in a narrow list it wraps and the row grows.
    m_title->setWordWrap(true);
    // One line: a summary wider than the list is cut with «…» and read whole.
    m_subtitle = new ElidedLabel(QString(), this);
    followTextStyle(m_subtitle, KitTextStyle::callout);
    setTextColor(m_subtitle, theme.colors().textSecondary);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_publish = new IconButton(QStringLiteral("plus.circle"), QStringLiteral("Выложить статус"), 17, std::nullopt,
                               [this] { Q_EMIT publishRequested(); }, this);
    row->addWidget(m_publish);
    // Fills the texts and the avatar at once, so the row is complete before the first real state
    // arrives.
    setState({}, std::nullopt, QString());
}

void StatusOwnRow::setState(UserAvatarInput user, std::optional<Own> own, QString lifetimeLabel)
{
    // The caller's radius is overridden so that this ring is as large as those of the people
    // below.
    user.radius = StatusListRow::radius;
    m_own = std::move(own);
    m_lifetime = std::move(lifetimeLabel);
    // With no unseen ones the arcs are drawn faded; without own statuses there is no ring.
    m_avatar->setAvatar(std::move(user), m_own ? m_own->count : 0, 0);
    refreshTexts();
}

QString StatusOwnRow::subtitle() const
{
    // isHidden tells whether the label itself was hidden, so the answer is right even before the
    // row is on screen.
    return m_subtitle->isHidden() ? QString() : m_subtitle->fullText();
}

// Rebuilds the title, the subtitle and the spoken name together. The stamp is fixed at this
// moment: a repaint alone does not renew it, unlike in the list.
void StatusOwnRow::refreshTexts()
{
    m_title->setText(m_own ? QStringLiteral("Мой статус") : QStringLiteral("Добавить статус"));
    const QString subtitle =
        m_own ? StatusRowText::ownSubtitle(m_own->count, m_own->latest, m_own->views, clockNow(m_now),
                                           QTimeZone::systemTimeZone())
              : StatusRowText::ownHint(m_lifetime);
    m_subtitle->setFullText(subtitle);
    // An empty subtitle is hidden, so it takes no space under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleName(m_title->text() + (subtitle.isEmpty() ? QString() : QStringLiteral(", ") + subtitle));
}

void StatusOwnRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void StatusOwnRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same inset as the list's rows, so the fills line up.
    const QRectF button = QRectF(rect()).adjusted(StatusListRow::inset, 0, -StatusListRow::inset, 0);
    paintFill(painter, button, m_selected, m_hover, ViewTheme::current().colors());
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(painter, button, 8);
}

void StatusOwnRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void StatusOwnRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// Opens the own statuses if there are any, otherwise starts a new one. Mouse and keyboard share
// this choice.
void StatusOwnRow::activate()
{
    if (m_own)
        Q_EMIT viewRequested(m_own->authorId);
    else
        Q_EMIT publishRequested();
}

void StatusOwnRow::mouseReleaseEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // The side margins take no click, as in authorAt.
    if (event->button() == Qt::LeftButton && x >= StatusListRow::inset && x <= width() - StatusListRow::inset)
        activate();
}

void StatusOwnRow::keyPressEvent(QKeyEvent* event)
{
    // Space is handled here because this widget stands outside the list's own key handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusOwnRow::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Фото или ролик…"), this, [this] { Q_EMIT publishRequested(); });
    menu->popup(event->globalPos());
}

} // namespace qelt
