/*
 * Shows the administration page: the heritage photo and its replacement, the figures as tiles, and
 * a searchable list of accounts with a menu per row. The console port holds the data; its change
 * signals lead to the refresh methods here and to a list model that reads the console's state
 * directly. A delegate paints the rows and tests clicks with the same rectangles, and a chosen
 * menu action goes through act, with a question first where rights are taken away, back to the
 * console. Showing the page starts the loading, and typing in the search loads the accounts after
 * a pause.
 */
#include "Admin/AdminPanelScreen.h"

#include "Admin/AdminStorageScreen.h"
#include "Account/ProfileTexts.h"
#include "Account/UserCardTexts.h"
#include "Appearance/Palette.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowKeys.h"
#include "PaneNavigation/PaneNavigator.h"
#include "ViewKit/IconButton.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qelt {

namespace {

// Name of the dynamic property that carries the decorative flag from markDecorative to the
// accessibility factory installed on the heritage picture.
const char* const decorativeProperty = "qeltDecorative";

// Flips the flag and throws away the widget's cached accessible element, since an element once
// made would keep answering for the old state. The flag is written before the element goes,
// because the factory reads it when it makes the next one. A widget that has no such property yet
// counts as not decorative, so marking it false does nothing.
void markDecorative(QWidget* widget, bool decorative)
{
    if (widget->property(decorativeProperty).toBool() == decorative)
        return;
    widget->setProperty(decorativeProperty, decorative);
    // The element made for the other state goes; the next question makes the right one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

// --- model ---

AdminUsersModel::AdminUsersModel(AdminConsolePort& console, QObject* parent)
    : QAbstractListModel(parent), m_console(console)
{
    // The model stores no rows of its own, so a new list in the console needs only a reset to make
    // the view ask for everything again.
    connect(&console, &AdminConsolePort::usersChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The signal does not say which account became busy or free, so the whole range is repainted.
    // With no rows there would be no valid first or last index, hence the check.
    connect(&console, &AdminConsolePort::busyChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    });
}

// Zero for a list that is still loading or has failed, and for any valid parent, as a flat list
// has no children.
int AdminUsersModel::rowCount(const QModelIndex& parent) const
{
    const auto* loaded = std::get_if<FetchState<std::vector<AdminUser>>::Loaded>(&m_console.users().state);
    return parent.isValid() || !loaded ? 0 : int(loaded->value.size());
}

// Points into the console's own vector, so the result holds only until that list changes. Code
// that runs later, such as a menu action, must copy the account. A row out of range, including the
// -1 of an invalid index, gives null.
const AdminUser* AdminUsersModel::user(int row) const
{
    const auto* loaded = std::get_if<FetchState<std::vector<AdminUser>>::Loaded>(&m_console.users().state);
    return loaded && row >= 0 && row < int(loaded->value.size()) ? &loaded->value[std::size_t(row)] : nullptr;
}

bool AdminUsersModel::isBusy(int row) const
{
    const AdminUser* u = user(row);
    return u && m_console.busyUsers().contains(u->id);
}

// Without a callback, or when it yields no id, no row counts as the administrator's own.
bool AdminUsersModel::isMe(int row) const
{
    const AdminUser* u = user(row);
    const std::optional<QString> me = m_me ? m_me() : std::nullopt;
    return u && me && *me == u->id;
}

// Serves text only; the delegate takes the account itself from user(). A reader hears what the
// painted row shows, joined with commas: the name, the subtitle and, for an administrator, the
// badge.
QVariant AdminUsersModel::data(const QModelIndex& index, int role) const
{
    const AdminUser* u = user(index.row());
    if (!u)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString name = AdminUserRow::displayName(*u);
        return role == Qt::DisplayRole ? name
                                       : name + QStringLiteral(", ") + u->subtitle()
                                             + (u->isAdmin ? QStringLiteral(", ") + AdminTexts::adminBadge : QString());
    }
    return {};
}

// --- row ---

std::vector<std::optional<AdminUserRow::Action>> AdminUserRow::items(bool isMe)
{
    // The menu's order, where an empty entry stands for a separator. Writing to oneself is left
    // out, so one's own row starts with the profile.
    std::vector<std::optional<Action>> items;
    if (!isMe)
        items.push_back(Action::write);
    items.push_back(Action::profile);
    items.push_back(std::nullopt);
    items.push_back(Action::toggleAdmin);
    items.push_back(Action::toggleActive);
    return items;
}

// The two toggles take their titles from the account, because the wording depends on its present
// state; the other two are fixed.
QString AdminUserRow::title(Action action, const AdminUser& user)
{
    switch (action) {
    case Action::toggleAdmin: return user.adminActionTitle();
    case Action::toggleActive: return user.activeActionTitle();
    case Action::write: return UserCardTexts::write;
    case Action::profile: return ProfileTexts::title;
    }
    return {};
}

// An account without a name is shown by its login, so "anna" becomes "@anna"; with no login
// either, only the "@" remains.
QString AdminUserRow::displayName(const AdminUser& user)
{
    const QString name = user.name();
    return name.isEmpty() ? u'@' + user.login.value_or(QString()) : name;
}

// The one place that fixes where the row's button is: painting, clicks, tooltips, menus and
// accessibility all use it. QRect::right() and center() fall short by one on even sizes, which the
// added ones make up for. A row from 0, 60 high, has its centre at 29, so a side of 30 starts at
// 29 - 15 + 1 = 15 and leaves 15 above and below.
QRect AdminUserRow::actionsRect(const QRect& row)
{
    return QRect(row.right() + 1 - AdminUserDelegate::inset - actionsSide, row.center().y() - actionsSide / 2 + 1,
                 actionsSide, actionsSide);
}

// Lays the row out from its right edge inwards: the button, then the badge for an administrator,
// then the point where the texts must end. Without a badge the texts may run on almost to the
// button.
AdminUserRow::Places AdminUserRow::places(const QRect& row, bool isAdmin)
{
    const QRect actions = actionsRect(row);
    Places places;
    int next = actions.left();
    if (isAdmin) {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::caption));
        // Eight points of padding on each side of the text and three above and below: a text 40
        // wide and 14 high gives a badge of 56 by 20.
        const int w = metrics.horizontalAdvance(AdminTexts::adminBadge) + 16;
        const int h = metrics.height() + 6;
        places.badge = QRectF(next - gap - w, row.center().y() + 1 - h / 2.0, w, h);
        next = int(places.badge.left());
    }
    // A gap on either side of the minimum space keeps a long, elided name from touching the badge
    // or the button.
    places.textRight = next - gap - minSpace - gap;
    return places;
}

// --- delegate ---

AdminUserDelegate::AdminUserDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    // The delegate has no widget to repaint, so it passes the spinner's steps on and the screen
    // connects them to the list's viewport.
    connect(&m_spin, &SpinnerSteps::stepped, this, &AdminUserDelegate::spun);
}

void AdminUserDelegate::setSpinning(bool spinning)
{
    m_spin.setTurning(spinning);
}

// The taller of the two text lines and the avatar, plus 6 above and below, but not under
// minRowHeight. With lines of 20 and 16 the texts take 20 + 16 + 1 = 37; beside an avatar 40
// across, the row needs 40 + 12 = 52. The list's fixed height is computed from this too, so rows
// must not be sized in any other way.
int AdminUserDelegate::rowHeight()
{
    const ViewTheme& theme = ViewTheme::current();
    const int lines = QFontMetrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height()
        + QFontMetrics(theme.styleFont(KitTextStyle::footnote)).height() + 1;
    return std::max(minRowHeight, std::max(lines, 2 * AdminUserRow::avatarRadius) + 12);
}

// Turns a left release over the painted button into actionsPressed and reports it as handled.
// Other events are left to the view, so a click elsewhere in the row opens nothing.
bool AdminUserDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !AdminUserRow::actionsRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT actionsPressed(index.row());
    return true;
}

// Shows the button's tooltip only where the button is painted; a busy row has a spinner there
// instead. Passing the rectangle along makes the tooltip vanish once the pointer leaves the
// button.
bool AdminUserDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const auto* model = qobject_cast<const AdminUsersModel*>(index.model());
    if (event->type() != QEvent::ToolTip || !model || model->isBusy(index.row())
        || !AdminUserRow::actionsRect(option.rect).contains(event->pos()))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), AdminUserRow::actionsHelp, view->viewport(), AdminUserRow::actionsRect(option.rect));
    return true;
}

// Does not depend on the index, which the list relies on when it treats its items as uniform in
// size.
QSize AdminUserDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight()};
}

// Paints a row straight from the account, not through the model's roles, so an index from any
// other model draws nothing. The button and badge go exactly where AdminUserRow puts them; moving
// them here alone would part the picture from its clickable area.
void AdminUserDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AdminUsersModel*>(index.model());
    const AdminUser* user = model ? model->user(index.row()) : nullptr;
    if (!user)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const QRect r = option.rect;
    const bool hover = option.state & QStyle::State_MouseOver;
    // The view goes on with the same painter for the following rows, so opacity, pen, font and
    // hint must be restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The hover reaches the list's edges, past the row's content.
    if (hover)
        p->fillRect(r, colors.hover);
    // A hairline at the top of each row but the first, so none is drawn above or below the whole
    // list. It starts past the avatar side by dividerInset and stops one inset short of the right
    // edge.
    if (index.row() > 0)
        p->fillRect(QRectF(r.left() + inset + dividerInset, r.top(), r.width() - 2 * inset - dividerInset, 0.5),
                    colors.divider);
    const int left = r.left() + inset;
    const double side = 2 * AdminUserRow::avatarRadius;
    // Only the avatar of an inactive account is dimmed. The opacity is put back right after it,
    // since the texts mark that state by colour.
    p->setOpacity(user->isActive ? 1.0 : 0.5);
    UserAvatarInput avatar;
    avatar.url = user->avatarUrl;
    avatar.firstName = user->firstName;
    avatar.lastName = user->lastName;
    avatar.radius = AdminUserRow::avatarRadius;
    avatar.colorUserID = user->id;
    m_pictures.paintAvatar(*p, QRectF(left, r.center().y() + 1 - side / 2, side, side), avatar,
                           QStringLiteral("admin:") + user->id);
    p->setOpacity(1.0);
    const QRect actions = AdminUserRow::actionsRect(r);
    // A request in progress replaces the button with a spinner, matching rowMenu and helpEvent,
    // which offer nothing for a busy row.
    if (model->isBusy(index.row())) {
        // The small spinner, 16 across, centred in the control.
        paintSpinner(*p, QRectF(actions).center(), 4, 7, 1.6, m_spin.step(), colors.textSecondary);
    } else {
        // Faint until the pointer is over the row, which keeps a long list calm while the button
        // stays visible.
        p->setOpacity(hover ? 1.0 : 0.35);
        // Set in points as the row's texts are, so it follows the text scale within its 30 points.
        const double icon = KitIcons::boxFor(16 * ViewTheme::current().textScale());
        m_pictures.paintIcon(*p, QStringLiteral("ellipsis.circle"),
                             QRectF(actions.center().x() + 0.5 - icon / 2, actions.center().y() + 0.5 - icon / 2, icon,
                                    icon),
                             withOpacity(colors.text, 0.85));
        p->setOpacity(1.0);
    }
    const int x = left + int(side) + AdminUserRow::gap;
    const AdminUserRow::Places places = AdminUserRow::places(r, user->isAdmin);
    const int right = places.textRight;
    if (user->isAdmin) {
        const QRectF& badge = places.badge;
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(colors.primary, 0.15));
        p->drawRoundedRect(badge, 8, 8);
        p->setPen(colors.text);
        p->setFont(theme.styleFont(KitTextStyle::caption));
        p->drawText(badge, Qt::AlignCenter, AdminTexts::adminBadge);
    }
    const QFont name = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    const QFont footnote = theme.styleFont(KitTextStyle::footnote);
    const int nameHeight = QFontMetrics(name).height();
    const int subHeight = QFontMetrics(footnote).height();
    // Centres the two lines, with 1 between them, as one block. In a row 60 high starting at 0,
    // heights of 20 and 16 give 30 - 37 / 2 = 12, so the name fills 12 to 32 and the subtitle
    // starts at 33.
    const int top = r.center().y() + 1 - (nameHeight + 1 + subHeight) / 2;
    // In a very narrow list the right limit can fall left of the texts' start; the room is then
    // zero, not negative.
    const int room = std::max(0, right - x);
    p->setFont(name);
    p->setPen(colors.text);
    p->drawText(QRect(x, top, room, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(AdminUserRow::displayName(*user), Qt::ElideRight, room));
    p->setFont(footnote);
    const Palette& palette = colors.palette;
    // The danger colour goes through Palette::readable together with the card's colour, as the
    // subtitle is small text lying on that card.
    p->setPen(user->isActive ? withOpacity(colors.text, 0.75)
                             : kitColor(Palette::readable(palette.danger, palette.card, 4.5)));
    p->drawText(QRect(x, top + nameHeight + 1, room, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(footnote).elidedText(user->subtitle(), Qt::ElideRight, room));
    // Drawn last so that neither the hover nor the row's content covers the ring, and pulled in by
    // 1 so it is not clipped at the row's edge.
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(*p, QRectF(r).adjusted(1, 1, -1, -1), 6);
    p->restore();
}

// --- heritage ---

namespace {

// Measuring and painting both take the font from here; a different font in either would cut the
// title or shift it.
QFont heritageButtonFont()
{
    return ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold);
}

double heritageMarkSide()
{
    return KitIcons::boxForFont(heritageButtonFont());
}

} // namespace

// Fixed in both directions, so the layout gives it exactly its size hint. A theme change can alter
// the fonts as well as the colours, hence both a new geometry and a repaint.
AdminHeritageButton::AdminHeritageButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("heritageUpload"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// May be called repeatedly with the same value, as refreshHeritage does. Without the early return,
// a second true would start another timer and lose the id of the first, which could then no longer
// be stopped.
void AdminHeritageButton::setUploading(bool uploading)
{
    if (uploading == isUploading())
        return;
    if (uploading) {
        m_spinTimer = startTimer(80);
    } else {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

// The symbol's square at the left, centred in height; a side of 18 in a button 36 high starts at
// 9. The spinner is drawn in the same square, so one step has to repaint no more than this.
QRect AdminHeritageButton::markRect() const
{
    const int side = int(std::ceil(heritageMarkSide()));
    return {kPadding, (height() - side) / 2, side, side};
}

// Padding, symbol, gap, title and padding again, in the same order as paintEvent places them. The
// height leaves at least 6 above and below the taller of the title and the symbol.
QSize AdminHeritageButton::sizeHint() const
{
    const QFontMetrics metrics(heritageButtonFont());
    const int mark = int(std::ceil(heritageMarkSide()));
    return {kPadding + mark + kGap + metrics.horizontalAdvance(text()) + kPadding,
            std::max({kMinHeight, metrics.height() + 12, mark + 12})};
}

// QPushButton's base class runs timers of its own, so events for other ids must be passed on.
void AdminHeritageButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_spinTimer)
        return QPushButton::timerEvent(event);
    // Twelve steps of 80 ms make one turn in 960 ms. The step is kept when an upload ends, so the
    // next one goes on from there.
    m_spinStep = (m_spinStep + 1) % 12;
    update(markRect());
}

// Draws the whole button without the style's help, so disabled and focused looks have to be drawn
// here as well.
void AdminHeritageButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    QPainterPath capsule;
    const QRectF box(rect());
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, colors.primary);
    // A plain button: neither a press nor the pointer over it changes its look.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The window carries this attribute once the focus has moved by keyboard, so a mouse click
        // alone does not bring up the ring. Its radius shrinks by the same 2.5 as its box to stay
        // parallel to the capsule: 20 becomes 17.5 for a height of 40.
        p.setPen(QPen(colors.onPrimary, 1.5));
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), box.height() / 2 - 2.5, box.height() / 2 - 2.5);
    }
    const QRect mark = markRect();
    if (isUploading())
        // Inside the symbol's box, so the title stays as it stood.
        paintSpinner(p, QRectF(mark).center(), mark.width() / 4.0, mark.width() / 2.0 - 1, 1.6, m_spinStep,
                     colors.onPrimary);
    else
        KitIcons::paint(p, QStringLiteral("square.and.arrow.up"), QRectF(mark), colors.onPrimary);
    p.setFont(heritageButtonFont());
    p.setPen(colors.onPrimary);
    p.drawText(QRect(mark.right() + 1 + kGap, 0, width() - mark.right() - 1 - kGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- figures ---

AdminStatTiles::Tile::Tile(const QString& label, QWidget* parent) : QWidget(parent)
{
    // Read as one figure, "Пользователи: 5", not as its two texts.
    setAccessibleLeaf(this, QAccessible::StaticText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(2);
    value = new QLabel(QStringLiteral("0"), this);
    caption = new QLabel(label, this);
    column->addWidget(value);
    column->addWidget(caption);
    // Only the label for now; refreshStats adds the figure when there is one.
    setAccessibleName(label);
}

void AdminStatTiles::Tile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ViewTheme::current().colors().primary, 0.1));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Makes one tile for each entry of a default AdminStats, only for the labels and their order. The
// real figures are later matched to the tiles by position, so both must come from the same tiles()
// function.
AdminStatTiles::AdminStatTiles(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how many columns fit, so the page's layout must ask heightForWidth
    // instead of taking a fixed hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const auto& [label, count] : AdminStats{}.tiles()) {
        Q_UNUSED(count);
        m_tiles.push_back(new Tile(label, this));
    }
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &AdminStatTiles::restyle);
}

// The labels still belong to their tiles; the caller gets them in tile order to fill in the
// figures.
std::vector<QLabel*> AdminStatTiles::values() const
{
    std::vector<QLabel*> all;
    for (Tile* tile : m_tiles)
        all.push_back(tile->value);
    return all;
}

// A row of n columns has n - 1 gaps, so one gap is added to the width before dividing by column
// plus gap. With a minimum of 150 and a gap of 12, say, 474 gives 486 / 162 = 3 columns and 473
// gives 2. A width too small for one column still gives one, which also protects the divisions by
// this result.
int AdminStatTiles::columns(int width)
{
    return std::max(1, (width + kGap) / (kMinColumn + kGap));
}

// The tallest tile sets the height of them all, so the rows line up.
int AdminStatTiles::tileHeight() const
{
    int height = 0;
    for (Tile* tile : m_tiles)
        height = std::max(height, tile->sizeHint().height());
    return height;
}

// Rows are rounded up: five tiles in three columns give (5 + 2) / 3 = 2 rows and one gap between
// them. It must agree with the placement in resizeEvent, or the last row would be cut off.
int AdminStatTiles::heightForWidth(int width) const
{
    const int cols = columns(width);
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    return rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kGap;
}

// Asks for exactly three columns of the least width, so columns() returns 3 for it.
QSize AdminStatTiles::sizeHint() const
{
    return {3 * kMinColumn + 2 * kGap, heightForWidth(3 * kMinColumn + 2 * kGap)};
}

// New fonts can change the tile height, so after refitting the texts the parent layout is told to
// ask for the size again.
void AdminStatTiles::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    for (Tile* tile : m_tiles) {
        setTextColor(tile->value, theme.colors().text);
        setTextColor(tile->caption, withOpacity(theme.colors().text, 0.75));
    }
    fit();
    updateGeometry();
}

// Starts from the full font sizes each time, so a text that became shorter or got more room grows
// back. It has to run after any change of text, width or theme.
void AdminStatTiles::fit()
{
    const ViewTheme& theme = ViewTheme::current();
    const QFont value = theme.sizeFont(26, QFont::Bold);
    const QFont caption = theme.styleFont(KitTextStyle::subheadline);
    // One line each: a long number shrinks to 0.6 of its size, a long label to 0.8, then is cut.
    const auto shrink = [](QLabel* label, QFont font, double least) {
        const int room = std::max(1, label->width());
        const int wide = QFontMetrics(font).horizontalAdvance(label->text());
        // Scales by room over needed width, down to the given limit. A figure 100 wide in a room
        // of 70 goes from 26 to 18.2 points; in a room of 50 the limit 0.6 holds it at 15.6. A
        // label without width has not been laid out yet and keeps the full size.
        if (wide > room && label->width() > 0)
            font.setPointSizeF(font.pointSizeF() * std::max(least, double(room) / wide));
        label->setFont(font);
    };
    for (Tile* tile : m_tiles) {
        shrink(tile->value, value, 0.6);
        shrink(tile->caption, caption, 0.8);
    }
}

// Places the tiles by hand, as they have no layout. A width of 500 with three columns and a gap of
// 12 gives tiles of (500 - 24) / 3 = 158, at 0, 170 and 340; the 2 points left over stay free at
// the right. The fifth tile, i = 4, lands in column 1 of row 1.
void AdminStatTiles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cols = columns(width());
    const int w = (width() - (cols - 1) * kGap) / cols;
    const int h = tileHeight();
    for (int i = 0; i < int(m_tiles.size()); ++i)
        m_tiles[std::size_t(i)]->setGeometry((i % cols) * (w + kGap), (i / cols) * (h + kGap), w, h);
    // Comes last because the shrinking reads the labels' widths, which follow from the tiles' new
    // geometry.
    fit();
}

// --- screen ---

AdminPanelScreen::AdminPanelScreen(std::shared_ptr<AdminConsolePort> console, PaneNavigator* navigator,
                                   QWidget* parent)
    : AdminPanelScreen(std::move(console), Links{}, navigator, parent)
{
}

AdminPanelScreen::AdminPanelScreen(std::shared_ptr<AdminConsolePort> console, Links links, PaneNavigator* navigator,
                                   QWidget* parent)
    : QWidget(parent), m_console(std::move(console)), m_links(std::move(links)), m_navigator(navigator)
{
    setObjectName(QStringLiteral("adminPanel"));
    // Built from m_links, the member, since the links parameter has been moved from by now.
    m_chats = new DirectChatPort(m_links.people.directChat, this);
    auto* page = new HubPage(760);

    // The heritage photo everyone sees, with its replacement, in one card.
    auto* heritage = new HubSection(std::nullopt, std::nullopt, page->column());
    auto* heritageBody = new QWidget(heritage->card());
    auto* heritageColumn = new QVBoxLayout(heritageBody);
    // With the card's own 12 at the sides: 14 all round.
    heritageColumn->setContentsMargins(2, 14, 2, 14);
    heritageColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new HubIcon(QStringLiteral("photo"), HubTint::teal(), 24, heritageBody));
    m_heritageTitle = new QLabel(AdminTexts::heritageTitle, heritageBody);
    m_heritageTitle->setObjectName(QStringLiteral("heritageTitle"));
    setAccessibleLeaf(m_heritageTitle, QAccessible::Heading);
    m_heritageTitle->setAccessibleName(AdminTexts::heritageTitle);
    titleRow->addWidget(m_heritageTitle, 1);
    heritageColumn->addLayout(titleRow);
    heritageColumn->addWidget(new HubFooter(AdminTexts::heritageHint, heritageBody));
    m_heritagePicture = new QLabel(heritageBody);
    m_heritagePicture->setObjectName(QStringLiteral("heritagePicture"));
    m_heritagePicture->setAlignment(Qt::AlignCenter);
    m_heritagePicture->setFixedHeight(160);
    m_heritagePicture->setMinimumWidth(40);
    // Ignored, so that the pixmap's own width does not become a minimum that keeps the page from
    // narrowing; the minimum set above is what counts.
    m_heritagePicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    heritageColumn->addWidget(m_heritagePicture);
    // Under a photo the strip is decoration to a reader; without one it reads its placeholder.
    setAccessibleElement(m_heritagePicture, [](QWidget* w) -> QAccessibleInterface* {
        return w->property(decorativeProperty).toBool() ? new HiddenAccessible(w) : nullptr;
    });
    auto* upload = new AdminHeritageButton(heritageBody);
    upload->setText(AdminTexts::uploadPhoto);
    connect(upload, &QPushButton::clicked, this, [this] { replaceHeritage(); });
    m_heritageButton = upload;
    heritageColumn->addWidget(m_heritageButton, 0, Qt::AlignLeft);
    heritage->addRow(heritageBody);
    page->addBlock(heritage);

    // The figures: tiles in as many columns of at least 150 as the page holds.
    auto* stats = new QWidget(page->column());
    auto* statsColumn = new QVBoxLayout(stats);
    statsColumn->setContentsMargins(0, 0, 0, 0);
    // Spinner, tiles and note share one column, and refreshStats shows one of the three at a time.
    m_statsSpinner = new QWidget(stats);
    m_statsSpinner->setMinimumHeight(80);
    auto* spinnerRow = new QHBoxLayout(m_statsSpinner);
    spinnerRow->addWidget(new KitSpinner(16, m_statsSpinner), 0, Qt::AlignCenter);
    statsColumn->addWidget(m_statsSpinner);
    m_statTiles = new AdminStatTiles(stats);
    statsColumn->addWidget(m_statTiles);
    for (QLabel* value : m_statTiles->values())
        m_tiles.push_back(value);
    m_statsNote = new QLabel(stats);
    // A failure may carry the server's own words.
    m_statsNote->setTextFormat(Qt::PlainText);
    m_statsNote->setWordWrap(true);
    m_statsNote->hide();
    statsColumn->addWidget(m_statsNote);
    page->addBlock(stats);

    // The accounts: a header with the search beside it, then the list in a card.
    auto* people = new QWidget(page->column());
    auto* peopleColumn = new QVBoxLayout(people);
    peopleColumn->setContentsMargins(0, 0, 0, 0);
    peopleColumn->setSpacing(8);
    auto* peopleHeader = new QHBoxLayout;
    peopleHeader->setSpacing(12);
    m_usersTitle = new QLabel(AdminTexts::users, people);
    m_usersTitle->setObjectName(QStringLiteral("usersTitle"));
    setAccessibleLeaf(m_usersTitle, QAccessible::Heading);
    m_usersTitle->setAccessibleName(AdminTexts::users);
    peopleHeader->addWidget(m_usersTitle);
    peopleHeader->addStretch(1);
    peopleHeader->addSpacing(8);
    m_searchField = new SearchField(QStringLiteral("Поиск"), {}, people);
    m_searchField->setMaximumWidth(260);
    m_searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    peopleHeader->addWidget(m_searchField, 1);
    peopleColumn->addLayout(peopleHeader);
    m_search = m_searchField->lineEdit();
    m_search->setObjectName(QStringLiteral("adminSearch"));
    m_search->setAccessibleName(QStringLiteral("Поиск"));
    m_usersSpinner = new QWidget(people);
    m_usersSpinner->setObjectName(QStringLiteral("adminUsersSpinner"));
    m_usersSpinner->setMinimumHeight(60);
    auto* usersSpinnerRow = new QHBoxLayout(m_usersSpinner);
    usersSpinnerRow->addWidget(new KitSpinner(16, m_usersSpinner), 0, Qt::AlignCenter);
    peopleColumn->addWidget(m_usersSpinner);
    m_usersNote = new QLabel(people);
    m_usersNote->setObjectName(QStringLiteral("adminUsersNote"));
    // A failure may carry the server's own words.
    m_usersNote->setTextFormat(Qt::PlainText);
    m_usersNote->setWordWrap(true);
    m_usersNote->hide();
    peopleColumn->addWidget(m_usersNote);
    auto* list = new HubSection(std::nullopt, std::nullopt, people);
    m_usersCard = list;
    // The rows stand in by their own inset, with the hover reaching the card's edges.
    list->card()->layout()->setContentsMargins(0, 0, 0, 0);
    m_users = new QListView(list->card());
    // Gives readers access to the painted rows, which are not widgets. The screen answers for them
    // through accessibleRows, pressPart and showRowMenu.
    PaintedListAccessible::install(m_users, this);
    m_users->setObjectName(QStringLiteral("adminUsers"));
    m_users->setAccessibleName(AdminTexts::users);
    m_users->setFrameShape(QFrame::NoFrame);
    m_users->setUniformItemSizes(true);
    m_users->setSelectionMode(QAbstractItemView::NoSelection);
    m_users->setMouseTracking(true);
    // As tall as its rows: the page scrolls, the list does not.
    m_users->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_users->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is set by fitUsers, which must run whenever the number of rows or their height
    // changes, as there is no scroll bar to reach hidden rows.
    m_users->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_users->setContextMenuPolicy(Qt::CustomContextMenu);
    // The model keeps a plain reference, so it relies on the screen's shared pointer to keep the
    // console alive.
    m_model = new AdminUsersModel(*m_console, this);
    m_model->setMe(m_links.me);
    m_users->setModel(m_model);
    auto* delegate = new AdminUserDelegate(this);
    m_users->setItemDelegate(delegate);
    relayOutRowsOnTextScale(m_users);
    // Photos and spinner steps arrive between paints. The delegate only draws, so the viewport has
    // to be told to repaint for both.
    connect(&delegate->pictures(), &RowPictures::photoArrived, m_users->viewport(), qOverload<>(&QWidget::update));
    connect(delegate, &AdminUserDelegate::spun, m_users->viewport(), qOverload<>(&QWidget::update));
    // Captures a plain pointer on purpose: the console itself emits the signal, and a shared
    // pointer held by its own connection would keep it from being destroyed.
    connect(m_console.get(), &AdminConsolePort::busyChanged, delegate,
            [delegate, console = m_console.get()] { delegate->setSpinning(!console->busyUsers().isEmpty()); });
    list->addRow(m_users);
    peopleColumn->addWidget(list);
    page->addBlock(people);
    // Needs the titles, the notes, the picture, the list and the model, so it runs only after all
    // of them are made.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &AdminPanelScreen::restyle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* actions = new QWidget;
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(4);
    // Pressing starts a reload, and the console's reloaded signal then tells the button that it
    // ended.
    m_refresh = AdminRefreshButton::make(this, [this] { m_console->reload(); });
    connect(m_console.get(), &AdminConsolePort::reloaded, this, [this] { AdminRefreshButton::ended(m_refresh); });
    m_refresh->setObjectName(QStringLiteral("adminRefresh"));
    actionsRow->addWidget(m_refresh);
    // The server's storage and its cleanup, a page of their own over the same console.
    IconButton* storage = nullptr;
    // Without a navigator there is nowhere to push the storage page, so its button is not made.
    if (navigator) {
        // The button's callback may run after the navigator is gone, hence the guarded pointer.
        // The console is captured as a shared pointer, because the pushed page works with it
        // independently of this screen.
        QPointer<PaneNavigator> pane(navigator);
        storage = new IconButton(QStringLiteral("internaldrive.fill"), AdminTexts::storageTitle, 16, std::nullopt,
                                 [pane, console = m_console] {
                                     if (pane)
                                         pane->push([console](PaneNavigator& nav) { return new AdminStorageScreen(console, &nav); },
                                                    AdminTexts::storageTitle);
                                 });
        storage->setObjectName(QStringLiteral("openStorage"));
        actionsRow->addWidget(storage);
    }
    layout->addWidget(new PaneScaffold(navigator, AdminTexts::title, std::nullopt, actions, page, this));
    m_toast = new Toast(this);
    connect(m_console.get(), &AdminConsolePort::notice, m_toast, [this](const QString& text) { m_toast->setMessage(text); });
    connect(m_chats, &DirectChatPort::failed, m_toast, [this](const QString& text) { m_toast->setMessage(text); });

    connect(m_console.get(), &AdminConsolePort::heritageChanged, this, &AdminPanelScreen::refreshHeritage);
    refreshHeritage();

    // The search asks once the typing pauses; only the newest answer is shown.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchPauseMs);
    // The text is handed over at once, but the load waits. Each change starts the countdown again,
    // so keys pressed closer together than searchPauseMs lead to a single request.
    connect(m_searchField, &SearchField::textChanged, this, [this](const QString& text) {
        m_console->setQuery(text);
        m_searchTimer->start();
    });
    connect(m_searchTimer, &QTimer::timeout, this, [this] { m_console->loadUsers(); });
    // The "⋯" button opens the row's menu under it; the rest of the row takes the context menu.
    connect(delegate, &AdminUserDelegate::actionsPressed, this, [this](int row) {
        const QModelIndex index = m_model->index(row);
        showMenu(index, AdminUserRow::actionsRect(m_users->visualRect(index)).bottomLeft());
    });
    connect(m_users, &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { showMenu(m_users->indexAt(at), at); });
    connect(m_console.get(), &AdminConsolePort::statsChanged, this, &AdminPanelScreen::refreshStats);
    // The console may already hold results from before this screen was made, and it would not
    // signal those again. The direct calls show the present state; the connections take care of
    // later ones.
    refreshStats();
    connect(m_console.get(), &AdminConsolePort::usersChanged, this, &AdminPanelScreen::refreshUsers);
    refreshUsers();
}

// Runs on console changes and on theme changes alike, so it separates the cheap part, which is
// redone each time, from loading the photo, which happens only for a new address.
void AdminPanelScreen::refreshHeritage()
{
    const KitColors& colors = ViewTheme::current().colors();
    const bool uploading = m_console->isUploadingHeritage();
    // The member has a base type; the cast holds because the constructor stores nothing but an
    // AdminHeritageButton in it.
    static_cast<AdminHeritageButton*>(m_heritageButton)->setUploading(uploading);
    m_heritageButton->setEnabled(!uploading && m_console->canPickHeritage());
    m_heritageButton->setText(m_console->heritageButtonTitle());
    const std::optional<QString> address = m_console->heritageImageURL();
    const QUrl url = address ? QUrl(*address) : QUrl();
    // The strip's own colour, rounded: fainter without a photo than under one that loads.
    const bool none = !url.isValid() || url.isEmpty();
    // The colours carry their alpha, so they are written as ARGB; a plain colour name would drop
    // it and make the strip opaque. The selector by object name keeps the rule to this one label.
    m_heritagePicture->setStyleSheet(QStringLiteral("QLabel#heritagePicture { background: %1; border-radius: 10px; color: %2; }")
                                         .arg(withOpacity(colors.primary, none ? 0.08 : 0.1).name(QColor::HexArgb),
                                              withOpacity(colors.text, 0.75).name(QColor::HexArgb)));
    // Whenever the server names a photo, as the strip then shows it (or its wait).
    markDecorative(m_heritagePicture, address.has_value());
    if (none) {
        // Forgetting the address lets the same photo load again if it is removed and later comes
        // back.
        m_heritageShown.reset();
        m_heritagePicture->setPixmap({});
        m_heritagePicture->setText(AdminTexts::heritageEmpty);
        m_heritagePicture->setAccessibleName(AdminTexts::heritageEmpty);
        return;
    }
    m_heritagePicture->setAccessibleName(AdminTexts::heritageTitle);
    // A theme change or an upload starting comes through here with the same address and must not
    // fetch the photo again.
    if (m_heritageShown == address)
        return;
    // Remembered before the load starts, so further calls while it is under way do not start
    // another.
    m_heritageShown = address;
    m_heritagePicture->setText(QString());
    if (KitImageSource* source = KitImageSource::current()) {
        // The answer can come after the page is closed; the guarded pointer then reads as null and
        // the image is dropped.
        QPointer<QLabel> picture(m_heritagePicture);
        source->load(url, m_heritagePicture, [picture](const QImage& image) {
            if (!picture || image.isNull())
                return;
            // Fills the strip, cut rather than letterboxed, inside its rounded corners.
            const QSize area(std::max(1, picture->width()), picture->height());
            // Takes the larger of the two scale factors, so one side fits and the other overflows.
            // An image of 1200 by 800 in a strip of 600 by 160 becomes 600 by 400 and is drawn at
            // y = (160 - 400) / 2 = -120, which cuts 120 from the top and the bottom.
            const QImage filled = image.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QPixmap rounded(area);
            rounded.fill(Qt::transparent);
            QPainter paint(&rounded);
            paint.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPoint(0, 0), area), 10, 10);
            paint.setClipPath(clip);
            paint.drawImage(QPoint((area.width() - filled.width()) / 2, (area.height() - filled.height()) / 2), filled);
            // The painter must be finished with the pixmap before the label takes it.
            paint.end();
            picture->setPixmap(rounded);
        });
    }
}

// Reapplies what was computed from the theme by value: fonts, text colours, the strip's style
// sheet and the list's height. None of these would follow a theme change by themselves.
void AdminPanelScreen::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_heritageTitle->setFont(theme.sizeFont(17, QFont::Bold));
    setTextColor(m_heritageTitle, theme.colors().text);
    m_usersTitle->setFont(theme.styleFont(KitTextStyle::title3, QFont::DemiBold));
    setTextColor(m_usersTitle, theme.colors().text);
    m_statsNote->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_statsNote, theme.colors().text);
    m_usersNote->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_usersNote, theme.colors().text);
    m_heritagePicture->setFont(theme.styleFont(KitTextStyle::body));
    if (m_console)
        refreshHeritage();
    // The row height comes from font metrics, so the list's fixed height has to be worked out
    // again.
    if (m_model)
        fitUsers();
}

void AdminPanelScreen::replaceHeritage()
{
    m_console->replaceHeritage(this);
}

// Removes an open question while the members are still there. Left to QWidget's cleanup of its
// children, it would go only after they had been destroyed. Deleting is harmless when no question
// is open.
AdminPanelScreen::~AdminPanelScreen()
{
    delete m_dialog;
}

// An index outside the tiles gives the note below them, so the result is not null.
QLabel* AdminPanelScreen::statsLabel(int tile) const
{
    return tile >= 0 && tile < int(m_tiles.size()) ? m_tiles[std::size_t(tile)] : m_statsNote;
}

// Loads on each show, including the ones the window system sends, such as after the window was
// minimised. The first show finds the flag false and loads without starting the search timer.
void AdminPanelScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_console->load();
    // Shown again: the search asks for the list anew after its pause, beside the load.
    if (std::exchange(m_shownBefore, true))
        m_searchTimer->start();
}

void AdminPanelScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A page that went away asks for nothing more.
    m_searchTimer->stop();
}

// Picks one of three views: the tiles when there are figures, the note when there is an error, the
// spinner when there is neither. Figures take precedence, since the message is read only without
// them.
void AdminPanelScreen::refreshStats()
{
    const FetchState<AdminStats>& state = m_console->stats();
    const std::optional<AdminStats> stats = state.value();
    const std::optional<QString> message = stats ? std::nullopt : state.errorMessage();
    m_statsNote->setText(message.value_or(QString()));
    m_statsNote->setVisible(message.has_value());
    m_statsSpinner->setVisible(!stats && !message);
    m_statTiles->setVisible(stats.has_value());
    if (stats) {
        const auto tiles = stats->tiles();
        // Bounded by both sizes, as the labels were made earlier from a default AdminStats.
        for (std::size_t i = 0; i < tiles.size() && i < m_tiles.size(); ++i) {
            m_tiles[i]->setText(QString::number(tiles[i].second));
            // Read as one: "Пользователи: 5".
            m_tiles[i]->parentWidget()->setAccessibleName(tiles[i].first + QStringLiteral(": ")
                                                          + m_tiles[i]->text());
        }
        // The figures have just changed in length, so their fonts must be fitted anew.
        m_statTiles->fit();
    }
}

// The same three-way choice as for the figures, with the card as the loaded view. An empty result
// counts as loaded: the card stays, with no rows and no note.
void AdminPanelScreen::refreshUsers()
{
    const FetchState<std::vector<AdminUser>>& state = m_console->users();
    const bool loaded = std::holds_alternative<FetchState<std::vector<AdminUser>>::Loaded>(state.state);
    const std::optional<QString> message = loaded ? std::nullopt : state.errorMessage();
    m_usersNote->setText(message.value_or(QString()));
    m_usersNote->setVisible(message.has_value());
    m_usersSpinner->setVisible(!loaded && !message);
    m_usersCard->setVisible(loaded);
    fitUsers();
}

// Three rows of 52 without a frame give 156. It reads the current row count, so it belongs after
// every change of the list.
void AdminPanelScreen::fitUsers()
{
    m_users->setFixedHeight(m_model->rowCount() * AdminUserDelegate::rowHeight() + 2 * m_users->frameWidth());
}

// Gives an empty menu for a missing or busy account, which showMenu takes as nothing to open. That
// also stops a second request for an account while the first is running.
std::unique_ptr<QMenu> AdminPanelScreen::rowMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    const AdminUser* user = m_model->user(row);
    if (!user || m_model->isBusy(row))
        return menu;
    // A copy, because the menu stays open while the console may replace its list, which would
    // leave the pointer dangling. The actions therefore work on the account as it was when the
    // menu opened.
    const AdminUser account = *user;
    for (const std::optional<AdminUserRow::Action>& item : AdminUserRow::items(m_model->isMe(row))) {
        if (!item) {
            menu->addSeparator();
            continue;
        }
        menu->addAction(AdminUserRow::title(*item, account), this, [this, account, action = *item] {
            act(account, action);
        });
    }
    return menu;
}

// Takes a position in the viewport. A right click below the last row gives an invalid index, whose
// row -1 leads to an empty menu and so to nothing.
void AdminPanelScreen::showMenu(const QModelIndex& index, const QPoint& at)
{
    std::unique_ptr<QMenu> menu = rowMenu(index.row());
    if (menu->isEmpty())
        return;
    // popup() returns at once, so the menu has to outlive this function: the unique pointer lets
    // go of it and the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(m_users->viewport()->mapToGlobal(at));
}

// Describes the painted rows to a reader, with the button as a separate part at the place where it
// is painted.
std::vector<PaintedListRow> AdminPanelScreen::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_users);
    for (PaintedListRow& row : rows) {
        // The rows arrive with their number as id. It must be read before the account's id
        // replaces it further down.
        const int index = row.id.toInt();
        const AdminUser* user = m_model->user(index);
        // A click on the row itself does nothing; its menu and its button do.
        row.pressable = false;
        row.hasMenu = user && !m_model->isBusy(index);
        if (!user)
            continue;
        // An account's id still names the same person after a reload or a new search, where a row
        // number might not; rowOf leads back from it.
        row.id = user->id;
        if (row.hasMenu)
            row.parts.push_back({QStringLiteral("actions"), QRectF(AdminUserRow::actionsRect(row.rect.toRect())),
                                 AdminUserRow::actionsHelp});
    }
    return rows;
}

// Searches anew for each request, as the list may have changed since the reader was given the id;
// -1 means the account is no longer listed.
int AdminPanelScreen::rowOf(const QString& id) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (const AdminUser* user = m_model->user(row); user && user->id == id)
            return row;
    return -1;
}

// The part's name is ignored because a row has just one part. The menu opens at the same point as
// for a click on the button.
void AdminPanelScreen::pressPart(const QString& rowId, const QString&)
{
    if (const int row = rowOf(rowId); row >= 0) {
        const QModelIndex index = m_model->index(row);
        showMenu(index, AdminUserRow::actionsRect(m_users->visualRect(index)).bottomLeft());
    }
}

// The reader gives no pointer position, so the menu opens at the middle of the row.
void AdminPanelScreen::showRowMenu(const QString& id)
{
    if (const int row = rowOf(id); row >= 0) {
        const QModelIndex index = m_model->index(row);
        showMenu(index, m_users->visualRect(index).center());
    }
}

// Carries out a menu choice. The flag given to confirm and toggle selects the right: true for
// administrator, false for active.
void AdminPanelScreen::act(const AdminUser& user, AdminUserRow::Action action)
{
    switch (action) {
    case AdminUserRow::Action::toggleAdmin:
        // Granting needs no question; taking away does.
        if (user.isAdmin)
            confirm(user, true);
        else
            toggle(user, true);
        return;
    case AdminUserRow::Action::toggleActive:
        // As above, blocking an active account asks first, while restoring an inactive one happens
        // at once.
        if (user.isActive)
            confirm(user, false);
        else
            toggle(user, false);
        return;
    case AdminUserRow::Action::write:
        if (m_chats->available())
            openAdminDirectChat(*m_chats, user.id, user.name(), m_navigator);
        else
            m_toast->setMessage(QStringLiteral("Экран в разработке"));
        return;
    case AdminUserRow::Action::profile:
        // The card can fail to open in two ways: no callback was given, or it returned false.
        // Success clears a message left from an earlier attempt.
        if (m_links.people.openUserCard && m_links.people.openUserCard(user.id, m_navigator))
            m_toast->setMessage(std::nullopt);
        else
            m_toast->setMessage(QStringLiteral("Экран в разработке"));
        return;
    }
}

void AdminPanelScreen::toggle(const AdminUser& user, bool admin)
{
    if (admin)
        m_console->toggleAdmin(user);
    else
        m_console->toggleActive(user);
}

// Asks before a right is taken away and returns without waiting; the answer arrives in the
// finished handler.
void AdminPanelScreen::confirm(const AdminUser& user, bool admin)
{
    // One question at a time: a second request is ignored while the first is still open.
    if (m_dialog)
        return;
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The name is whatever the account holds, so any markup in it is shown as written and not
    // rendered.
    box->setTextFormat(Qt::PlainText);
    // The question is the account's name alone, empty for an account without one; the
    // button says what is asked.
    box->setText(user.name());
    const QString action = admin ? user.adminActionTitle() : user.activeActionTitle();
    QPushButton* yes = box->addButton(action, QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirmYes"));
    QPushButton* cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Both Return and Escape lead to cancelling, so the change needs a deliberate choice of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The account is captured by value, since the list it came from may be replaced while the
    // question is open.
    connect(box, &QMessageBox::finished, this, [this, box, yes, user, admin] {
        if (m_dialog != box)
            return;
        // Cleared before acting, because the box is deleted only later and would otherwise still
        // block a new question.
        m_dialog.clear();
        if (box->clickedButton() != yes)
            return;
        toggle(user, admin);
    });
    m_dialog = box;
    box->open();
}

} // namespace qelt
