/*
 * Shows the settings hub: a sidebar of rows and a profile card beside the page chosen there, or
 * one of the two at a time when the hub is too narrow for both. Clicks on page rows and the card
 * go through select(), which replaces the navigator's stack and marks the choice; the other rows
 * open a chat or a link through the callbacks in m_links. Changes of theme mode, settings and
 * followed account data end in refresh(), which reads all the values anew and hands them to the
 * rows. Width is settled separately: fitSidebar() measures the rows and place() decides what is
 * visible. build() has to run before any of these, since they use the widgets it makes.
 */
#include "SettingsViews/SettingsHubView.h"

#include "Account/LegalTexts.h"
#include "Account/LocalSettingsPort.h"
#include "Account/SettingsHub.h"
#include "Account/SettingsTexts.h"
#include "Appearance/Palette.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Shell/ThemePort.h"
#include "Text/RussianPlural.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// These lengths are shared by layOut(), sizeHint() and fitSidebar(). Changing a gap in just one of
// them would cut titles that the hint promised to show whole.
constexpr double kInset = 8;
constexpr double kGap = 9;
constexpr double kTile = 22;
constexpr double kMinSpacer = 4;
constexpr double kBadgeSize = 10;

// Worked out from the palette in force at each call, so a repaint is enough to follow a theme
// change.
QColor readableDanger()
{
    const Palette& palette = ViewTheme::current().colors().palette;
    return kitColor(Palette::readable(palette.danger, palette.card, 4.5));
}

// Blank for a name: only horizontal white space; line breaks are not blank here.
bool isBlankName(const QString& name)
{
    // Line breaks are tested first because isSpace() is true for them too. An empty name never
    // enters the loop and so counts as blank, while a name made of a single line break does not.
    for (const QChar c : name) {
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || !c.isSpace())
            return false;
    }
    return true;
}

// The sign-out button: the danger colour made readable on the card, on a card plate.
class LogoutButton final : public QAbstractButton {
public:
    explicit LogoutButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The size hint depends on the font, so the layout has to be told as well as the picture
        // repainted.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        // Adds 12 points on each side of the text. A text 17 high still gives a button of 32, and
        // one 40 high gives 40.
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body));
        // No padding of its own: the label is at least 32 high and as tall as its text.
        return {metrics.horizontalAdvance(text()) + 24, std::max(32, metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Disabled, the whole label fades, its plate with it; a press does not shade it.
        if (!isEnabled())
            p.setOpacity(0.5);
        const KitColors& colors = ViewTheme::current().colors();
        // The half-point inset puts the one-point outline fully inside the widget; drawn on the
        // bare rect, half of it would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colors.divider, 1));
        p.setBrush(colors.card);
        p.drawRoundedRect(box, 8, 8);
        p.setFont(ViewTheme::current().styleFont(KitTextStyle::body));
        p.setPen(readableDanger());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // The corners outside the rounded plate react to clicks as well.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace

// MARK: SidebarRow

SidebarRow::SidebarRow(const QString& title, const QString& icon, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_icon(icon), m_tint(tint)
{
    // A button before and after its page is shown: checkable only to show the page as selected.
    static const bool readable = [] {
        // The static initialiser runs once, with the first row made, so the maker is registered a
        // single time however many rows follow.
        setAccessibleMaker("qelt::SidebarRow", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setText(title);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAccessibleName(title);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
    // Gives the accessible description its first content; later the setters keep it up to date.
    describe();
}

// Zero and negative counts give no badge, 99 stays "99", and 100 already becomes "99+".
// fitSidebar() reserves room for that widest text.
std::optional<QString> SidebarRow::badgeText(qint64 count)
{
    if (count <= 0)
        return std::nullopt;
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// refresh() passes the value in at every change of anything, so an equal one returns before the
// repaint.
void SidebarRow::setValue(std::optional<QString> value)
{
    if (value == m_value)
        return;
    m_value = std::move(value);
    describe();
    update();
}

// The raw count is kept, not the shown text: going from 120 to 150 rebuilds the accessible
// description although the badge still reads "99+".
void SidebarRow::setBadge(qint64 count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    describe();
    update();
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // setChecked() has no effect on a button that is not checkable, so this line must come first.
    // Painting goes by m_selected, not by the checked state.
    setCheckable(true);
    setChecked(selected);
    update();
}

QString SidebarRow::accessibleValue() const
{
    // The count is 64 bits wide and the helper gets an int, so it is capped first: 3000000000 is
    // passed as 2147483647 instead of wrapping.
    return hubLinkAccessibleValue(m_value, int(std::min<qint64>(m_badge, std::numeric_limits<int>::max())));
}

void SidebarRow::describe()
{
    setAccessibleDescription(accessibleValue());
}

// Places the parts for the current size, working inwards from both edges: the tile and title from
// the left, the badge and value from the right. In a row 220 wide the tile spans 8 to 30 and the
// title starts at 39. With a value and no badge the right edge is 212 and 22 points are set aside
// after the title, which leaves 151; a title of 70 then leaves 81 for the value.
SidebarRow::Layout SidebarRow::layOut() const
{
    Layout l;
    const QRectF box = QRectF(rect()).adjusted(kInset, 0, -kInset, 0);
    l.tile = QRectF(box.left(), (height() - kTile) / 2, kTile, kTile);
    double right = box.right();
    // The badge is never shortened. It takes its width off the right edge first, so a badge 20
    // wide in that row moves the edge for the rest from 212 to 183.
    if (const std::optional<QString> badge = badgeText(m_badge)) {
        QFont font = ViewTheme::current().sizeFont(kBadgeSize, QFont::Bold);
        const QSizeF size = CountBadge::sizeFor(*badge, font);
        l.badge = QRectF(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right = l.badge.left() - kGap;
    }
    // These have to be the fonts paintEvent() draws with, otherwise the elided texts would not fit
    // their places.
    const QFontMetricsF titleMetrics(ViewTheme::current().styleFont(KitTextStyle::body));
    const QFontMetricsF valueMetrics(ViewTheme::current().styleFont(KitTextStyle::footnote));
    const double titleLeft = l.tile.right() + kGap;
    const bool hasValue = m_value && !m_value->isEmpty();
    // After the title: the row's spacing and the spacer's 4 points, then, before a value,
    // the spacing again (the badge has its own in `right`).
    const double afterTitle = kGap + kMinSpacer + (hasValue ? kGap : 0);
    // A very narrow row gives a negative number here; it is held at zero so that no rect gets a
    // negative width.
    const double room = std::max(0.0, right - afterTitle - titleLeft);
    // The title keeps its room first; the value takes what is left.
    const double titleWidth = std::min(room, std::ceil(titleMetrics.horizontalAdvance(m_title)));
    l.titleText = titleMetrics.elidedText(m_title, Qt::ElideRight, room);
    l.title = QRectF(titleLeft, 0, titleWidth, height());
    if (hasValue) {
        // This is the title's room less the title's width. When the title fills its room nothing
        // is left, and the value is dropped, not squeezed.
        const double valueRoom = right - (titleLeft + titleWidth + afterTitle);
        if (valueRoom > 0) {
            l.valueText = valueMetrics.elidedText(*m_value, Qt::ElideRight, valueRoom);
            const double w = std::ceil(valueMetrics.horizontalAdvance(l.valueText));
            l.value = QRectF(right - w, 0, w, height());
        }
    }
    return l;
}

// Repeats the layout for the current size, so it returns the text as painted, with any ellipsis,
// and can differ from m_title.
QString SidebarRow::shownTitle() const
{
    return layOut().titleText;
}

// Empty when the row has no value and also when the title has left no room for it.
std::optional<QString> SidebarRow::shownValue() const
{
    const QString text = layOut().valueText;
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Comes to 60 points plus the title: a title of 70 asks for 130, and layOut() at 130 gives it
// exactly 70. The value and the badge are left out; the value may be shortened, and fitSidebar()
// adds the room for a badge.
QSize SidebarRow::sizeHint() const
{
    // The title at the width its layout measures, so that it shows whole at this size.
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body));
    return {int(std::ceil(2 * kInset + kTile + kGap + metrics.horizontalAdvance(m_title) + kGap + kMinSpacer)), kHeight};
}

// Just the tile with its insets, 38 points, so a layout may shrink the row until its title is
// elided.
QSize SidebarRow::minimumSizeHint() const
{
    return {int(2 * kInset + kTile), kHeight};
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    if (m_selected || m_hover) {
        p.setPen(Qt::NoPen);
        // Selection wins over hover, so a chosen row keeps its colour under the pointer.
        p.setBrush(m_selected ? colors.selection : colors.hover);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    const Layout l = layOut();
    HubIcon::paint(p, m_icon, m_tint, kTile, l.tile.topLeft());
    p.setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    p.setPen(colors.text);
    // Drawn to the row's right edge instead of into the measured width, so that rounding cannot
    // clip the last letter; the text is already elided and stays clear of the value.
    p.drawText(QRectF(l.title.left(), 0, width() - l.title.left(), height()), Qt::AlignLeft | Qt::AlignVCenter,
               l.titleText);
    if (!l.valueText.isEmpty()) {
        p.setFont(ViewTheme::current().styleFont(KitTextStyle::footnote));
        p.setPen(withOpacity(colors.text, 0.75));
        p.drawText(l.value, Qt::AlignRight | Qt::AlignVCenter, l.valueText);
    }
    // The same test as in layOut(), so l.badge has been set whenever this branch runs.
    if (const std::optional<QString> badge = badgeText(m_badge)) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.danger);
        p.drawRoundedRect(l.badge, l.badge.height() / 2, l.badge.height() / 2);
        p.setFont(ViewTheme::current().sizeFont(kBadgeSize, QFont::Bold));
        p.setPen(colors.onDanger);
        p.drawText(l.badge, Qt::AlignCenter, *badge);
    }
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(p, QRectF(rect()), 7);
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    // The flag lives here because paintEvent() needs it; the base class still gets the event
    // afterwards.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// MARK: ProfileCard

ProfileCard::ProfileCard(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(SettingsTexts::profile);
    setAccessibleName(SettingsTexts::profile);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // At most two lines each, the second ending in «…» when the text goes on.
    m_name = new LineLimitedLabel(QString(), 2, this);
    m_hint = new LineLimitedLabel(SettingsTexts::profileCardHint, 2, this);
    for (QLabel* label : {m_name, m_hint}) {
        // The labels cover much of the card. Without this they could take the mouse events, and
        // with them the card's cursor and clicks.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    // Makes the placeholder avatar and the fallback name. It needs the row layout and m_name, so
    // it cannot move further up.
    setUser(std::nullopt);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ProfileCard::restyle);
    restyle();
}

// A missing user and a user whose full name is blank both get the fallback name.
QString ProfileCard::displayName(const std::optional<User>& user)
{
    if (!user)
        return SettingsTexts::profileCardFallbackName;
    const QString name = user->fullName();
    return isBlankName(name) ? SettingsTexts::profileCardFallbackName : name;
}

void ProfileCard::setUser(const std::optional<User>& user)
{
    // Compared before m_user is overwritten. The avatar depends only on these three fields, so a
    // refresh caused by some other setting keeps the existing widget instead of building it again.
    // Without a user the test fails and the avatar is made anew.
    const bool same = m_hasUser && user && m_user && user->avatarUrl == m_user->avatarUrl
                      && user->firstName == m_user->firstName && user->lastName == m_user->lastName;
    m_user = user;
    m_hasUser = true;
    m_name->setText(displayName(user));
    if (same && m_avatar)
        return;
    // Null at the first call, which delete allows. Deleting a child widget also takes it out of
    // the layout, so the new avatar can go in at index 0, before the texts.
    delete m_avatar;
    UserAvatarInput input;
    input.radius = 22;
    if (user) {
        input.url = user->avatarUrl;
        input.firstName = user->firstName;
        input.lastName = user->lastName;
    }
    m_avatar = new UserAvatar(input, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, m_avatar, 0, Qt::AlignVCenter);
}

void ProfileCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// The fonts and colours of the labels are set on the labels themselves; the plate is painted by
// the card, hence the update() at the end.
void ProfileCard::restyle()
{
    const KitColors& colors = ViewTheme::current().colors();
    m_name->setFont(ViewTheme::current().styleFont(KitTextStyle::headline));
    setTextColor(m_name, colors.text);
    m_hint->setFont(ViewTheme::current().styleFont(KitTextStyle::footnote));
    setTextColor(m_hint, withOpacity(colors.text, 0.75));
    update();
}

void ProfileCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    p.setPen(QPen(colors.divider, 1));
    p.setBrush(m_selected ? colors.selection : colors.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(p, QRectF(rect()), 10);
}

// MARK: SettingsHubView

SettingsHubView::SettingsHubView(bool compact, SettingsHubLinks links, LocalSettingsPort& settings,
                                 ThemePort& theme, QWidget* parent)
    : QWidget(parent), m_compact(compact), m_links(std::move(links)), m_settings(settings), m_theme(theme)
{
    setObjectName(QStringLiteral("settingsHub"));
    // The navigator has to exist before build(), where PaneStack takes a reference to it.
    // Appearance is its root page.
    m_navigator = std::make_unique<PaneNavigator>(
        [this](PaneNavigator& navigator) { return m_links.page(SettingsPage::appearance, navigator); },
        SettingsPages::title(SettingsPage::appearance));
    build();
    connect(&m_theme, &ThemePort::appearanceChanged, this, &SettingsHubView::refresh);
    connect(&m_settings, &LocalSettingsPort::weakNetModeChanged, this, &SettingsHubView::refresh);
    connect(&m_settings, &LocalSettingsPort::eventBadgeDaysChanged, this, &SettingsHubView::refresh);
    // `this` is the context the notifications are bound to, since the lambda uses the hub.
    m_links.follow(this, [this] { refresh(); });
    refresh();
}

// Left to itself the stack would be deleted with the hub's other children by QWidget's destructor.
// That runs after the members are destroyed, so the stack would be left with a reference to a dead
// navigator.
SettingsHubView::~SettingsHubView()
{
    // The pane's page goes before its navigator.
    delete m_stack;
}

// Makes all the widgets once, from the constructor; afterwards they are only shown, hidden,
// resized and restyled. refresh() fills in the values, so the rows start without them.
void SettingsHubView::build()
{
    fillWithBackground(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = plainScrollArea(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setFixedWidth(m_compact ? kCompactSidebar : kWideSidebar);
    m_sidebarContent = new QWidget;
    m_sidebarContent->setObjectName(QStringLiteral("settingsSidebarContent"));
    auto* column = new QVBoxLayout(m_sidebarContent);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);

    // Header: the title, and the connection line while not online.
    auto* header = new QWidget(m_sidebarContent);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(6, 0, 6, 0);
    headerColumn->setSpacing(2);
    auto* title = kitLabel(SettingsTexts::title, KitTextStyle::title2, QFont::Bold, ViewTheme::current().colors().text,
                           header);
    headerColumn->addWidget(title);
    m_net = new NetStatusLabel(NetStatus::online, KitTextStyle::footnote, std::nullopt, header);
    m_net->hide();
    headerColumn->addWidget(m_net);
    column->addWidget(header);

    m_card = new ProfileCard(m_sidebarContent);
    connect(m_card, &QAbstractButton::clicked, this, [this] { select(SettingsPage::profile); });
    column->addWidget(m_card);

    // Makes a row that performs an action and has no page. It is not entered in m_rows, so
    // showSelection() never marks it.
    const auto link = [this](const QString& title, const QString& icon, const QColor& tint, auto action) {
        auto* r = new SidebarRow(title, icon, tint, m_sidebarContent);
        connect(r, &QAbstractButton::clicked, this, action);
        return r;
    };
    m_adminChat = link(SettingsTexts::admins, QStringLiteral("shield.fill"), HubTint::teal(),
                       [this] { openAdminChat(); });
    m_suggestions = link(SettingsTexts::suggestions, QStringLiteral("lightbulb.fill"), HubTint::orange(),
                         [this] { openSuggestionsChat(); });
    // The address is asked for inside the click handler, so the link follows legal data that
    // arrived after the sidebar was built.
    m_privacyLink = link(LegalTexts::privacy, QStringLiteral("hand.raised.fill"), HubTint::blue(),
                         [this] { openLink(m_links.legalLinks().privacy); });
    m_supportLink = link(LegalTexts::support, QStringLiteral("questionmark.circle.fill"), HubTint::green(),
                         [this] { openLink(m_links.legalLinks().support); });

    using P = SettingsPage;
    column->addWidget(group(std::nullopt, {pageRow(P::appearance), pageRow(P::storage), pageRow(P::notifications),
                                           pageRow(P::calls), pageRow(P::events)}));
    column->addWidget(group(std::nullopt, {pageRow(P::privacy), pageRow(P::security)}));
    // The administrators' rows share one box, so refresh() hides them together with their caption
    // in a single call.
    m_adminGroup = group(SettingsTexts::sectionAdmin, {m_adminChat, pageRow(P::moderation), pageRow(P::reports),
                                                       pageRow(P::statuses), pageRow(P::adminPanel)});
    m_adminGroup->setObjectName(QStringLiteral("adminGroup"));
    column->addWidget(m_adminGroup);
    column->addWidget(group(std::nullopt, {pageRow(P::shortcuts), pageRow(P::launchAtLogin)}));
    column->addWidget(group(std::nullopt, {m_suggestions, pageRow(P::rules), m_privacyLink, m_supportLink,
                                           pageRow(P::updates), pageRow(P::about)}));

    auto* logout = new LogoutButton(m_sidebarContent);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setText(SettingsTexts::logout);
    connect(logout, &QAbstractButton::clicked, this, &SettingsHubView::confirmLogout);
    m_logout = logout;
    column->addWidget(m_logout);

    m_footer = kitLabel(SettingsTexts::footer(m_links.version, m_links.build), KitTextStyle::caption, std::nullopt,
                        withOpacity(ViewTheme::current().colors().text, 0.75), m_sidebarContent);
    m_footer->setAlignment(Qt::AlignHCenter);
    m_footer->setWordWrap(true);
    column->addWidget(m_footer);
    column->addStretch(1);
    // The link rows are made before the pages' rows: Tab follows the order shown.
    QWidget* previous = nullptr;
    // The search goes depth first through the groups, and group() has made the rows children of
    // their box in the order shown. That is why this runs after the last group has been added.
    for (QWidget* stop : m_sidebarContent->findChildren<QWidget*>()) {
        if (!(stop->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    m_sidebar->setWidget(m_sidebarContent);
    row->addWidget(m_sidebar);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    row->addWidget(divider);
    m_divider = divider;

    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    m_backBar = new QWidget(m_detail);
    auto* bar = new QHBoxLayout(m_backBar);
    bar->setContentsMargins(12, 8, 12, 8);
    // The arrow belongs to the visible text only; the accessible name set below leaves it out.
    m_back = new QPushButton(QStringLiteral("‹ ") + backText, m_backBar);
    m_back->setObjectName(QStringLiteral("settingsBack"));
    m_back->setFlat(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setAccessibleName(backText);
    connect(m_back, &QPushButton::clicked, this, &SettingsHubView::back);
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_backBar->hide();
    detail->addWidget(m_backBar);
    m_stack = new PaneStack(*m_navigator, m_detail);
    detail->addWidget(m_stack, 1);
    row->addWidget(m_detail, 1);

    m_toast = new Toast(this);

    // The title and the divider are not members, so the lambda captures them. They are the hub's
    // descendants and the connection below has the hub as its context, so the pointers hold as
    // long as it can run.
    const auto restyle = [this, title, divider] {
        const KitColors& colors = ViewTheme::current().colors();
        followTextStyle(m_back, KitTextStyle::body);
        m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                  .arg(colors.primary.name()));
        followTextStyle(title, KitTextStyle::title2, QFont::Bold);
        setTextColor(title, colors.text);
        followTextStyle(m_footer, KitTextStyle::caption);
        setTextColor(m_footer, withOpacity(colors.text, 0.75));
        QPalette side = m_sidebar->viewport()->palette();
        QColor under = colors.background;
        const QColor over = withOpacity(colors.surface, 0.5);
        // The surface at half strength over the hub's background.
        under = QColor::fromRgbF(under.redF() * 0.5 + over.redF() * 0.5, under.greenF() * 0.5 + over.greenF() * 0.5,
                                 under.blueF() * 0.5 + over.blueF() * 0.5);
        // The viewport and the content get the same opaque mix, so no seam shows where the content
        // ends. A channel of 0.2 in the background and 0.6 in the surface gives 0.4.
        side.setColor(QPalette::Window, under);
        m_sidebar->viewport()->setPalette(side);
        m_sidebar->viewport()->setAutoFillBackground(true);
        m_sidebarContent->setPalette(side);
        m_sidebarContent->setAutoFillBackground(true);
        QPalette line = divider->palette();
        line.setColor(QPalette::Window, colors.divider);
        divider->setPalette(line);
        // The captions are found by the object name group() gives them; a caption under another
        // name would keep its old colours.
        for (QLabel* caption : m_sidebarContent->findChildren<QLabel*>(QStringLiteral("groupTitle"))) {
            followTextStyle(caption, KitTextStyle::caption, QFont::DemiBold);
            setTextColor(caption, withOpacity(colors.text, 0.75));
        }
    };
    // Run once by hand for the first look, then at each theme change. fitSidebar() measures with
    // the theme's fonts, so a change of text scale has to reach it too.
    restyle();
    fitSidebar();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SettingsHubView::fitSidebar);
    showSelection();
}

// Finds the width at which no row title is cut. A counted row with a title of 150 asks for 210;
// with a badge 28 wide and its gap that is 247, and margins of 24, a scroll bar of 16 and one more
// point make 288. The room is kept even while a count is zero, so the sidebar does not jump when
// one arrives.
void SettingsHubView::fitSidebar()
{
    // The rows that may carry a count keep room for the widest one.
    const QFont badgeFont = ViewTheme::current().sizeFont(kBadgeSize, QFont::Bold);
    const int badge = int(std::ceil(CountBadge::sizeFor(QStringLiteral("99+"), badgeFont).width() + kGap));
    const std::vector<SidebarRow*> counted{m_adminChat, m_suggestions, row(SettingsPage::reports)};
    int widest = 0;
    // The search includes hidden rows, so the width is the same with and without the
    // administrators' group.
    for (SidebarRow* r : m_sidebarContent->findChildren<SidebarRow*>()) {
        const bool counts = std::find(counted.begin(), counted.end(), r) != counted.end();
        widest = std::max(widest, r->sizeHint().width() + (counts ? badge : 0));
    }
    const QMargins inset = m_sidebarContent->layout()->contentsMargins();
    // The scroll bar takes its width from the content whenever the rows run past the window.
    const int need = widest + inset.left() + inset.right() + m_sidebar->verticalScrollBar()->sizeHint().width() + 1;
    // The constant is a lower bound: long titles or a larger text scale widen the sidebar, short
    // ones never narrow it.
    m_sidebarWidth = std::max(m_compact ? kCompactSidebar : kWideSidebar, need);
    place();
}

// The compact hub shows both columns at any width. Otherwise the sidebar, the one-point divider
// and the page's minimum must all fit: a sidebar of 288 needs 289 plus kPageMin.
bool SettingsHubView::isSplit() const
{
    return m_compact || width() >= m_sidebarWidth + 1 + kPageMin;
}

// The joint minimum of the two columns would let a parent layout hold the hub too wide for place()
// ever to switch to one at a time, so the wide form reports no minimum width.
QSize SettingsHubView::minimumSizeHint() const
{
    if (m_compact)
        return QWidget::minimumSizeHint();
    return {0, QWidget::minimumSizeHint().height()};
}

void SettingsHubView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Applies the split or the single-column form from isSplit(), m_pageShown and m_sidebarWidth.
// Whoever changes one of these, or the hub's width, has to call it afterwards.
void SettingsHubView::place()
{
    // A resize can arrive before build() has made the page side.
    if (!m_detail)
        return;
    const bool split = isSplit();
    m_backBar->setVisible(!split);
    if (split) {
        // Restores the fixed width that the single-column form below takes away.
        m_sidebar->setFixedWidth(m_sidebarWidth);
        m_sidebar->show();
        m_divider->show();
        m_detail->show();
        return;
    }
    // One at a time, each at the hub's whole width; the keys follow the one that stays.
    m_sidebar->setMinimumWidth(0);
    m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
    // Both answers are taken before anything is hidden, because hiding a widget that holds the
    // focus moves the focus elsewhere.
    const bool sidebarHadFocus = m_sidebar->isAncestorOf(QApplication::focusWidget());
    const bool pageHadFocus = m_detail->isAncestorOf(QApplication::focusWidget());
    m_sidebar->setVisible(!m_pageShown);
    m_divider->hide();
    m_detail->setVisible(m_pageShown);
    if (m_pageShown && sidebarHadFocus)
        m_back->setFocus();
    else if (!m_pageShown && pageHadFocus) {
        // The profile has no row in m_rows, so after that page the focus goes to the card.
        if (SidebarRow* chosen = row(m_page))
            chosen->setFocus();
        else
            m_card->setFocus();
    }
}

// Only the view changes: m_page and the navigator's stack stay, so the row remains marked and
// place() can return the focus to it.
void SettingsHubView::back()
{
    m_pageShown = false;
    place();
}

// Takes over the rows by making them children of the new box, in the order given. The caller still
// has to add the returned box to the sidebar's column.
QWidget* SettingsHubView::group(const std::optional<QString>& title, const std::vector<QWidget*>& rows)
{
    auto* box = new QWidget(m_sidebarContent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (title) {
        auto* caption = new QLabel(*title, box);
        caption->setObjectName(QStringLiteral("groupTitle"));
        caption->setContentsMargins(8, 0, 0, 2);
        column->addWidget(caption);
    }
    for (QWidget* r : rows) {
        r->setParent(box);
        column->addWidget(r);
    }
    return box;
}

// Records the row in m_rows, through which refresh(), showSelection() and place() reach it.
// Calling it twice for one page would leave the first row on screen but out of their reach.
SidebarRow* SettingsHubView::pageRow(SettingsPage page)
{
    auto* r = new SidebarRow(SettingsPages::title(page), SettingsPages::icon(page), SettingsPages::tint(page),
                             m_sidebarContent);
    r->setObjectName(SettingsPages::raw(page) + QStringLiteral("Row"));
    connect(r, &QAbstractButton::clicked, this, [this, page] { select(page); });
    m_rows[page] = r;
    return r;
}

// Null for a page without a row, such as the profile, which is opened from the card.
SidebarRow* SettingsHubView::row(SettingsPage page) const
{
    const auto it = m_rows.find(page);
    return it == m_rows.end() ? nullptr : it->second;
}

// Without a user there are no administrator's rights.
bool SettingsHubView::isAdmin() const
{
    const std::optional<User> user = m_links.user();
    return user && user->isAdmin;
}

// Replaces the whole stack, so pages opened deeper inside the previous choice are dropped, and
// choosing the same page again starts it afresh. m_page has to be set first, since showSelection()
// and place() read it.
void SettingsHubView::select(SettingsPage page)
{
    m_page = page;
    m_navigator->setStack({PaneNavigator::Entry::make(
        SettingsPages::title(page), [this, page](PaneNavigator& navigator) { return m_links.page(page, navigator); })});
    showSelection();
    m_pageShown = true;
    place();
}

// Visits all the page rows, so the earlier choice is cleared in the same pass; rows whose state
// stays the same return early.
void SettingsHubView::showSelection()
{
    for (const auto& [page, r] : m_rows)
        r->setSelected(page == m_page);
    m_card->setSelected(m_page == SettingsPage::profile);
}

// Reads everything again whatever has changed; the setters of the rows and the card skip most work
// for equal values, which keeps this cheap. Rows are dereferenced without a check because build()
// has made them before the first call.
void SettingsHubView::refresh()
{
    const bool admin = isAdmin();
    // A page of administrators does not stay shown to someone who no longer is one.
    if (!admin && SettingsPages::adminOnly(m_page))
        select(SettingsPage::appearance);
    m_adminGroup->setVisible(admin);
    m_card->setUser(m_links.user());

    const NetStatus status = m_links.netStatus();
    m_net->setStatus(status);
    m_net->setVisible(status != NetStatus::online);

    row(SettingsPage::appearance)->setValue(SettingsPages::appearanceValue(m_theme.appearance().mode));
    // With the mode off the row gets no value at all, which also clears the text left from when it
    // was on.
    row(SettingsPage::calls)->setValue(m_settings.weakNetMode() ? std::optional<QString>(SettingsTexts::weakNetOn)
                                                                : std::nullopt);
    row(SettingsPage::events)->setValue(SettingsTexts::days(m_settings.eventBadgeDays()));
    row(SettingsPage::about)->setValue(m_links.version.value_or(QStringLiteral("?")));
    // Someone who is not an administrator gets 0, so a count from earlier does not linger in the
    // hidden row.
    row(SettingsPage::reports)->setBadge(admin ? m_links.openReports() : 0);

    // Both service chats are counted from one read of the chat list, so the two badges come from
    // the same state.
    const SettingsHub::ServiceChatUnread unread = SettingsHub::serviceChatUnread(m_links.chats(), admin);
    m_adminChat->setBadge(unread.admins);
    m_suggestions->setBadge(unread.suggestions);

    m_logout->setVisible(m_links.signedIn());
    // While the sign-out runs the button stays visible but cannot be pressed, and its text tells
    // the progress.
    m_logout->setEnabled(!m_loggingOut);
    m_logout->setText(m_loggingOut ? SettingsTexts::loggingOut : SettingsTexts::logout);
}

// The address is part of the message, so the reader still has it when the browser did not open.
QString SettingsHubView::linkFailedText(const QString& address)
{
    return QStringLiteral("Не удалось открыть ссылку в браузере. Адрес: ") + address;
}

// There are two ways to fail, each with its own toast: an address that openable() refuses is not
// shown, while one the system could not open is spelled out.
void SettingsHubView::openLink(const QString& address)
{
    // Only web and mail addresses are handed over; a click that opens nothing says so.
    const std::optional<QUrl> url = LegalLinks::openable(address);
    if (!url) {
        m_toast->setMessage(QStringLiteral("Ссылка недоступна"));
        return;
    }
    if (!m_links.openURL(*url))
        m_toast->setMessage(linkFailedText(url->toString()));
}

// Looks the chat up in the list as it is at the click, so a chat that arrived or went since the
// last refresh is treated correctly. Without one the toast explains why nothing opens.
void SettingsHubView::openAdminChat()
{
    const std::optional<ChatSummary> chat = SettingsHub::adminChat(std::optional(m_links.chats()));
    if (!chat) {
        m_toast->setMessage(SettingsTexts::adminChatUnavailable);
        return;
    }
    m_links.openChat(ChatRoute::make(chat->id, SettingsHub::adminChatTitle(*chat), std::nullopt, chat->type,
                                     SettingsHub::adminsKey, chat->avatarURL));
}

// The same steps as for the administrators' chat, with its own lookup, title and key.
void SettingsHubView::openSuggestionsChat()
{
    const std::optional<ChatSummary> chat = SettingsHub::suggestionsChat(std::optional(m_links.chats()));
    if (!chat) {
        m_toast->setMessage(SettingsTexts::suggestionsUnavailable);
        return;
    }
    m_links.openChat(ChatRoute::make(chat->id, SettingsHub::suggestionsTitle(*chat), std::nullopt, chat->type,
                                     SettingsHub::suggestionsKey, chat->avatarURL));
}

void SettingsHubView::confirmLogout()
{
    // Stops a second box while one is open, and any box once the sign-out is running.
    if (m_confirm || m_loggingOut)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, SettingsTexts::logoutTitle, logoutMessage, QMessageBox::NoButton,
                                window());
    box->setObjectName(QStringLiteral("logoutConfirmation"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* leave = box->addButton(SettingsTexts::logout, QMessageBox::DestructiveRole);
    QPushButton* stay = box->addButton(SettingsTexts::logoutStay, QMessageBox::RejectRole);
    // Return and Escape both land on staying, so signing out takes a deliberate press of the other
    // button.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    // The box is a child of the window, not of the hub, and can outlive it; the guarded pointer is
    // tested before use.
    QPointer<SettingsHubView> self = this;
    connect(box, &QMessageBox::buttonClicked, this, [self, leave](QAbstractButton* button) {
        if (self && button == leave)
            self->logout();
    });
    m_confirm = box;
    // open() returns at once, and the answer comes through the signal above. The box blocks only
    // its own window and deletes itself when closed.
    box->open();
}

// Asks nothing, since the question belongs to confirmLogout(). A call during a running sign-out is
// ignored, so the request goes out once.
void SettingsHubView::logout()
{
    if (m_loggingOut)
        return;
    m_loggingOut = true;
    // Runs before the request so that the button is already disabled and relabelled while waiting;
    // the answer clears the flag and refreshes again to bring it back.
    refresh();
    // The hub may be gone with the signed-out window by then: the context drops the answer.
    m_links.logout(this, [this] {
        m_loggingOut = false;
        refresh();
    });
}

} // namespace qelt
