// The admin panel's accounts over a console whose server the test answers: what a row
// offers and what each item does, the private chat and the person's card, the reload of
// the header; and the plate the admin lists paint their entries on.

#include "Admin/AdminPanelScreen.h"
#include "Admin/AdminReportsScreen.h"
#include "Admin/AdminShared.h"
#include "AdminStorePorts/AdminStorePorts.h"

#include "Api/FakeExchange.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"

#include "Account/ServerSettingsStore.h"
#include "Api/APIClient.h"
#include "Support/Error.h"
#include "Cache/JSONDiskCache.h"
#include "PaneNavigation/PaneNavigator.h"
#include "SafetyStores/AdminConsole.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtGui/QEnterEvent>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <set>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// Дмитрий is the signed-in administrator; Ольга an active member, Пётр blocked.
const QByteArray users = R"([
    {"id":"d4","firstName":"Дмитрий","lastName":"Петров","login":"dima","isAdmin":true,"isActive":true},
    {"id":"d5","firstName":"Ольга","lastName":"Петрова","login":"olya","isAdmin":false,"isActive":true},
    {"id":"d6","firstName":"Пётр","lastName":"Смирнов","login":"petr","isAdmin":false,"isActive":false}])";

QStringList titles(QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

QAction* item(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class AdminPanelScreenTest : public ::testing::Test {
protected:
    AdminPanelScreenTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            if (request.path == u"/admin/users")
                return usersRefused ? APIResponse(403, R"({"message":"Нет доступа"})")
                                    : APIResponse(200, usersEmpty ? QByteArray("[]") : users);
            if (request.path == u"/admin/stats")
                return APIResponse(200, R"({"users":3})");
            return APIResponse(200, "{}");
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        store = std::make_shared<AdminStore>(AdminAPI(*client));
        console = std::make_shared<StoreAdminConsole>(store);
        links.me = [] { return std::optional<QString>(QStringLiteral("d4")); };
        links.people.directChat.find = [this](QString userId, QString title) -> QCoro::Task<ChatRoute> {
            asked << userId + u'|' + title;
            if (directFails)
                throw ValidationError(QStringLiteral("no chat"));
            co_return ChatRoute::make(QStringLiteral("c-") + userId, title, userId, QStringLiteral("direct"));
        };
        links.people.directChat.show = [this](const ChatRoute& route) { opened << route.chatId; };
        navigator = std::make_unique<PaneNavigator>([](PaneNavigator&) { return new QWidget; }, AdminTexts::title,
                                                    [this] { opened << QStringLiteral("closed"); });
    }
    ~AdminPanelScreenTest() override
    {
        console.reset();
        store.reset();
        client.reset();
    }

    std::unique_ptr<AdminPanelScreen> loaded(PaneNavigator* pane)
    {
        auto panel = std::make_unique<AdminPanelScreen>(console, links, pane);
        panel->resize(700, 900);
        panel->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->model()->rowCount() == 3; }, 10000));
        return panel;
    }
    std::unique_ptr<AdminPanelScreen> loaded() { return loaded(navigator.get()); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::shared_ptr<AdminStore> store;
    std::shared_ptr<StoreAdminConsole> console;
    std::unique_ptr<PaneNavigator> navigator;
    AdminPanelScreen::Links links;
    QStringList sent, asked, opened;
    bool directFails = false;
    bool usersRefused = false;
    bool usersEmpty = false;
};

} // namespace

TEST_F(AdminPanelScreenTest, ARowOffersWritingAndTheProfileBesideItsTogglesButNotWritingToOneself)
{
    auto panel = loaded();
    struct Case {
        int row;
        QStringList items;
    };
    const Case cases[] = {
        {0, {QStringLiteral("Профиль"), QStringLiteral("—"), QStringLiteral("Снять админа"),
             QStringLiteral("Заблокировать")}},
        {1, {QStringLiteral("Написать"), QStringLiteral("Профиль"), QStringLiteral("—"),
             QStringLiteral("Сделать админом"), QStringLiteral("Заблокировать")}},
        {2, {QStringLiteral("Написать"), QStringLiteral("Профиль"), QStringLiteral("—"),
             QStringLiteral("Сделать админом"), QStringLiteral("Разблокировать")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::unique_ptr<QMenu> menu = panel->rowMenu(c.row);
        EXPECT_EQ(titles(*menu), c.items);
    }
    // Nobody signed in: every row offers "Написать".
    links.me = {};
    AdminPanelScreen nobody(console, links, nullptr);
    EXPECT_EQ(titles(*nobody.rowMenu(0)).value(0), QStringLiteral("Написать"));
}

TEST_F(AdminPanelScreenTest, TakingAwayAsksFirstWhileGrantingAndUnblockingRunAtOnce)
{
    auto panel = loaded();
    const AdminUser dima = *panel->model()->user(0), olya = *panel->model()->user(1), petr = *panel->model()->user(2);
    struct Case {
        const char* name;
        AdminUser user;
        AdminUserRow::Action action;
        std::optional<QString> sentAtOnce; // none: a question first
    };
    const Case cases[] = {
        {"grant", olya, AdminUserRow::Action::toggleAdmin, QStringLiteral("POST /admin/users/d5/admin")},
        {"unblock", petr, AdminUserRow::Action::toggleActive, QStringLiteral("POST /admin/users/d6/active")},
        {"take away", dima, AdminUserRow::Action::toggleAdmin, std::nullopt},
        {"block", olya, AdminUserRow::Action::toggleActive, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        panel->act(c.user, c.action);
        if (c.sentAtOnce) {
            EXPECT_EQ(panel->dialog(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent.contains(*c.sentAtOnce); }, 10000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return store->busyUsers().isEmpty(); }, 10000));
            continue;
        }
        ASSERT_NE(panel->dialog(), nullptr);
        panel->dialog()->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->dialog() == nullptr; }, 10000));
        QTest::qWait(20);
        EXPECT_FALSE(sent.join(u' ').contains(QStringLiteral("POST")));
    }
}

TEST_F(AdminPanelScreenTest, TheQuestionIsTitledByTheNameAloneWithTheActionOnItsButton)
{
    auto panel = loaded();
    const AdminUser dima = *panel->model()->user(0), olya = *panel->model()->user(1);
    AdminUser nameless = olya;
    nameless.firstName.reset();
    nameless.lastName.reset();
    nameless.middleName.reset();
    nameless.maidenName.reset();
    struct Case {
        const char* name;
        AdminUser user;
        AdminUserRow::Action action;
        QString title;
        QString button;
    };
    const Case cases[] = {
        {"take away", dima, AdminUserRow::Action::toggleAdmin, dima.name(), QStringLiteral("Снять админа")},
        {"block", olya, AdminUserRow::Action::toggleActive, olya.name(), QStringLiteral("Заблокировать")},
        {"no name", nameless, AdminUserRow::Action::toggleActive, QString(), QStringLiteral("Заблокировать")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->act(c.user, c.action);
        ASSERT_NE(panel->dialog(), nullptr);
        EXPECT_EQ(panel->dialog()->text(), c.title);
        EXPECT_TRUE(panel->dialog()->informativeText().isEmpty());
        QStringList buttons;
        for (QAbstractButton* button : panel->dialog()->buttons())
            buttons << button->text();
        buttons.sort();
        QStringList expected{c.button, QStringLiteral("Отмена")};
        expected.sort();
        EXPECT_EQ(buttons, expected);
        panel->dialog()->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->dialog() == nullptr; }, 10000));
    }
}

TEST_F(AdminPanelScreenTest, ShownAgainThePageAlsoAsksForTheListAfterTheSearchPause)
{
    auto panel = loaded();
    const auto listRequests = [&] { return sent.count(QStringLiteral("GET /admin/users")); };
    // The first showing asks once, by its load.
    QTest::qWait(AdminPanelScreen::searchPauseMs + 150);
    EXPECT_EQ(listRequests(), 1);
    // Hidden within the pause: nothing more is asked.
    panel->hide();
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listRequests() >= 2; }, 10000));
    panel->hide();
    QTest::qWait(AdminPanelScreen::searchPauseMs + 150);
    EXPECT_EQ(listRequests(), 2);
    // Shown again and left: the load, then the search's own ask after its pause.
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listRequests() == 4; }, 10000));
    QTest::qWait(150);
    EXPECT_EQ(listRequests(), 4);
}

TEST_F(AdminPanelScreenTest, WritingOpensTheChatAfterThePaneClosesAndAFailureIsANotice)
{
    auto panel = loaded();
    const AdminUser olya = *panel->model()->user(1);
    panel->act(olya, AdminUserRow::Action::write);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(asked, QStringList{QStringLiteral("d5|") + olya.name()});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("closed"), QStringLiteral("c-d5")}));

    opened.clear();
    directFails = true;
    panel->act(olya, AdminUserRow::Action::write);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->toast()->message().has_value(); }, 10000));
    EXPECT_EQ(panel->toast()->message(), QStringLiteral("Ошибка: ") + ValidationError::userText);
    EXPECT_TRUE(opened.isEmpty()); // nothing closed, nothing opened
}

TEST_F(AdminPanelScreenTest, AChatWithoutAPaneOnlyOpensTheChat)
{
    auto panel = loaded(nullptr);
    panel->act(*panel->model()->user(1), AdminUserRow::Action::write);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("c-d5")});
    EXPECT_EQ(panel->toast()->message(), std::nullopt);
}

TEST_F(AdminPanelScreenTest, WithoutAWayToChatsWritingSaysItIsNotReady)
{
    links.people.directChat = {};
    auto panel = loaded();
    panel->act(*panel->model()->user(1), AdminUserRow::Action::write);
    EXPECT_EQ(panel->toast()->message(), QStringLiteral("Экран в разработке"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(AdminPanelScreenTest, TheProfileOpensTheCardOrSaysItIsNotReady)
{
    auto panel = loaded();
    const AdminUser olya = *panel->model()->user(1);
    panel->act(olya, AdminUserRow::Action::profile);
    EXPECT_EQ(panel->toast()->message(), QStringLiteral("Экран в разработке"));

    QStringList cards;
    links.people.openUserCard = [&](const QString& id, PaneNavigator* nav) {
        cards << id;
        EXPECT_EQ(nav, navigator.get());
        return true;
    };
    auto ready = std::make_unique<AdminPanelScreen>(console, links, navigator.get());
    ready->toast()->setMessage(QStringLiteral("Старое"));
    ready->act(olya, AdminUserRow::Action::profile);
    EXPECT_EQ(cards, QStringList{QStringLiteral("d5")});
    EXPECT_EQ(ready->toast()->message(), std::nullopt);
}

TEST_F(AdminPanelScreenTest, TheHeaderReloadsTheFiguresAndTheAccounts)
{
    auto panel = loaded();
    ASSERT_NE(panel->refreshButton(), nullptr);
    EXPECT_EQ(panel->refreshButton()->toolTip(), AdminRefreshButton::help);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.contains(QStringLiteral("GET /admin/stats")); }, 10000));
    QTest::qWait(20);
    sent.clear();
    panel->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 2 && panel->refreshButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /admin/users")));
    EXPECT_TRUE(sent.contains(QStringLiteral("GET /admin/stats")));
}

// A figure's tile is one element to a reader, its label and value together, with no texts
// of its own inside.
TEST_F(AdminPanelScreenTest, AFiguresTileReadsAsOneElement)
{
    auto panel = loaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->statTiles()->isVisible(); }, 10000));
    QWidget* tile = panel->statsLabel(0)->parentWidget();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Пользователи: 3"));
}

// The figures stand as tiles in as many columns of at least 150 as the page holds: four
// at the page's full width, two in a narrow pane; the search sits beside the accounts' title.
TEST_F(AdminPanelScreenTest, TheFiguresStandInAsManyColumnsAsThePageHolds)
{
    auto panel = loaded();
    EXPECT_EQ(panel->search()->placeholderText(), QStringLiteral("Поиск"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->statTiles()->isVisible(); }, 10000));
    const auto columns = [&] {
        std::set<int> lefts;
        for (QLabel* value : panel->statTiles()->values()) {
            EXPECT_GE(value->parentWidget()->width(), AdminStatTiles::kMinColumn);
            lefts.insert(value->parentWidget()->x());
        }
        return int(lefts.size());
    };
    for (const auto& [width, expected] : {std::pair{900, 4}, std::pair{420, 2}}) {
        SCOPED_TRACE(width);
        panel->resize(width, 900);
        QCoreApplication::processEvents();
        EXPECT_EQ(columns(), expected);
        // Every tile shows whole inside the figures' height.
        for (QLabel* value : panel->statTiles()->values())
            EXPECT_LE(value->parentWidget()->geometry().bottom(), panel->statTiles()->height() - 1);
    }
}

TEST_F(AdminPanelScreenTest, TheRowPaintsThePersonsPhotoAndTheActionsButton)
{
    auto panel = loaded();
    QListView* list = panel->users();
    const QRect row = list->visualRect(panel->model()->index(1));
    const QRect button = AdminUserRow::actionsRect(row);
    EXPECT_EQ(button.size(), QSize(AdminUserRow::actionsSide, AdminUserRow::actionsSide));
    EXPECT_EQ(button.right(), row.right() - AdminUserDelegate::inset);
    EXPECT_GE(row.height(), AdminUserDelegate::minRowHeight);
    // A click on "⋯" opens the row's menu; elsewhere on the row it does not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(100, 0));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(item(*menu, QStringLiteral("Написать")), nullptr);
    menu->close();
}

// The "⋯" is set in points like the row's texts: under the pointer its ink grows with the text
// scale, within the button's square.
TEST_F(AdminPanelScreenTest, TheActionsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    auto panel = loaded();
    QListView* list = panel->users();
    const auto inkHeight = [&] {
        QApplication::processEvents();
        const QRect button = AdminUserRow::actionsRect(list->visualRect(panel->model()->index(1)));
        QTest::mouseMove(list->viewport(), button.center());
        QApplication::processEvents();
        const QImage shot = list->viewport()->grab().toImage();
        const QColor fill = shot.pixelColor(button.topLeft());
        return test::inkedRows(button, [&](int x, int y) {
            return std::abs(shot.pixelColor(x, y).lightness() - fill.lightness()) > 60;
        });
    };
    const int base = inkHeight();
    theme.setTextScale(1.5);
    const int grown = inkHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 3) << base << " -> " << grown;
}

// The row's items stand 12 apart, with at least 6 more after the texts; the "⋯" button tells
// what it is under the pointer, and nothing else on the row does.
TEST_F(AdminPanelScreenTest, TheBadgeAndTheTextsKeepTheirGapsAndTheButtonNamesItself)
{
    auto panel = loaded();
    QListView* list = panel->users();
    const QRect row = list->visualRect(panel->model()->index(0)); // Дмитрий, an administrator
    const QRect button = AdminUserRow::actionsRect(row);
    const AdminUserRow::Places admin = AdminUserRow::places(row, true);
    EXPECT_EQ(int(admin.badge.right()), button.left() - 12);
    EXPECT_EQ(admin.textRight, int(admin.badge.left()) - 30);
    EXPECT_EQ(AdminUserRow::places(row, false).textRight, button.left() - 30);
    EXPECT_TRUE(AdminUserRow::places(row, false).badge.isEmpty());

    const auto tipAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(row.center() - QPoint(100, 0)), QString());
    EXPECT_EQ(tipAt(button.center()), QStringLiteral("Действия"));
    QToolTip::hideText();
}

// While an account is being worked on its row's spinner turns; it stops when the work ends.
TEST_F(AdminPanelScreenTest, ABusyRowsSpinnerTurnsUntilTheWorkEnds)
{
    auto panel = loaded();
    auto* delegate = qobject_cast<AdminUserDelegate*>(panel->users()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_FALSE(delegate->isSpinning());
    // Seen as the work starts, after the screen's own answer to it.
    std::vector<bool> spinningWhileBusy;
    QObject::connect(&panel->console(), &AdminConsolePort::busyChanged, delegate, [&] {
        if (panel->model()->isBusy(1))
            spinningWhileBusy.push_back(delegate->isSpinning());
    });
    panel->act(*panel->model()->user(1), AdminUserRow::Action::toggleAdmin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spinningWhileBusy.empty(); }, 10000));
    EXPECT_EQ(spinningWhileBusy, std::vector<bool>{true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->busyUsers().isEmpty(); }, 10000));
    EXPECT_FALSE(delegate->isSpinning());
}

// The plate of every admin list lights up under the pointer, border included.
TEST(AdminHoverCard, TheFillAndTheBorderFollowThePointer)
{
    const KitColors& colors = ViewTheme::current().colors();
    EXPECT_EQ(AdminHoverCard::fill(true, colors), colors.hover);
    EXPECT_EQ(AdminHoverCard::fill(false, colors), colors.card);
    EXPECT_EQ(AdminHoverCard::border(true, colors), colors.inputBorder);
    EXPECT_EQ(AdminHoverCard::border(false, colors), colors.divider);

    // Painted over the page, each part is told by the look it comes closer to.
    // `border`: none for the middle, else whether the border is the lit one.
    const auto expected = [&](bool hover, std::optional<bool> border) {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(colors.background);
        QPainter p(&one);
        p.fillRect(QRect(0, 0, 1, 1), AdminHoverCard::fill(hover, colors));
        if (border)
            p.fillRect(QRect(0, 0, 1, 1), AdminHoverCard::border(*border, colors));
        p.end();
        return QColor(one.pixel(0, 0));
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (bool hover : {false, true}) {
        SCOPED_TRACE(hover);
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.background);
        QPainter p(&image);
        AdminHoverCard::paint(p, QRectF(10.5, 10.5, 99, 59), hover, false, colors);
        p.end();
        const QColor edge(image.pixel(60, 10)), middle(image.pixel(60, 40));
        EXPECT_LT(distance(edge, expected(hover, hover)), distance(edge, expected(hover, !hover)));
        EXPECT_LT(distance(middle, expected(hover, std::nullopt)), distance(middle, expected(!hover, std::nullopt)));
    }
}

// The accounts stand in by the rows' own inset alone: the list fills its card.
// Until the accounts come a spinner stands in the list's place; a refused list says why
// instead of showing an empty card, and the card is back once a reload brings the rows.
TEST_F(AdminPanelScreenTest, TheAccountsListShowsItsSpinnerAndItsFailure)
{
    usersRefused = true;
    auto panel = std::make_unique<AdminPanelScreen>(console, links, navigator.get());
    panel->resize(700, 900);
    EXPECT_TRUE(panel->usersSpinner()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->users()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->usersNote()->isVisibleTo(panel.get()));

    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->users().errorMessage().has_value(); }, 10000));
    EXPECT_TRUE(panel->usersNote()->isVisible());
    EXPECT_EQ(panel->usersNote()->text(), *console->users().errorMessage());
    EXPECT_FALSE(panel->usersNote()->text().isEmpty());
    EXPECT_FALSE(panel->usersSpinner()->isVisible());
    EXPECT_FALSE(panel->users()->isVisible());

    usersRefused = false;
    console->loadUsers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->model()->rowCount() == 3; }, 10000));
    EXPECT_TRUE(panel->users()->isVisible());
    EXPECT_FALSE(panel->usersNote()->isVisible());
    EXPECT_FALSE(panel->usersSpinner()->isVisible());
}

// Under the server's heritage photo the strip is decoration a reader skips; without a photo
// it reads its placeholder.
TEST_F(AdminPanelScreenTest, TheHeritageStripIsHiddenFromReadersUnderAPhoto)
{
    ServerSettingsStore settings(*client, [](QObject*, std::function<void(const JSONValue&)>) {});
    settings.apply(JSONValue::object({{QStringLiteral("heritageImageUrl"),
                                       JSONValue(QStringLiteral("https://example.org/village.jpg"))}}));
    auto withPhoto = std::make_shared<AdminStore>(AdminAPI(*client), &settings);
    auto panel = std::make_unique<AdminPanelScreen>(std::make_shared<StoreAdminConsole>(withPhoto), links,
                                                    navigator.get());
    panel->resize(700, 900);
    panel->show();
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(panel->heritagePicture());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::NoRole);
    EXPECT_TRUE(strip->state().invisible);

    settings.apply(JSONValue::object({{QStringLiteral("heritageImageUrl"), JSONValue(QString())}}));
    strip = QAccessible::queryAccessibleInterface(panel->heritagePicture());
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(strip->role(), QAccessible::NoRole);
    EXPECT_FALSE(strip->state().invisible);
    EXPECT_EQ(strip->text(QAccessible::Name), AdminTexts::heritageEmpty);
}

TEST_F(AdminPanelScreenTest, TheAccountsFillTheirCardAndTheRowsKeepTheirOwnInset)
{
    auto panel = loaded();
    QListView* list = panel->users();
    ASSERT_NE(list->parentWidget(), nullptr);
    EXPECT_EQ(list->x(), 0);
    EXPECT_EQ(list->width(), list->parentWidget()->width());
    const QRect row = list->visualRect(panel->model()->index(0));
    EXPECT_EQ(row.left(), 0);
    EXPECT_EQ(AdminUserRow::actionsRect(row).right(), list->viewport()->width() - 1 - AdminUserDelegate::inset);
}

// The upload symbol stands before the title; while an upload runs a spinner takes the
// symbol's place and the title stays where it was.
TEST_F(AdminPanelScreenTest, TheUploadKeepsItsTitleWhileItsSpinnerTakesTheSymbolsPlace)
{
    auto panel = loaded();
    auto* button = qobject_cast<AdminHeritageButton*>(panel->heritageButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), store->heritageButtonTitle());
    EXPECT_GE(button->height(), AdminHeritageButton::kMinHeight);

    AdminHeritageButton alone;
    alone.setText(QStringLiteral("Загрузить фото"));
    alone.resize(alone.sizeHint());
    const QRect mark = alone.markRect();
    const QRect title(mark.right() + 1 + AdminHeritageButton::kGap / 2, 0,
                      alone.width() - mark.right() - 1 - AdminHeritageButton::kGap / 2, alone.height());
    const QImage idle = alone.grab().toImage();
    alone.setUploading(true);
    const QImage busy = alone.grab().toImage();
    EXPECT_TRUE(alone.isUploading());
    EXPECT_EQ(idle.copy(title), busy.copy(title)) << "the title changed with the upload";
    EXPECT_NE(idle.copy(mark), busy.copy(mark)) << "the symbol stayed during the upload";
    // The symbol is drawn: its box is not the plain fill of the capsule.
    const QColor fill = idle.pixelColor(AdminHeritageButton::kPadding / 2, idle.height() / 2);
    const QImage symbol = idle.copy(mark);
    bool drawn = false;
    for (int y = 0; y < symbol.height() && !drawn; ++y)
        for (int x = 0; x < symbol.width() && !drawn; ++x)
            drawn = symbol.pixelColor(x, y) != fill;
    EXPECT_TRUE(drawn);
    alone.setUploading(false);
    EXPECT_EQ(alone.grab().toImage().copy(mark), idle.copy(mark));
}

// The upload is a plain button: its capsule is the primary colour with the title in onPrimary,
// in either theme, and the pointer over it changes nothing.
TEST_F(AdminPanelScreenTest, TheUploadIsAPrimaryCapsuleThatThePointerLeavesAsItIs)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        AdminHeritageButton button;
        button.setText(QStringLiteral("Загрузить фото"));
        button.resize(button.sizeHint());
        const QImage plain = button.grab().toImage();
        EXPECT_EQ(plain.pixelColor(AdminHeritageButton::kPadding / 2, plain.height() / 2).rgb(),
                  theme.colors().primary.rgb());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&button, &enter);
        button.setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_TRUE(button.grab().toImage() == plain) << "the button under the pointer paints otherwise";
    }
    theme.setColors(before);
}

// The accounts' card is as tall as its rows, with nothing to scroll of its own; an empty
// list shows no rows and no card.
TEST_F(AdminPanelScreenTest, TheAccountsListIsAsTallAsItsRowsAndAnEmptyOneShowsNone)
{
    auto panel = loaded();
    QListView* list = panel->users();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->height(), 3 * AdminUserDelegate::rowHeight());
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->visualRect(panel->model()->index(2)).bottom(), list->viewport()->height() - 1);

    usersEmpty = true;
    console->loadUsers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->model()->rowCount() == 0 && console->users().value(); }, 10000));
    EXPECT_EQ(list->height(), 0);
    // The card folds as the page lays itself out again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->parentWidget()->height() == 0; }, 2000))
        << list->parentWidget()->height();
    EXPECT_FALSE(panel->usersNote()->isVisible());
    EXPECT_FALSE(panel->usersSpinner()->isVisible());
}

// A reader meets each account as one item holding its "Действия" button, which opens the
// row's items; while the account is busy the row holds no button and offers no menu.
TEST_F(AdminPanelScreenTest, AReaderPressesTheRowsActionsButtonWhichIsGoneWhileBusy)
{
    auto panel = loaded();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(panel->users());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 3);
    QAccessibleInterface* row = list->child(1); // Ольга
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_TRUE(row->text(QAccessible::Name).contains(QStringLiteral("@olya")));
    ASSERT_EQ(row->childCount(), 1);
    QAccessibleInterface* button = row->child(0);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Действия"));
    EXPECT_EQ(button->parent(), row);
    const QRect drawn = AdminUserRow::actionsRect(panel->users()->visualRect(panel->model()->index(1)));
    EXPECT_EQ(button->rect(), QRect(panel->users()->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(*menu), titles(*panel->rowMenu(1)));
    menu->close();

    struct Seen {
        int children;
        bool menu;
    };
    std::vector<Seen> whileBusy;
    QObject::connect(&panel->console(), &AdminConsolePort::busyChanged, panel.get(), [&] {
        if (panel->model()->isBusy(1))
            whileBusy.push_back({row->childCount(), row->actionInterface()->actionNames().contains(
                                                        QAccessibleActionInterface::showMenuAction())});
    });
    panel->act(*panel->model()->user(1), AdminUserRow::Action::toggleAdmin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !whileBusy.empty(); }, 10000));
    EXPECT_EQ(whileBusy.front().children, 0);
    EXPECT_FALSE(whileBusy.front().menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->busyUsers().isEmpty(); }, 10000));
    EXPECT_EQ(row->childCount(), 1);
}

// The section titles read as headings in their own words, with no description of their own.
TEST_F(AdminPanelScreenTest, TheSectionTitlesReadAsHeadings)
{
    auto panel = loaded();
    for (const auto& [name, text] : {std::pair{"heritageTitle", AdminTexts::heritageTitle},
                                     std::pair{"usersTitle", AdminTexts::users}}) {
        SCOPED_TRACE(name);
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Heading);
        EXPECT_EQ(read->text(QAccessible::Name), text);
        EXPECT_EQ(read->text(QAccessible::Description), QString());
    }
}

// A plain button: held down, the upload button looks as it does at rest.
TEST(AdminHeritageButtonTest, APressedUploadButtonLooksAsItDoesAtRest)
{
    AdminHeritageButton button;
    button.setText(QStringLiteral("Загрузить фото"));
    button.resize(button.sizeHint());
    const QImage rest = button.grab().toImage();
    button.setDown(true);
    EXPECT_EQ(button.grab().toImage(), rest);
}

} // namespace qelt
