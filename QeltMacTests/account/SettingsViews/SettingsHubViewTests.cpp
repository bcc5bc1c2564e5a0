/*
 * Exercises the settings hub with its sidebar rows and profile card, the window that hosts it, and
 * the appearance group, all on in-memory settings. HubTest holds the outside world in its fields
 * and gives the hub lambdas that read them, so a test edits a field, calls changed() and looks at
 * the widgets. What the hub does outwards is recorded in built, opened, urls and logouts, and a
 * sign-out ends only when release is triggered. Changes to the theme controller or the settings
 * store reach the rows without changed().
 */
#include "SettingsViews/SettingsHubView.h"
#include "SettingsViews/SettingsViews.h"

#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "Appearance/Palette.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Shell/TextScaleSetting.h"
#include "Themes/ThemeController.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QCoro/QCoroSignal>
#include <QtTest/QTest>

#include <cmath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// A chat with only the fields the hub's tests need. Without a key it belongs to no service
// section, and without a title the section's own name has to stand in.
ChatSummary chat(QString id, std::optional<QString> key, qint64 unread, std::optional<QString> title = std::nullopt)
{
    ChatSummary c;
    c.id = std::move(id);
    c.systemKey = std::move(key);
    c.unread = unread;
    c.title = std::move(title);
    return c;
}

// A hub over fakes: the user, the chats and the connection are the fixture's fields, and
// `changed()` tells the hub as the session or the list would.
class HubTest : public ::testing::Test {
protected:
    // The other members have initializers at their declaration; theme takes its arguments here but
    // is still constructed in its declared place, after store.
    HubTest() : theme(Palette::lightDefault(), nullptr, nullptr, [] { return false; }) {}

    SettingsHubLinks links()
    {
        // The lambdas hold this fixture, so a hub must not outlive it; the tests keep theirs in
        // locals.
        SettingsHubLinks l;
        // These getters return the field as it is at the moment of the call, so the hub sees a
        // test's edit the next time it asks.
        l.user = [this] { return user; };
        l.signedIn = [this] { return signedIn; };
        l.chats = [this] { return chats; };
        l.openReports = [this] { return reports; };
        l.netStatus = [this] { return net; };
        // The support address is a file one on purpose: LinksOpenOnlyAddressesTheSystemMayBeHanded
        // checks that it is refused, while privacy goes through.
        l.legalLinks = [] {
            return LegalLinks{QStringLiteral("https://vamo.example/terms"), QStringLiteral("https://vamo.example/privacy"),
                              QStringLiteral("file:///etc/passwd")};
        };
        // Stands in for the real pages: a label whose object name is the page's raw value, which
        // shownPage() reads back to tell what is on screen.
        l.page = [this](SettingsPage page, PaneNavigator&) -> QWidget* {
            built.push_back(page);
            auto* w = new QLabel(SettingsPages::title(page));
            w->setObjectName(SettingsPages::raw(page));
            return w;
        };
        l.openChat = [this](const ChatRoute& route) { opened.push_back(route); };
        // Records the address before answering, so a test sees what was handed over even when
        // browser is false and the opening counts as failed.
        l.openURL = [this](const QUrl& url) {
            urls.push_back(url);
            return browser;
        };
        // Counts the request at once but keeps done until release is triggered, which leaves the
        // hub signing out for as long as a test needs. The connection ends with context and fires
        // only once.
        l.logout = [this](QObject* context, std::function<void()> done) {
            ++logouts;
            QObject::connect(release, &QAction::triggered, context, std::move(done), Qt::SingleShotConnection);
        };
        // Unlike the sign-out this connection is not single-shot: it reports each changed() until
        // its context is destroyed.
        l.follow = [this](QObject* context, std::function<void()> c) {
            QObject::connect(&notifier, &QAction::triggered, context, std::move(c));
        };
        l.version = QStringLiteral("2.3");
        l.build = QStringLiteral("145");
        return l;
    }
    // Sized and shown, since many checks read isVisible(), which stays false inside a hidden
    // window.
    std::unique_ptr<SettingsHubView> make(bool compact = false)
    {
        auto hub = std::make_unique<SettingsHubView>(compact, links(), store, theme);
        hub->resize(900, 700);
        hub->show();
        return hub;
    }
    // A direct connection runs the followers inside trigger(), so a test may check the widgets on
    // the next line.
    void changed() { notifier.trigger(); }
    QString shownPage(SettingsHubView& hub)
    {
        // Empty when there is no stack or no page in it, so a comparison fails with a message
        // instead of a crash.
        auto* stack = hub.findChild<PaneStack*>();
        return stack && stack->page() ? stack->page()->objectName() : QString();
    }

    // The order of the next declarations matters: settings refers to defaults and store to
    // settings, so each must be constructed before, and destroyed after, the one that uses it.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    ThemeController theme;
    // Built by a lambda called on the spot. The user starts without the administrator flag, which
    // the tests of the administration group set themselves.
    std::optional<User> user = [] {
        User u;
        u.id = QStringLiteral("u1");
        u.firstName = QStringLiteral("Анна");
        u.lastName = QStringLiteral("Петрова");
        return u;
    }();
    bool signedIn = true;
    std::vector<ChatSummary> chats;
    qint64 reports = 0;
    NetStatus net = NetStatus::online;
    std::vector<SettingsPage> built;
    std::vector<ChatRoute> opened;
    std::vector<QUrl> urls;
    // The answer openURL gives: false plays a system where no browser takes the address.
    bool browser = true;
    int logouts = 0;
    QAction notifier;
    // A child of notifier, which deletes it; no delete is needed here.
    QAction* release = new QAction(&notifier);
};

TEST(SettingsPages, RawValuesAreExactAndTitlesAreTheCatalogues)
{
    ASSERT_EQ(SettingsPages::all().size(), 17u);
    // Each raw value must lead back to its own page; two pages sharing one would fail here.
    for (SettingsPage page : SettingsPages::all())
        EXPECT_EQ(SettingsPages::fromRaw(SettingsPages::raw(page)), page);
    // The match is exact: other capitals, a leading space, an empty text and an unknown word all
    // give no page.
    for (const char* text : {"adminpanel", "AdminPanel", "Appearance", " about", "", "settings"})
        EXPECT_FALSE(SettingsPages::fromRaw(QString::fromLatin1(text))) << text;
    const std::pair<SettingsPage, const char*> titles[] = {
        {SettingsPage::storage, "Данные и хранилище"}, {SettingsPage::security, "Безопасность"},
        {SettingsPage::reports, "Жалобы"},             {SettingsPage::adminPanel, "Админ-панель"},
        {SettingsPage::shortcuts, "Горячие клавиши"},  {SettingsPage::launchAtLogin, "Запуск при входе"},
        {SettingsPage::rules, "Правила VAMO"},         {SettingsPage::updates, "Обновление"},
    };
    for (const auto& [page, title] : titles)
        EXPECT_EQ(SettingsPages::title(page), QString::fromUtf8(title));
    const std::pair<ThemeMode, const char*> modes[] = {{ThemeMode::system, "Как в системе"},
                                                       {ThemeMode::light, "Светлая"},
                                                       {ThemeMode::dark, "Тёмная"},
                                                       {ThemeMode::schedule, "По расписанию"}};
    for (const auto& [mode, text] : modes)
        EXPECT_EQ(SettingsPages::appearanceValue(mode), QString::fromUtf8(text));
}

TEST(SidebarRow, BadgeAndValueEdgeCases)
{
    struct Case {
        qint64 badge;
        std::optional<QString> value;
        std::optional<QString> badgeText;
        QString accessible;
    };
    // A count of zero or less shows no badge, and one above 99 shows 99+, yet the accessible value
    // keeps the exact number: 150 is drawn as 99+ and read as 150. A value comes before the count
    // with a comma, an empty value counts as none, and the noun follows the number (3 and 99 take
    // different endings).
    const Case cases[] = {
        {0, std::nullopt, std::nullopt, QString()},
        {-3, QString(), std::nullopt, QString()},
        {99, std::nullopt, QStringLiteral("99"), QStringLiteral("99 новых сообщений")},
        {100, std::nullopt, QStringLiteral("99+"), QStringLiteral("100 новых сообщений")},
        {150, QStringLiteral("Тёмная"), QStringLiteral("99+"), QStringLiteral("Тёмная, 150 новых сообщений")},
        {3, QString(), QStringLiteral("3"), QStringLiteral("3 новых сообщения")},
    };
    for (const Case& c : cases) {
        SidebarRow row(QStringLiteral("Оформление"), QStringLiteral("paintpalette.fill"), QColor(Qt::red));
        row.resize(240, SidebarRow::kHeight);
        row.setBadge(c.badge);
        row.setValue(c.value);
        EXPECT_EQ(SidebarRow::badgeText(c.badge), c.badgeText) << c.badge;
        EXPECT_EQ(row.accessibleValue(), c.accessible) << c.badge;
        if (!c.value || c.value->isEmpty()) {
            EXPECT_FALSE(row.shownValue()) << c.badge; // an empty value draws nothing
        }
    }
}

TEST(SidebarRow, TheTitleKeepsItsRoomBeforeTheValue)
{
    SidebarRow row(QStringLiteral("Мероприятия"), QStringLiteral("calendar"), QColor(Qt::red));
    row.setValue(QStringLiteral("очень длинное значение справа, которое не влезет"));
    // Too narrow for both texts, so one must give way: the title stays whole and the value ends in
    // an ellipsis.
    row.resize(200, SidebarRow::kHeight);
    EXPECT_EQ(row.shownTitle(), QStringLiteral("Мероприятия"));
    ASSERT_TRUE(row.shownValue());
    EXPECT_TRUE(row.shownValue()->endsWith(QChar(0x2026)));
}

// The title ends the row's 9-point spacing and the spacer's 4 points before what follows,
// and the spacing again before a value: the row where it just fits, and a point narrower.
TEST(SidebarRow, TheTitleKeepsTheSpacingAndTheSpacerBeforeWhatFollows)
{
    struct Case {
        const char* name;
        std::optional<QString> value;
        qint64 badge;
    };
    const Case cases[] = {
        {"alone", std::nullopt, 0},
        {"before a value", QStringLiteral("Тёмная"), 0},
        {"before a badge", std::nullopt, 5},
    };
    const QString title = QStringLiteral("Уведомления");
    const ViewTheme& theme = ViewTheme::current();
    // Measured in the theme's body font, so the expected width holds whatever font the machine
    // has.
    const double titleWidth = QFontMetricsF(theme.styleFont(KitTextStyle::body)).horizontalAdvance(title);
    const double badgeWidth = CountBadge::sizeFor(QStringLiteral("5"), theme.sizeFont(10, QFont::Bold)).width();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarRow row(title, QStringLiteral("bell"), QColor(Qt::red));
        row.setValue(c.value);
        row.setBadge(c.badge);
        // From the left: margin 8, tile 22, spacing 9, title, spacing 9, spacer 4, then 9 more
        // before a value, or 9 and the badge, and margin 8. Alone that is 60 plus the title: a
        // title of 85.3 gives 145.3, so 146 fits and 145 cuts it. The value's own width is left
        // out, because the value shrinks before the title does.
        const double fit = 8 + 22 + 9 + titleWidth + 9 + 4 + (c.value ? 9 : 0) + (c.badge ? 9 + badgeWidth : 0) + 8;
        row.resize(int(std::ceil(fit)), SidebarRow::kHeight);
        EXPECT_EQ(row.shownTitle(), title);
        // One point less than the rounded-up width is always below fit, so the title must be cut
        // here.
        row.resize(int(std::ceil(fit)) - 1, SidebarRow::kHeight);
        EXPECT_NE(row.shownTitle(), title);
    }
}

// The row's tile is the hub's 22-point tile: an outline symbol in the tile's semibold weight.
TEST(SidebarRow, TheTileIsTheHubTile)
{
    SidebarRow row(QStringLiteral("Уведомления"), QStringLiteral("bell"), QColor(Qt::darkGreen));
    row.resize(240, SidebarRow::kHeight);
    QImage shown(row.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    // Without the window background the row leaves its empty parts transparent, as the reference
    // image does; any background would spoil the comparison.
    row.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    // The tile sits 8 points from the left and is centred in the row's height.
    const QPointF at(8, (SidebarRow::kHeight - 22) / 2.0);
    QImage tile(row.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        HubIcon::paint(p, QStringLiteral("bell"), QColor(Qt::darkGreen), 22, at);
    }
    // The tile's top may fall on half a point; toAlignedRect() widens the square to whole pixels
    // so that its edges are compared too.
    const QRect square = QRectF(at, QSizeF(22, 22)).toAlignedRect();
    EXPECT_EQ(shown.copy(square), tile.copy(square));
}

TEST(SidebarRow, ASelectedRowKeepsItsSelectionUnderThePointer)
{
    SidebarRow row(QStringLiteral("Звонки"), QStringLiteral("phone.fill"), QColor(Qt::green));
    row.resize(240, SidebarRow::kHeight);
    row.show();
    row.setSelected(true);
    // The events are sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.isHovered());
    // Hover and selection are separate states: leaving clears the first and must not touch the
    // second.
    EXPECT_TRUE(row.isSelected());
}

TEST_F(HubTest, StartsOnTheAppearancePageAndReplacesTheWholeStackOnEachChoice)
{
    auto hub = make();
    EXPECT_EQ(hub->page(), SettingsPage::appearance);
    EXPECT_EQ(shownPage(*hub), QStringLiteral("appearance"));
    EXPECT_TRUE(hub->row(SettingsPage::appearance)->isSelected());
    // The profile page is chosen through the card and not a row, so the card has to take part in
    // the same single selection.
    EXPECT_FALSE(hub->profileCard()->isSelected());

    hub->row(SettingsPage::calls)->click();
    EXPECT_EQ(shownPage(*hub), QStringLiteral("calls"));
    EXPECT_TRUE(hub->row(SettingsPage::calls)->isSelected());
    EXPECT_FALSE(hub->row(SettingsPage::appearance)->isSelected());

    // A page pushed by the page itself goes when a page is chosen, even the same one.
    hub->navigator().push([](PaneNavigator&) { return new QLabel; }, QStringLiteral("глубже"));
    ASSERT_EQ(hub->navigator().stack().size(), 2u);
    // The id tells one stack entry from another. A page kept and merely popped back to would still
    // have it, so a new id proves that the page was made afresh.
    const QUuid before = hub->navigator().current().id;
    hub->row(SettingsPage::calls)->click();
    ASSERT_EQ(hub->navigator().stack().size(), 1u);
    EXPECT_NE(hub->navigator().current().id, before);
    EXPECT_EQ(hub->navigator().current().title, SettingsTexts::calls);

    hub->profileCard()->click();
    EXPECT_EQ(shownPage(*hub), QStringLiteral("profile"));
    EXPECT_TRUE(hub->profileCard()->isSelected());
    // row() gives null for a page that has no row in the sidebar, so the pointer is checked before
    // use.
    for (SettingsPage page : SettingsPages::all())
        if (SidebarRow* r = hub->row(page)) {
            EXPECT_FALSE(r->isSelected()) << SettingsPages::raw(page).toStdString();
        }
}

// The rows stay buttons to a screen reader before and after their page is shown (Qt's own
// element calls a checkable button a check box); the current page's row reads as selected.
TEST_F(HubTest, ARowIsAButtonBeforeAndAfterItsPageIsShown)
{
    auto hub = make();
    hub->show();
    // Taken before the page is shown and kept, so the same element is read through each change of
    // selection.
    QAccessibleInterface* calls = QAccessible::queryAccessibleInterface(hub->row(SettingsPage::calls));
    ASSERT_TRUE(calls && calls->actionInterface());
    EXPECT_EQ(calls->role(), QAccessible::Button);
    EXPECT_EQ(calls->text(QAccessible::Name), SettingsTexts::calls);
    EXPECT_FALSE(calls->state().selected);
    // Presses the row the way a screen reader does; it must open the page just as a click would.
    calls->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shownPage(*hub), QStringLiteral("calls"));
    EXPECT_EQ(calls->role(), QAccessible::Button);
    EXPECT_TRUE(calls->state().selected);
    // The selection is told through the selected state alone; a checkable element would be
    // announced as a check box.
    EXPECT_FALSE(calls->state().checkable);
    hub->row(SettingsPage::appearance)->click();
    EXPECT_FALSE(calls->state().selected);
    // A row whose element is made only after its page was shown is a button too.
    QAccessibleInterface* appearance = QAccessible::queryAccessibleInterface(hub->row(SettingsPage::appearance));
    EXPECT_EQ(appearance->role(), QAccessible::Button);
    EXPECT_TRUE(appearance->state().selected);
    // A click on the row already shown leaves it selected.
    hub->row(SettingsPage::appearance)->click();
    EXPECT_TRUE(appearance->state().selected);
    EXPECT_FALSE(calls->state().selected);
}

TEST_F(HubTest, TabShowsWhereItIsOnTheRowsAndStopsOnNoBarePage)
{
    auto hub = make();
    hub->activateWindow();
    // Tab moves the focus only within an active window, so the test cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(hub.get()));
    SidebarRow* calls = hub->row(SettingsPage::calls);
    ASSERT_TRUE(calls);
    // Reads one pixel near the row's left edge at mid-height, where the focus mark is drawn. The
    // grabbed image is in device pixels, so the point is multiplied by their ratio: at 2, (1, 15)
    // becomes (2, 30).
    const auto edge = [&] {
        const QImage image = calls->grab().toImage();
        return image.pixelColor(QPoint(1, calls->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    EXPECT_NE(edge(), accent);
    QStringList stops;
    bool marked = false;
    // Sixty presses are meant to lead round the whole window; the class of each widget reached is
    // kept for the check after the loop.
    for (int i = 0; i < 60; ++i) {
        // Before the first press nothing may have the focus, and then the key goes to the hub
        // itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hub.get(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        stops << QString::fromLatin1(at->metaObject()->className());
        // The edge is read while the row holds the focus, since the mark goes away with the next
        // Tab.
        if (at == calls)
            marked = edge() == accent;
    }
    EXPECT_TRUE(marked);
    // The page scrolls to the control Tab reaches; it is no stop of its own.
    EXPECT_FALSE(stops.contains(u"qelt::HubPage"_qs)) << stops.join(u", "_qs).toStdString();
}

TEST_F(HubTest, TabGoesDownTheSidebarInTheOrderShown)
{
    auto hub = make();
    hub->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(hub.get()));
    hub->profileCard()->setFocus(Qt::TabFocusReason);
    // The card and the rows are measured in the coordinates of this common ancestor, because y()
    // alone is relative to each widget's own parent.
    QWidget* content = hub->profileCard()->parentWidget();
    int lastY = hub->profileCard()->mapTo(content, QPoint(0, 0)).y();
    QStringList order;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // The walk ends when the focus leaves the sidebar or comes round to the card; the count of
        // 40 only bounds the loop.
        if (!content->isAncestorOf(at) || at == hub->profileCard())
            break;
        const int y = at->mapTo(content, QPoint(0, 0)).y();
        order << at->accessibleName();
        // Strictly lower each time, so a stop that jumps back up, or that shares a line with the
        // one before it, fails.
        EXPECT_GT(y, lastY) << order.join(u", "_qs).toStdString();
        lastY = y;
    }
    // Guards against a walk that ended at once, where the check inside the loop would have had
    // nothing to compare.
    EXPECT_GE(order.size(), 10);
}

TEST_F(HubTest, TheAdministrationGroupAndItsBadgesAreForAdministratorsOnly)
{
    // Two chats carry the admins key, with 3 and 4 unread. The last chat has no key, so its 9 must
    // not turn up in any section's badge.
    chats = {chat(QStringLiteral("a1"), QStringLiteral("admins"), 3), chat(QStringLiteral("a2"), QStringLiteral("admins"), 4),
             chat(QStringLiteral("s1"), QStringLiteral("suggestions"), 2), chat(QStringLiteral("f"), std::nullopt, 9)};
    reports = 5;
    auto hub = make();
    EXPECT_FALSE(hub->adminGroup()->isVisible());
    // The chats and reports are already there, but an ordinary user's badges stay at 0; the
    // suggestions badge does not depend on the flag.
    EXPECT_EQ(hub->adminChatRow()->badge(), 0);
    EXPECT_EQ(hub->row(SettingsPage::reports)->badge(), 0);
    EXPECT_EQ(hub->suggestionsRow()->badge(), 2);

    user->isAdmin = true;
    changed();
    EXPECT_TRUE(hub->adminGroup()->isVisible());
    // The badge adds up all chats with the key: 3 + 4 = 7.
    EXPECT_EQ(hub->adminChatRow()->badge(), 7);
    EXPECT_EQ(hub->row(SettingsPage::reports)->badge(), 5);

    // The first of the two opens, with the section's key.
    hub->adminChatRow()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].chatId, QStringLiteral("a1"));
    // The chat has no title of its own, so the section's name is used.
    EXPECT_EQ(opened[0].title, QStringLiteral("Админы"));
    EXPECT_EQ(opened[0].systemKey, QStringLiteral("admins"));

    // An administrator's page does not stay on screen once the flag goes.
    hub->row(SettingsPage::statuses)->click();
    EXPECT_EQ(hub->page(), SettingsPage::statuses);
    user->isAdmin = false;
    changed();
    EXPECT_FALSE(hub->adminGroup()->isVisible());
    // Losing the flag takes the administrator's page away and leads back to the starting page, in
    // both the selection and the stack.
    EXPECT_EQ(hub->page(), SettingsPage::appearance);
    EXPECT_EQ(shownPage(*hub), QStringLiteral("appearance"));
}

TEST_F(HubTest, AMissingServiceChatIsToldAndNothingElseChanges)
{
    auto hub = make();
    // Moves away from the starting page, so that a reset to it after the failed click could be
    // noticed.
    hub->row(SettingsPage::rules)->click();
    hub->suggestionsRow()->click();
    EXPECT_EQ(hub->toast()->message(), SettingsTexts::suggestionsUnavailable);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(hub->page(), SettingsPage::rules);
    user->isAdmin = true;
    changed();
    hub->adminChatRow()->click();
    EXPECT_EQ(hub->toast()->message(), SettingsTexts::adminChatUnavailable);

    // No changed() follows: the click looks for the chat in the list of that moment and not in a
    // copy taken earlier.
    chats = {chat(QStringLiteral("s1"), QStringLiteral("suggestions"), 0, QStringLiteral("Идеи"))};
    hub->suggestionsRow()->click();
    ASSERT_EQ(opened.size(), 1u);
    // A title of the chat's own wins over the section's name.
    EXPECT_EQ(opened[0].title, QStringLiteral("Идеи"));
    EXPECT_EQ(opened[0].systemKey, QStringLiteral("suggestions"));
}

TEST_F(HubTest, RowValuesFollowTheirSettingsWithoutReopening)
{
    auto hub = make();
    EXPECT_EQ(hub->row(SettingsPage::appearance)->value(), QStringLiteral("Как в системе"));
    // Nothing calls changed() in this test: the rows have to listen to the theme controller and
    // the settings store themselves.
    theme.setAppearanceKind(ThemeMode::dark);
    EXPECT_EQ(hub->row(SettingsPage::appearance)->value(), QStringLiteral("Тёмная"));

    store.setWeakNetMode(true);
    EXPECT_EQ(hub->row(SettingsPage::calls)->value(), SettingsTexts::weakNetOn);
    store.setWeakNetMode(false);
    EXPECT_EQ(hub->row(SettingsPage::calls)->value(), std::nullopt); // no value, not an empty one

    store.setEventBadgeDays(1);
    EXPECT_EQ(hub->row(SettingsPage::events)->value(), QStringLiteral("1 дн."));
    // The version and build come from the links, so the row and the footer do not depend on the
    // test program's own version.
    EXPECT_EQ(hub->row(SettingsPage::about)->value(), QStringLiteral("2.3"));
    EXPECT_EQ(hub->footer()->text(), QStringLiteral("VAMO · Версия 2.3 (145)"));
}

TEST_F(HubTest, SidebarWidthsHeaderLineAndProfileName)
{
    auto wide = make(false);
    // Two hubs on one fixture; both follow the same notifier, so changed() reaches each of them.
    auto compact = make(true);
    wide->resize(1400, 700);
    // At least these widths; wider where a title would be cut (below).
    EXPECT_GE(wide->sidebar()->width(), SettingsHubView::kWideSidebar);
    EXPECT_GE(compact->sidebar()->width(), SettingsHubView::kCompactSidebar);

    EXPECT_FALSE(wide->netStatusLabel()->isVisible());
    // The line is hidden while the connection is up and appears, with its state, once the hub is
    // told of the change.
    net = NetStatus::connecting;
    changed();
    EXPECT_TRUE(wide->netStatusLabel()->isVisible());
    EXPECT_EQ(wide->netStatusLabel()->status(), NetStatus::connecting);

    EXPECT_EQ(wide->profileCard()->nameLabel()->text(), QStringLiteral("Анна Петрова"));
    // A first name of spaces or tabs counts as no name and gives the fallback, as does having no
    // user at all; a short name is kept as it is.
    const std::pair<std::optional<QString>, QString> names[] = {
        {QStringLiteral("   "), SettingsTexts::profileCardFallbackName},
        {QStringLiteral(" \t "), SettingsTexts::profileCardFallbackName},
        {QStringLiteral("Ия"), QStringLiteral("Ия")},
    };
    for (const auto& [first, shown] : names) {
        User u;
        u.id = QStringLiteral("u9");
        u.firstName = *first;
        EXPECT_EQ(ProfileCard::displayName(u), shown) << first->toStdString();
    }
    EXPECT_EQ(ProfileCard::displayName(std::nullopt), SettingsTexts::profileCardFallbackName);
}

// The card's name takes at most two lines, the second ending in «…» when the name goes on.
TEST(ProfileCardLines, ALongNameTakesTwoLinesAndEndsTheSecondWithAnEllipsis)
{
    ProfileCard card;
    User u;
    u.id = QStringLiteral("u1");
    u.firstName = QStringLiteral("Анастасия-Александра");
    u.lastName = QStringLiteral("Константинопольская-Верхнеднепровская-Новосельцева");
    u.middleName = QStringLiteral("Вячеславовна");
    card.setUser(u);
    // Narrow enough that this name needs more than two lines.
    card.resize(220, 120);
    card.show();
    QCoreApplication::processEvents();
    // The lines as drawn are known only to LineLimitedLabel, hence the cast from the type the card
    // returns.
    auto* name = qobject_cast<LineLimitedLabel*>(card.nameLabel());
    ASSERT_NE(name, nullptr);
    // The line breaks depend on the label's width, so they mean nothing until the layout has given
    // it one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->width() > 50; }, 2000));
    const QStringList lines = name->shownLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.back().endsWith(u'…'));
    // Room for both lines: cutting the text to two would not help if the label were only one line
    // high.
    EXPECT_GE(name->height(), 2 * QFontMetrics(name->font()).lineSpacing());
    // The whole name stays the label's text.
    EXPECT_EQ(name->text(), ProfileCard::displayName(u));
}

// In the main window's narrowest width the sidebar and a page cannot stand side by side
// without cutting both: they take turns, and "Назад" brings the sidebar back.
TEST_F(HubTest, NarrowedTheSidebarAndThePageTakeTurns)
{
    // As in the main window: a child of the section's content, which it does not hold wide.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout makes host the hub's parent, so host deletes it and no unique_ptr may hold it.
    auto* hub = new SettingsHubView(false, links(), store, theme);
    column->addWidget(hub);
    host.resize(319, 600);
    host.show();
    QCoreApplication::processEvents();
    // Checks the premise first: a hub that insisted on a larger minimum would never get this
    // narrow, and the rest would test nothing.
    ASSERT_EQ(hub->width(), 319);
    EXPECT_FALSE(hub->isSplit());
    EXPECT_TRUE(hub->sidebar()->isVisible());
    EXPECT_FALSE(hub->detailPane()->isVisible());
    EXPECT_EQ(hub->sidebar()->width(), 319);
    // A minimum width of zero or less is what lets the window around the hub shrink this far.
    EXPECT_LE(hub->minimumSizeHint().width(), 0);

    // The focus sits on a row that the click is about to hide together with the sidebar, as it
    // does for someone using the keyboard.
    hub->row(SettingsPage::notifications)->setFocus();
    hub->row(SettingsPage::notifications)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(hub->sidebar()->isVisible());
    ASSERT_TRUE(hub->detailPane()->isVisible());
    EXPECT_EQ(shownPage(*hub), SettingsPages::raw(SettingsPage::notifications));
    // The page takes the full width in its turn, as the sidebar did before.
    EXPECT_EQ(hub->detailPane()->width(), 319);
    EXPECT_TRUE(hub->backButton()->isVisible());
    EXPECT_EQ(hub->backButton()->accessibleName(), QStringLiteral("Назад"));

    hub->backButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub->sidebar()->isVisible());
    EXPECT_FALSE(hub->detailPane()->isVisible());
    // The page chosen stays chosen.
    EXPECT_EQ(hub->page(), SettingsPage::notifications);
    EXPECT_TRUE(hub->row(SettingsPage::notifications)->isSelected());

    // Widened, both again, without the bar; the compact window's hub never takes turns.
    host.resize(900, 600);
    QCoreApplication::processEvents();
    // The hub returns to both panes from its width alone, without a new choice, and keeps at least
    // the wide sidebar's width.
    EXPECT_TRUE(hub->isSplit());
    EXPECT_TRUE(hub->sidebar()->isVisible());
    EXPECT_TRUE(hub->detailPane()->isVisible());
    EXPECT_FALSE(hub->backButton()->isVisible());
    EXPECT_GE(hub->sidebar()->width(), SettingsHubView::kWideSidebar);
    // The same narrow width, but a compact hub stays split: its form is decided when it is built.
    auto compact = make(true);
    compact->resize(319, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(compact->isSplit());
    EXPECT_TRUE(compact->detailPane()->isVisible());
}

TEST_F(HubTest, LinksOpenOnlyAddressesTheSystemMayBeHanded)
{
    auto hub = make();
    hub->privacyRow()->click();
    hub->supportRow()->click(); // a file address: never handed over
    // Only the privacy address reached openURL. The refused one ends in a toast, and the hub does
    // not ask the system about it at all.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QUrl(QStringLiteral("https://vamo.example/privacy")));
    // A link row opens an address and not a page, so it must not take the selection.
    EXPECT_FALSE(hub->privacyRow()->isSelected());
    EXPECT_EQ(hub->toast()->message(), QStringLiteral("Ссылка недоступна"));
}

// With no browser to take the address the click says so, and gives the address.
TEST_F(HubTest, ALinkNoBrowserOpensSaysSoWithItsAddress)
{
    auto hub = make();
    hub->privacyRow()->click();
    // An address that was opened needs no message; this also shows that the toast below comes from
    // the second click.
    EXPECT_EQ(hub->toast()->message(), std::nullopt);
    browser = false;
    hub->privacyRow()->click();
    EXPECT_EQ(hub->toast()->message(),
              QStringLiteral("Не удалось открыть ссылку в браузере. Адрес: https://vamo.example/privacy"));
}

// The sign-out label is at least 32 high and otherwise as tall as its body text, at any
// text scale: no padding above or below it.
TEST_F(HubTest, TheSignOutButtonIsAtLeast32HighAndAsTallAsItsText)
{
    // This local hides the fixture's theme member: the text scale belongs to the shared ViewTheme
    // and not to the ThemeController.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : {1.0, 2.5}) {
        theme.setTextScale(scale);
        auto hub = make();
        const int text = QFontMetrics(theme.styleFont(KitTextStyle::body)).height();
        // Whichever is larger: a text 16 high still gives 32, and one 40 high gives exactly 40,
        // since padding would make it more.
        EXPECT_EQ(hub->logoutButton()->sizeHint().height(), std::max(32, text)) << scale;
    }
    theme.setTextScale(before);
}

TEST_F(HubTest, SignOutAsksFirstAndStaysDisabledUntilItHasReturned)
{
    auto hub = make();
    ASSERT_TRUE(hub->logoutButton()->isVisible());
    hub->logoutButton()->click();
    // The question does not block: click() has returned with the box open, so the test can press
    // its buttons itself.
    QMessageBox* box = hub->logoutConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), SettingsHubView::logoutMessage);
    EXPECT_EQ(box->windowTitle(), SettingsTexts::logoutTitle);
    // "Остаться" only closes.
    box->escapeButton()->click();
    // Runs the deletions left waiting by the closed box, so the next logoutConfirmation() cannot
    // return the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(hub->logoutButton()->text(), SettingsTexts::logout);

    hub->logoutButton()->click();
    box = hub->logoutConfirmation();
    ASSERT_NE(box, nullptr);
    QAbstractButton* leave = nullptr;
    // Found by role, so neither the order of the buttons nor the platform's arrangement matters.
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            leave = b;
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->text(), SettingsTexts::logout);
    leave->click();
    // The request is out, but done waits for release, so everything down to the trigger is checked
    // in the middle of a sign-out.
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(hub->isLoggingOut());
    EXPECT_EQ(hub->logoutButton()->text(), SettingsTexts::loggingOut);
    EXPECT_FALSE(hub->logoutButton()->isEnabled());
    {
        // Disabled, the plate fades with its text: half the card over what lies beneath.
        QWidget* button = hub->logoutButton();
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Three points below the top edge, where the plate is and the text is not.
        const QColor plate = image.pixelColor(QPoint(button->width() / 2, 3));
        const QColor card = ViewTheme::current().colors().card;
        EXPECT_NEAR(plate.alphaF(), 0.5, 0.02);
        // pixelColor() gives the colour with the alpha divided out, so the red can be compared
        // with the opaque card; the tolerance covers the rounding.
        EXPECT_NEAR(plate.redF(), card.redF(), 0.02);
    }
    hub->confirmLogout(); // no second question while one runs
    // Called directly, past the question and the disabled button: logout() itself must refuse a
    // second run.
    hub->logout();
    EXPECT_EQ(logouts, 1);

    release->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hub->isLoggingOut(); }));
    EXPECT_TRUE(hub->logoutButton()->isEnabled());
    // The button shows only for a signed-in user, and the hub learns of the change through
    // changed().
    signedIn = false;
    changed();
    EXPECT_FALSE(hub->logoutButton()->isVisible());
}

TEST_F(HubTest, ASignOutThatOutlivesItsHubTouchesNothing)
{
    auto hub = make();
    // Starts the sign-out without the question; only what happens to its end matters here.
    hub->logout();
    EXPECT_EQ(logouts, 1);
    hub.reset();
    release->trigger(); // would touch the freed hub
    QTest::qWait(20);
    // The test passes by getting this far: the released callback had no hub left to act on.
    SUCCEED();
}

// The settings window: the hub while `showsHub`, a fresh one after each sign-in, the
// appearance group otherwise.
TEST_F(HubTest, TheSettingsWindowFollowsTheSignIn)
{
    // Uses the fixture's defaults, so the hub's settings and the text size rest on the same
    // in-memory store.
    TextScaleSetting textScale(defaults);
    bool showsHub = false;
    int hubs = 0;
    SettingsWindow::Links l;
    l.showsHub = [&] { return showsHub; };
    // Counts the hubs made, which shows further down that a second sign-in does not bring the
    // first one back.
    l.makeHub = [&](QWidget* parent) -> QWidget* {
        ++hubs;
        return new SettingsHubView(true, links(), store, theme, parent);
    };
    l.makeAppearance = [&](QWidget* parent) -> QWidget* { return new AppearanceSection(theme, textScale, parent); };
    l.follow = [this](QObject* context, std::function<void()> c) {
        QObject::connect(&notifier, &QAction::triggered, context, std::move(c));
    };
    // Declared after everything the links refer to, so the window is destroyed before those locals
    // are.
    SettingsWindow window(std::move(l));
    EXPECT_EQ(window.minimumWidth(), SettingsWindow::kMinWidth);
    EXPECT_EQ(window.minimumHeight(), SettingsWindow::kMinHeight);
    EXPECT_EQ(window.hub(), nullptr);
    EXPECT_EQ(window.currentWidget(), window.appearance());

    showsHub = true;
    changed();
    ASSERT_NE(window.hub(), nullptr);
    EXPECT_EQ(window.currentWidget(), window.hub());
    auto* hub = qobject_cast<SettingsHubView*>(window.hub());
    // Leaves the starting page, so that an old hub shown again could be told from a new one.
    hub->row(SettingsPage::calls)->click();

    showsHub = false;
    changed();
    EXPECT_EQ(window.hub(), nullptr);
    EXPECT_EQ(window.currentWidget(), window.appearance());
    // Runs the deletion of the first hub, if it is waiting, so the second sign-in starts without
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showsHub = true;
    changed();
    EXPECT_EQ(hubs, 2);
    // A new hub opens on appearance; the first had been left on calls.
    EXPECT_EQ(qobject_cast<SettingsHubView*>(window.hub())->page(), SettingsPage::appearance);
}

// The desktop's fonts run wider than the sidebar's widths were drawn for: it widens so
// that every title shows whole beside the largest count, at any text size, in both forms.
TEST_F(HubTest, EverySidebarTitleShowsWholeBesideTheLargestCount)
{
    // All the counts here are above 99, so their badges show 99+, the widest text a badge can
    // have, and leave the titles the least room.
    chats = {chat(QStringLiteral("a1"), QStringLiteral("admins"), 120),
             chat(QStringLiteral("s1"), QStringLiteral("suggestions"), 150)};
    reports = 300;
    user->isAdmin = true;
    for (const double scale : {1.0, 1.5}) {
        ViewTheme::current().setTextScale(scale);
        for (const bool compact : {true, false}) {
            SCOPED_TRACE(std::to_string(scale) + (compact ? " compact" : " wide"));
            auto hub = make(compact);
            // Wide enough that the hub's own width does not limit the sidebar, which can then take
            // what its titles need.
            hub->resize(1400, 700);
            QCoreApplication::processEvents();
            EXPECT_GE(hub->sidebar()->width(), compact ? SettingsHubView::kCompactSidebar : SettingsHubView::kWideSidebar);
            ASSERT_EQ(hub->suggestionsRow()->badge(), 150);
            const QList<SidebarRow*> rows = hub->findChildren<SidebarRow*>();
            // Makes sure the rows were found; with an empty list the loop below would pass without
            // checking anything.
            ASSERT_GE(rows.size(), 20);
            for (SidebarRow* row : rows)
                EXPECT_EQ(row->shownTitle(), row->text()) << row->text().toStdString();
        }
    }
    // The scale is shared with the tests that follow, so the enlarged one must not stay.
    ViewTheme::current().setTextScale(1.0);
}

TEST_F(HubTest, TheAppearanceGroupSetsTheModeAndTheTextSize)
{
    TextScaleSetting textScale(defaults);
    AppearanceSection section(theme, textScale);
    ASSERT_EQ(section.modeMenu()->count(), 4);
    // The menu's wording differs from the value on the sidebar row: the dark mode reads "Всегда
    // тёмная" here and "Тёмная" there.
    const char* items[] = {"Как в системе", "Всегда светлая", "Всегда тёмная", "По расписанию"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(section.modeMenu()->itemText(i), QString::fromUtf8(items[i]));
    section.modeMenu()->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated, which QComboBox keeps for a choice made by the
    // user, so it is sent by hand. Index 2 is the dark mode.
    Q_EMIT section.modeMenu()->activated(2);
    EXPECT_EQ(theme.appearance().mode, ThemeMode::dark);
    // "Тема" and its menu together are at most 320 wide, however wide the window.
    section.resize(900, 400);
    section.show();
    QCoreApplication::processEvents();
    QWidget* picker = section.modeMenu()->parentWidget();
    EXPECT_LE(picker->width(), 320);
    EXPECT_LE(section.modeMenu()->geometry().right(), 320);
    // More than half of the 320 points, so the menu takes up the room its title leaves and does
    // not shrink to its contents.
    EXPECT_GT(section.modeMenu()->width(), 320 / 2);
    section.hide();

    // The slider moves over the places of the steps and not over the scales: place 0 is 0.9, 1 is
    // 1.0 and 4 is 1.5. The last entry brings the size back to the usual one.
    const std::tuple<int, double, const char*> steps[] = {{0, 0.9, "Мелкий"}, {4, 1.5, "Огромный"}, {1, 1.0, "Обычный"}};
    for (const auto& [index, value, label] : steps) {
        section.sizeSlider()->setValue(index);
        EXPECT_DOUBLE_EQ(textScale.scale().value, value);
        EXPECT_EQ(section.sizeLabel()->text(), QString::fromUtf8(label));
        // A screen reader hears the step's name, not its place.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(section.sizeSlider())->text(QAccessible::Value),
                  QString::fromUtf8(label));
    }
    // Another window's change shows here at once.
    theme.setAppearanceKind(ThemeMode::schedule);
    // The menu follows the controller as well as setting it: schedule is its fourth entry, at
    // index 3.
    EXPECT_EQ(section.modeMenu()->currentIndex(), 3);
    textScale.set(1.3);
    // The other way round from the loop above: a scale of 1.3, set from outside, moves the slider
    // to place 3.
    EXPECT_EQ(section.sizeSlider()->value(), 3);
}

} // namespace
