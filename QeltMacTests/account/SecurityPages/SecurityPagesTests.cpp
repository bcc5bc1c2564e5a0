// The security and privacy pages over a server the test answers: the device list and
// its sign-outs, the login and password sheets, and the privacy switches.

#include "Account/LinkedDevices.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PendingScreen.h"
#include "SecurityPages/PrivacyPage.h"
#include "SecurityPages/SecurityForms.h"
#include "Account/SecurityTexts.h"
#include "Appearance/Palette.h"
#include "SecurityPages/SecurityPage.h"
#include "SecurityPages/SecurityPane.h"
#include "ViewKit/SettingsGroup.h"

#include "Api/FakeExchange.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TestTask.h"

#include "Account/CurrentUserSource.h"
#include "Account/SecurityStore.h"
#include "Account/UserFlagsStore.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

class Me final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override
    {
        current = user;
        if (changed)
            changed();
    }
    std::optional<User> current;
    std::function<void()> changed;
};

class SecurityPagesTest : public ::testing::Test {
protected:
    SecurityPagesTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            if (const auto* json = request.body.as<APIRequest::Body::JSON>())
                bodies << QString::fromUtf8(json->value.encoded());
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        User user;
        user.id = QStringLiteral("me");
        user.login = QStringLiteral("anna");
        me.current = user;
    }
    ~SecurityPagesTest() override { client.reset(); }

    static QByteArray sessions()
    {
        return R"([{"id":"s1","deviceKind":"desktop","deviceName":"Ноутбук","ip":"10.0.0.1"},
                   {"id":"s2","userAgent":"VAMO Android"}])";
    }
    std::unique_ptr<SecurityPage> page()
    {
        auto store = std::make_shared<SecurityStore>(*client, me);
        auto devices = std::make_shared<StoreLinkedDevices>(std::make_shared<LinkedDevicesStore>(*client));
        SecurityPage::Links links;
        links.loginLabel = [store] { return store->loginLabel(); };
        links.followUser = [this](QObject*, std::function<void()> changed) { me.changed = std::move(changed); };
        links.deletion = [](QWidget* parent) { return new QLabel(QStringLiteral("удаление"), parent); };
        auto shown =
            std::make_unique<SecurityPage>(std::make_shared<StoreSecurity>(store), devices, std::move(links), nullptr);
        shown->resize(700, 700);
        shown->show();
        return shown;
    }
    int count(const QString& request) const { return int(sent.count(request)); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    Me me;
    std::function<APIResponse(const APIRequest&)> answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(200, sessions()) : APIResponse(200, "{}");
    };
    QStringList sent;
    QStringList bodies;
};

TEST(LinkedDevice, TitlesLabelsAndSymbolsFollowTheServersKinds)
{
    struct Case {
        const char* json;
        QString title;
        std::optional<QString> label;
        QString symbol;
    } cases[] = {
        {R"({"id":"1","deviceKind":"desktop","deviceName":"Мой ПК"})", "Мой ПК", "Компьютер", "desktopcomputer"},
        {R"({"id":"2","deviceKind":"android","userAgent":"UA"})", "UA", "Android", "iphone"},
        {R"({"id":"3","deviceKind":"ios"})", "Устройство", "iPhone", "iphone"},
        {R"({"id":"4","deviceKind":"phone","deviceName":"   "})", "   ", "Телефон", "iphone"},
        {R"({"id":"5","deviceKind":"Desktop","deviceName":""})", "Устройство", std::nullopt,
         "laptopcomputer.and.iphone"},
        {R"({"id":"7","userAgent":""})", "", std::nullopt, "laptopcomputer.and.iphone"},
    };
    const QTimeZone zone(QByteArrayLiteral("UTC"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto device = LinkedDevice::fromJSON(JSONValue::fromData(c.json), zone);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->title(), c.title);
        EXPECT_EQ(device->kindLabel(), c.label);
        EXPECT_EQ(device->systemImage(), c.symbol);
    }
    const auto bare = LinkedDevice::fromJSON(JSONValue::fromData(R"({"id":"6"})"), zone);
    EXPECT_EQ(bare->subtitle(zone), QString());
    EXPECT_FALSE(LinkedDevice::fromJSON(JSONValue::fromData("[1]"), zone));
}

TEST_F(SecurityPagesTest, TheDeviceStoreLoadsKeepsAShownListAndEndsOneSessionByItsOwnPath)
{
    LinkedDevicesStore store(*client);
    answer = [](const APIRequest&) { return APIResponse(200, R"({"sessions":[]})"); };
    runTask(store.load());
    ASSERT_TRUE(store.devices().errorMessage());
    EXPECT_TRUE(store.devices().errorMessage()->startsWith(QStringLiteral("Ошибка: ")));

    answer = [](const APIRequest&) {
        return APIResponse(200, R"([{"id":"a/b?c"},{"id":"s2"},{"id":"a/b?c"}])");
    };
    runTask(store.load());
    ASSERT_EQ(store.devices().value()->size(), 3u);
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    runTask(store.load());
    EXPECT_EQ(store.devices().value()->size(), 3u);

    // A failed sign-out keeps the row and says why; a good one drops every row of that session.
    const LinkedDevice first = store.devices().value()->front();
    EXPECT_EQ(runTask(store.signOut(first)), QStringLiteral("Ошибка: Сервер недоступен"));
    EXPECT_EQ(store.devices().value()->size(), 3u);
    answer = [](const APIRequest&) { return APIResponse(200, "{}"); };
    EXPECT_EQ(runTask(store.signOut(first)), std::nullopt);
    ASSERT_EQ(store.devices().value()->size(), 1u);
    EXPECT_EQ(store.devices().value()->front().session.id, QStringLiteral("s2"));
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions/a%2Fb%3Fc")), 2);
    EXPECT_TRUE(store.busyIds().isEmpty());
}

// The devices' heading and a row's second line are the theme's text at 75 %, also after a
// switch of theme while the page is open.
TEST_F(SecurityPagesTest, TheDevicesDimmedTextsFollowASwitchOfTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(before); });
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    auto* subtitle = shown->deviceList()->findChild<QLabel*>(QStringLiteral("deviceSubtitle"));
    QLabel* heading = nullptr;
    for (QLabel* label : shown->findChildren<QLabel*>())
        if (label->text() == SecurityPage::devicesHeader)
            heading = label;
    ASSERT_TRUE(subtitle && heading);
    ASSERT_NE(KitColors::fromPalette(Palette::darkDefault()).text.rgb(),
              KitColors::fromPalette(Palette::lightDefault()).text.rgb());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const QColor dimmed = withOpacity(theme.colors().text, 0.75);
        for (QLabel* label : {subtitle, heading})
            EXPECT_EQ(label->palette().color(QPalette::WindowText), dimmed) << label->text().toStdString();
    }
}

// A device row is one element to a reader, its title and second line in its name, with the
// row's own "Выйти" beside it: the texts are not read a second time on their own.
TEST_F(SecurityPagesTest, ADeviceRowIsReadAsOneElementWithItsButton)
{
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    const QList<QWidget*> rows = shown->deviceList()->findChildren<QWidget*>(QStringLiteral("deviceRow"));
    ASSERT_EQ(rows.size(), 2);
    QWidget* row = rows[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, 2000));
    const QString subtitle = shown->devices().devices().value()->front().subtitle(shown->devices().zone());
    ASSERT_FALSE(subtitle.isEmpty());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Ноутбук, ") + subtitle);
    EXPECT_TRUE(test::accessibleNames(row, QAccessible::StaticText).isEmpty())
        << test::dumpAccessibleTree(row).toStdString();
    EXPECT_NE(test::findAccessible(row, QAccessible::Button, QStringLiteral("Выйти")), nullptr);
}

TEST_F(SecurityPagesTest, SigningOutEverywhereThatFailsSaysWhyAndStillReloads)
{
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    const QList<QWidget*> rows = shown->deviceList()->findChildren<QWidget*>(QStringLiteral("deviceRow"));
    ASSERT_EQ(rows.size(), 2);
    // A row's tile stands at the card's 12, its title 36 in, where the divider begins.
    QWidget* card = shown->deviceList()->parentWidget();
    auto* icon = rows[0]->findChild<HubIcon*>();
    auto* title = rows[0]->findChild<QLabel*>(QStringLiteral("deviceTitle"));
    ASSERT_TRUE(icon && title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->x() > 0; }, 2000));
    EXPECT_EQ(icon->mapTo(card, QPoint()).x(), 12);
    EXPECT_EQ(title->mapTo(card, QPoint()).x(), 12 + 36);
    const int loads = count(QStringLiteral("GET /users/me/sessions"));

    // Cancelled: nothing is sent.
    shown->confirmEverywhere();
    ASSERT_NE(shown->dialog(), nullptr);
    EXPECT_EQ(shown->dialog()->text(), QStringLiteral("Выйти везде?"));
    shown->dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions")), 0);

    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Delete ? APIResponse(500, R"({"message":"Сервер недоступен"})")
                                              : APIResponse(200, sessions());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->dialog() == nullptr; }, 2000));
    shown->confirmEverywhere();
    shown->dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->toast()->message().has_value(); }, 5000));
    EXPECT_TRUE(shown->toast()->message()->startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions")), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("GET /users/me/sessions")) > loads; }, 5000));
}

TEST_F(SecurityPagesTest, OneDeviceIsAskedAboutByItsTitleAndEndedOnConfirmation)
{
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    const LinkedDevice laptop = shown->devices().devices().value()->front();
    shown->confirmSignOut(laptop);
    ASSERT_NE(shown->dialog(), nullptr);
    EXPECT_EQ(shown->dialog()->text(), QStringLiteral("Выйти на этом устройстве?"));
    EXPECT_EQ(shown->dialog()->informativeText(),
              QStringLiteral("«Ноутбук» больше не сможет читать и отправлять сообщения, пока там снова не войдут."));
    shown->dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value()->size() == 1; }, 5000));
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions/s1")), 1);
    EXPECT_FALSE(shown->toast()->message().has_value());
}

TEST_F(SecurityPagesTest, ADeviceThatCannotBeSignedOutSaysWhyAndStaysListed)
{
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Delete ? APIResponse(500, R"({"message":"Сервер недоступен"})")
                                              : APIResponse(200, sessions());
    };
    shown->confirmSignOut(shown->devices().devices().value()->front());
    shown->dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->toast()->message().has_value(); }, 5000));
    EXPECT_TRUE(shown->toast()->message()->startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_EQ(shown->devices().devices().value()->size(), 2u);
    EXPECT_TRUE(shown->devices().busyIds().isEmpty());
}

TEST_F(SecurityPagesTest, ThePasswordSheetClosesBeforeItsRequestAndACancelSendsNothing)
{
    auto shown = page();
    shown->editPassword();
    auto* form = qobject_cast<ChangePasswordForm*>(shown->sheet());
    ASSERT_NE(form, nullptr);
    form->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("POST /users/me/password")), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->sheet() == nullptr; }, 2000));
    shown->editPassword();
    form = qobject_cast<ChangePasswordForm*>(shown->sheet());
    ASSERT_NE(form, nullptr);
    form->currentField()->setText(QStringLiteral("old-secret"));
    form->newField()->setText(QStringLiteral("new-secret"));
    std::optional<bool> openMeanwhile;
    answer = [&](const APIRequest&) {
        openMeanwhile = form && form->isVisible();
        return APIResponse(200, "{}");
    };
    QPointer<ChangePasswordForm> alive(form);
    form->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->toast()->message().has_value(); }, 5000));
    EXPECT_EQ(shown->toast()->message(), QStringLiteral("Пароль изменён"));
    EXPECT_EQ(openMeanwhile, false);
}

TEST_F(SecurityPagesTest, TheLoginSheetStartsFromTheLoginAndSavesOnceWithTheTextAsTyped)
{
    QStringList saved;
    int cancelled = 0;
    const auto save = [&](QString l) { saved << l; };
    const auto cancel = [&] { ++cancelled; };
    ChangeLoginSheet sheet(QStringLiteral("anna"), save, cancel);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.field()->text(), QStringLiteral("anna"));
    sheet.field()->setText(QStringLiteral(" anna2 "));
    sheet.field()->setFocus();
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(saved, QStringList{QStringLiteral(" anna2 ")});
    EXPECT_EQ(cancelled, 0);

    ChangeLoginSheet other(QString(), save, cancel);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(saved.size(), 1);
}

// The sheets' background and title take the colours of the theme in force, also after a
// switch while a sheet is open.
TEST_F(SecurityPagesTest, TheSheetsFollowASwitchOfTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    ChangeLoginSheet login(QStringLiteral("anna"), [](QString) {}, [] {});
    ChangePasswordForm password([](std::optional<ChangePasswordForm::Pair>) {});
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (QDialog* sheet : std::initializer_list<QDialog*>{&login, &password}) {
            const QString name = sheet->objectName();
            EXPECT_EQ(sheet->palette().color(QPalette::Window), theme.colors().background) << name.toStdString();
            EXPECT_TRUE(sheet->autoFillBackground()) << name.toStdString();
            const QList<QLabel*> labels = sheet->findChildren<QLabel*>();
            const auto title = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) {
                return l->text() == SecurityTexts::changeLoginTitle || l->text() == SecurityTexts::changePasswordTitle;
            });
            ASSERT_NE(title, labels.end()) << name.toStdString();
            EXPECT_EQ((*title)->palette().color(QPalette::WindowText), theme.colors().text) << name.toStdString();
        }
    }
    theme.setColors(before);
}

TEST_F(SecurityPagesTest, TheLoginRowShowsTheNewLoginOnceItIsChanged)
{
    auto shown = page();
    ASSERT_NE(shown->loginRow(), nullptr);
    EXPECT_EQ(shown->loginRow()->label()->valueLabel()->text(), QStringLiteral("@anna"));
    shown->editLogin();
    auto* sheet = qobject_cast<ChangeLoginSheet*>(shown->sheet());
    ASSERT_NE(sheet, nullptr);
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(200, sessions())
                                           : APIResponse(200, R"({"id":"me","login":"anna2"})");
    };
    sheet->field()->setText(QStringLiteral("anna2"));
    sheet->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->toast()->message().has_value(); }, 5000));
    EXPECT_EQ(shown->toast()->message(), QStringLiteral("Логин изменён"));
    EXPECT_EQ(shown->loginRow()->label()->valueLabel()->text(), QStringLiteral("@anna2"));
}

TEST_F(SecurityPagesTest, ThePasswordFormEnablesItsButtonWithBothFieldsAndReturnActsOnlyInTheNewOne)
{
    std::vector<std::optional<ChangePasswordForm::Pair>> done;
    ChangePasswordForm form([&](std::optional<ChangePasswordForm::Pair> p) { done.push_back(p); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.confirmButton()->isEnabled());
    form.newField()->setText(QStringLiteral("12345"));
    EXPECT_FALSE(form.confirmButton()->isEnabled());
    form.currentField()->setText(QStringLiteral("x"));
    EXPECT_TRUE(form.confirmButton()->isEnabled());
    form.currentField()->clear();
    // Return in the current field does nothing; in the new one it hands over what is there.
    form.currentField()->setFocus();
    QTest::keyClick(form.currentField(), Qt::Key_Return);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(form.currentField()->hasFocus());
    QTest::keyClick(form.newField(), Qt::Key_Return);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], (ChangePasswordForm::Pair{QString(), QStringLiteral("12345")}));
}

// "Сменить" is the form's default action: with both fields filled, Return in the current
// password presses it too, once.
TEST_F(SecurityPagesTest, ReturnInTheCurrentPasswordPressesTheEnabledChangeButton)
{
    std::vector<std::optional<ChangePasswordForm::Pair>> done;
    ChangePasswordForm form([&](std::optional<ChangePasswordForm::Pair> p) { done.push_back(p); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.currentField()->setText(QStringLiteral("old"));
    form.newField()->setText(QStringLiteral("123456"));
    ASSERT_TRUE(form.confirmButton()->isEnabled());
    form.currentField()->setFocus();
    QTest::keyClick(form.currentField(), Qt::Key_Return);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], (ChangePasswordForm::Pair{QStringLiteral("old"), QStringLiteral("123456")}));
    QTest::keyClick(form.newField(), Qt::Key_Return);
    EXPECT_EQ(done.size(), 1u) << "the form hands over once";
}

TEST_F(SecurityPagesTest, PrivacySwitchesReadTheirDefaultsWriteTheFlagsAndEveryFailureIsTold)
{
    int blocked = 0;
    std::function<void()> blockedChanged;
    PrivacyPage::Links links;
    links.blockedCount = [&] { return blocked; };
    links.followBlocked = [&](QObject*, std::function<void()> changed) { blockedChanged = std::move(changed); };
    PrivacyPage page(std::make_unique<UserFlagsStore>(UserFlagsSection::privacy, *client, me), std::move(links),
                     nullptr);
    page.show();
    EXPECT_EQ(page.blockedRow()->label()->valueLabel(), nullptr);
    blocked = 3;
    blockedChanged();
    ASSERT_NE(page.blockedRow()->label()->valueLabel(), nullptr);
    EXPECT_EQ(page.blockedRow()->label()->valueLabel()->text(), QStringLiteral("3"));

    EXPECT_EQ(page.findChild<HubFooter*>()->label()->text(),
              QStringLiteral("Отметьте, что смогут видеть другие участники в вашей карточке (при долгом нажатии на "
                             "ваш ник в чате). Имя, фамилия, второе имя и аватар видны всегда."));

    // Never stored: the last-seen time is visible, the card fields hidden.
    EXPECT_TRUE(page.lastSeenRow()->toggle()->isChecked());
    EXPECT_EQ(page.lastSeenRow()->subtitleLabel()->text(), PrivacyPage::lastSeenShown);
    ASSERT_EQ(page.fieldRows().size(), 5u);
    for (HubToggleRow* row : page.fieldRows())
        EXPECT_FALSE(row->toggle()->isChecked());

    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    page.store().setLastSeenVisible(false);
    EXPECT_EQ(page.lastSeenRow()->subtitleLabel()->text(), PrivacyPage::lastSeenHidden);
    EXPECT_FALSE(page.lastSeenRow()->toggle()->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(page.toast()->message(), QStringLiteral("Не сохранилось: Сервер недоступен"));
    ASSERT_FALSE(bodies.isEmpty());
    EXPECT_TRUE(bodies.last().contains(QStringLiteral("\"hideLastSeen\":true")));

    // The same failure again is told again.
    page.toast()->setMessage(std::nullopt);
    page.store().set(QStringLiteral("showPhone"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.toast()->message().has_value(); }, 5000));
    EXPECT_TRUE(page.fieldRows().front()->toggle()->isChecked());
}

// No session is singled out as this computer's: the server's "current" session is asked
// about as every other one is.
TEST_F(SecurityPagesTest, EverySessionIsAskedAboutAlikeTheCurrentOneIncluded)
{
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(200, R"([{"id":"s1","deviceName":"Этот компьютер","current":true},
                                                                  {"id":"s2","userAgent":"VAMO Android"}])")
                                           : APIResponse(200, "{}");
    };
    auto shown = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    shown->confirmSignOut(shown->devices().devices().value()->front());
    ASSERT_NE(shown->dialog(), nullptr);
    EXPECT_EQ(shown->dialog()->text(), SecurityPage::oneTitle);
    EXPECT_EQ(shown->dialog()->informativeText(),
              QStringLiteral("«Этот компьютер» больше не сможет читать и отправлять сообщения, пока там снова не войдут."));
    shown->dialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->dialog() == nullptr; }, 2000));
    shown->confirmSignOut(shown->devices().devices().value()->back());
    ASSERT_NE(shown->dialog(), nullptr);
    EXPECT_EQ(shown->dialog()->text(), SecurityPage::oneTitle);
}

TEST_F(SecurityPagesTest, TheProfilesPaneListsSessionsReadOnlyAndEndsThemAllAfterAsking)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    // The titles show whole once the rows are laid out at the pane's width.
    const auto titles = [&] {
        QStringList shown;
        for (QLabel* label : pane.sessionList()->findChildren<QLabel*>(QStringLiteral("sessionTitle")))
            shown << label->text();
        return shown;
    };
    const QStringList whole{QStringLiteral("Ноутбук"), QStringLiteral("VAMO Android")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return titles() == whole; }, 2000)) << titles().join(u'|').toStdString();
    // No session has an action of its own.
    EXPECT_TRUE(pane.sessionList()->findChildren<QPushButton*>().isEmpty());

    pane.confirmEverywhere();
    ASSERT_NE(pane.dialog(), nullptr);
    EXPECT_EQ(pane.dialog()->text(), QStringLiteral("Выйти везде?"));
    pane.dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.dialog() == nullptr; }, 2000));
    pane.confirmEverywhere();
    pane.dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(count(QStringLiteral("DELETE /users/me/sessions")), 1);
}

// A divider follows every row but those of the last session's id: R a row, - a divider.
TEST_F(SecurityPagesTest, ThePanesDividersLeaveOutEveryRowOfTheLastSessionsId)
{
    struct Case {
        QByteArray json;
        const char* shape;
    } cases[] = {
        {R"([{"id":"s1"}])", "R"},
        {R"([{"id":"s1"},{"id":"s2"},{"id":"s3"}])", "R-R-R"},
        {R"([{"id":"s1"},{"id":"s2"},{"id":"s1"},{"id":"s2"}])", "R-RR-R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        answer = [json = c.json](const APIRequest&) { return APIResponse(200, json); };
        SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
        pane.show();
        const auto shape = [&] {
            QString drawn;
            for (QWidget* w : pane.sessionList()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->objectName() == QStringLiteral("sessionRow"))
                    drawn += u'R';
                else if (qobject_cast<HubDivider*>(w))
                    drawn += u'-';
            return drawn;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shape() == QLatin1String(c.shape); }, 5000)) << shape().toStdString();
    }
}

// A session's time is worded in the system's zone of the moment: a change of zone while the
// list is on screen shows once the kit tells of it.
TEST_F(SecurityPagesTest, ThePanesSessionTimesFollowAChangeOfTheSystemsZone)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ViewTheme::current().checkTimeZone();
    answer = [](const APIRequest&) {
        return APIResponse(200, R"([{"id":"s1","ip":"10.0.0.1","createdAt":"2026-03-05T22:30:00Z"},{"id":"s2"}])");
    };
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const auto subtitles = [&] {
        QStringList shown;
        for (QLabel* label : pane.sessionList()->findChildren<QLabel*>(QStringLiteral("sessionSubtitle")))
            shown << label->text();
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !subtitles().isEmpty(); }, 5000));
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("10.0.0.1 · 05.03.2026 22:30")});
    // Tokyo is nine hours ahead: the next day.
    qputenv("TZ", "Asia/Tokyo");
    ViewTheme::current().checkTimeZone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return subtitles() == QStringList{QStringLiteral("10.0.0.1 · 06.03.2026 07:30")}; }, 2000))
        << subtitles().join(u'|').toStdString();
    const QWidget* row = pane.sessionList()->findChild<QWidget*>(QStringLiteral("sessionRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Устройство, 10.0.0.1 · 06.03.2026 07:30"));
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    ViewTheme::current().checkTimeZone();
}

// A list that comes again while the kit has not yet heard of a new zone is worded in the kit's
// zone, as the times already on screen are; all move together once it hears.
TEST_F(SecurityPagesTest, ThePanesSessionTimesAllTakeTheKitsZone)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ViewTheme::current().checkTimeZone();
    answer = [](const APIRequest&) {
        return APIResponse(200, R"([{"id":"s1","ip":"10.0.0.1","createdAt":"2026-03-05T22:30:00Z"},{"id":"s2"}])");
    };
    // Inside a window that stays up, so that showing the pane again reloads it without the
    // application coming to the front (which has the kit ask the zone).
    QWidget host;
    host.resize(600, 700);
    auto* pane = new SecurityPane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)), &host);
    pane->resize(600, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto subtitleLabels = [&] {
        return pane->sessionList()->findChildren<QLabel*>(QStringLiteral("sessionSubtitle"));
    };
    const auto subtitles = [&] {
        QStringList shown;
        for (QLabel* label : subtitleLabels())
            shown << label->text();
        return shown;
    };
    const QStringList inUtc{QStringLiteral("10.0.0.1 · 05.03.2026 22:30")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return subtitles() == inUtc; }, 5000)) << subtitles().join(u'|').toStdString();

    // Tokyo is nine hours ahead, but the kit has not asked yet.
    qputenv("TZ", "Asia/Tokyo");
    QPointer<QLabel> before = subtitleLabels().value(0);
    pane->hide();
    pane->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !before && !subtitleLabels().isEmpty(); }, 5000));
    EXPECT_EQ(subtitles(), inUtc);
    ViewTheme::current().checkTimeZone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return subtitles() == QStringList{QStringLiteral("10.0.0.1 · 06.03.2026 07:30")}; }, 2000))
        << subtitles().join(u'|').toStdString();
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    ViewTheme::current().checkTimeZone();
}

// Restoring the window from the dock shows the pane again without asking for the list again.
TEST_F(SecurityPagesTest, ThePaneReloadsWhenShownNotWhenItsWindowIsRestored)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    const int loads = count(QStringLiteral("GET /users/me/sessions"));
    QHideEvent hidden;
    QSpontaneKeyEvent::setSpontaneous(&hidden);
    QApplication::instance()->notify(&pane, &hidden);
    QShowEvent shown;
    QSpontaneKeyEvent::setSpontaneous(&shown);
    QApplication::instance()->notify(&pane, &shown);
    QTest::qWait(200);
    EXPECT_EQ(count(QStringLiteral("GET /users/me/sessions")), loads);
    pane.hide();
    pane.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("GET /users/me/sessions")) > loads; }, 5000));
}

// One column inset 24, as wide as the pane: the account's group, and 18 below it the
// sessions' header and, 10 below that, their card with the list 14 inside.
TEST_F(SecurityPagesTest, ThePaneStacksTheGroupAndTheSessionsInOneInsetColumn)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    for (const int width : {420, 900}) {
        pane.resize(width, 700);
        pane.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
        QCoreApplication::processEvents();
        const auto box = [&](QWidget* w) { return QRect(w->mapTo(&pane, QPoint()), w->size()); };
        auto* group = pane.findChild<SettingsGroup*>();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("Безопасность"));
        EXPECT_EQ(box(group).topLeft(), QPoint(24, 24)) << width;
        EXPECT_EQ(box(group).width(), width - 48) << width;
        QWidget* card = pane.sessionList()->parentWidget();
        QWidget* block = card->parentWidget();
        EXPECT_EQ(box(block).top() - box(group).bottom() - 1, 18) << width;
        EXPECT_EQ(box(block).width(), width - 48) << width;
        // The header row is as high as its taller item.
        QRect header = box(pane.everywhereButton());
        for (QLabel* label : block->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Активные сессии"))
                header |= box(label);
        EXPECT_EQ(box(card).top() - header.bottom() - 1, 10) << width;
        EXPECT_EQ(box(pane.sessionList()), box(card).adjusted(14, 14, -14, -14)) << width;
    }
}

// The sessions' heading and rows keep their roles through a switch of theme: the heading and the
// subtitles in the secondary text colour, the device names in the text colour, of the theme in force.
TEST_F(SecurityPagesTest, TheSessionsHeadingAndRowsFollowASwitchOfTheme)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    QCoreApplication::processEvents();
    QLabel* heading = nullptr;
    for (QLabel* label : pane.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Активные сессии"))
            heading = label;
    ASSERT_TRUE(heading);
    const QList<QLabel*> rows = pane.sessionList()->findChildren<QLabel*>();
    ASSERT_FALSE(rows.isEmpty());
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const KitColors& colors = theme.colors();
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), colors.textSecondary);
        for (QLabel* row : rows) {
            const QColor ink = row->palette().color(QPalette::WindowText);
            EXPECT_TRUE(ink == colors.text || ink == colors.textSecondary) << row->text().toStdString();
        }
    }
    theme.setColors(before);
}

// «Выйти везде» is in the danger colour of the theme in force, also after a switch of theme.
TEST_F(SecurityPagesTest, SigningOutEverywhereIsInTheDangerColourOfTheThemeInForce)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    QCoreApplication::processEvents();
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const KitColors light = KitColors::fromPalette(Palette::lightDefault());
    const KitColors dark = KitColors::fromPalette(Palette::darkDefault());
    ASSERT_NE(light.danger.rgb(), dark.danger.rgb());
    const auto inked = [](const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y).rgb() == colour.rgb();
        return found;
    };
    for (const bool isDark : {true, false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        theme.setColors(isDark ? dark : light);
        QCoreApplication::processEvents();
        const QImage shot = pane.everywhereButton()->grab().toImage();
        EXPECT_GT(inked(shot, (isDark ? dark : light).danger), 0);
        EXPECT_EQ(inked(shot, (isDark ? light : dark).danger), 0);
    }
    theme.setColors(before);
}

// The pane's rows carry plain symbols, the login's and the password's in the primary colour
// and the sessions' in the secondary text colour, on no coloured tile.
TEST_F(SecurityPagesTest, ThePanesRowsShowPlainSymbolsOnNoTile)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    QCoreApplication::processEvents();
    const KitColors& colors = ViewTheme::current().colors();
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    // What the first 48 points of a row hold: its symbol and the card under it. A tile of
    // 22 or 24 points would fill some 400 points in its colour; a symbol's strokes far fewer.
    const auto symbolInks = [&](QWidget* row) {
        const QImage shot = row->grab(QRect(0, 0, 48, row->height())).toImage();
        std::map<QString, int> inks;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (near(c, HubTint::blue()) || near(c, HubTint::gray()))
                    ++inks[QStringLiteral("tile")];
                if (near(c, colors.primary))
                    ++inks[QStringLiteral("primary")];
                if (near(c, colors.textSecondary))
                    ++inks[QStringLiteral("secondary")];
            }
        }
        return inks;
    };
    QWidget* login = pane.findChild<QPushButton*>(QStringLiteral("editLogin"))->parentWidget();
    std::map<QString, int> inks = symbolInks(login);
    EXPECT_GT(inks[QStringLiteral("primary")], 10);
    EXPECT_LT(inks[QStringLiteral("tile")], 150);
    const QList<QWidget*> sessions = pane.sessionList()->findChildren<QWidget*>(QStringLiteral("sessionRow"));
    ASSERT_FALSE(sessions.isEmpty());
    inks = symbolInks(sessions.front());
    EXPECT_GT(inks[QStringLiteral("secondary")], 10);
    EXPECT_LT(inks[QStringLiteral("tile")], 150);
}

// The rows' symbols have no font of their own: each is at body text's size and follows a
// change of the text scale, in its 22- or 24-wide frame until it outgrows it.
TEST_F(SecurityPagesTest, ThePanesRowSymbolsTakeBodyTextsSizeInTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    QCoreApplication::processEvents();
    const auto markOf = [](QWidget* row) {
        std::vector<SymbolMark*> marks;
        for (QObject* child : row->children())
            if (auto* mark = dynamic_cast<SymbolMark*>(child))
                marks.push_back(mark);
        return marks.size() == 1 ? marks.front() : nullptr;
    };
    const QList<QWidget*> sessions = pane.sessionList()->findChildren<QWidget*>(QStringLiteral("sessionRow"));
    ASSERT_FALSE(sessions.isEmpty());
    const struct {
        const char* row;
        SymbolMark* mark;
        int frame;
    } rows[] = {
        {"login", markOf(pane.findChild<QPushButton*>(QStringLiteral("editLogin"))->parentWidget()), 22},
        {"password", markOf(pane.findChild<QPushButton*>(QStringLiteral("editPassword"))->parentWidget()), 22},
        {"session", markOf(sessions.front()), 24},
    };
    for (const double scale : {1.0, 1.6}) {
        theme.setTextScale(scale);
        const double body = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.row);
            ASSERT_TRUE(r.mark);
            EXPECT_DOUBLE_EQ(r.mark->glyphSide(), body) << scale;
            EXPECT_EQ(r.mark->width(), std::max(r.frame, int(std::ceil(body)))) << scale;
        }
    }
}

TEST_F(SecurityPagesTest, ThePanesLoginFormClosesBeforeItsRequest)
{
    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.show();
    pane.editLogin();
    auto* sheet = qobject_cast<ChangeLoginSheet*>(pane.sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("anna"));
    QPointer<ChangeLoginSheet> alive(sheet);
    std::optional<bool> openMeanwhile;
    answer = [&](const APIRequest& r) {
        if (r.method != HTTPMethod::Get)
            openMeanwhile = alive && alive->isVisible();
        return r.method == HTTPMethod::Get ? APIResponse(200, sessions()) : APIResponse(200, R"({"login":"anna2"})");
    };
    sheet->field()->setText(QStringLiteral("anna2"));
    sheet->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(openMeanwhile, false);
}

// A user agent or an address may be of any length. In the device list the title and the
// line under it each stay on one line, cut with «…» inside the card; in the profile's
// session list the title is cut the same way and the line under it wraps, shown whole.
TEST_F(SecurityPagesTest, LongDeviceAndSessionTextsKeepTheirLinesInsideTheCard)
{
    const QString agent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                         "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0 VAMO Desktop 4.2.1");
    const QString ip = QStringLiteral("2001:0db8:85a3:0000:0000:8a2e:0370:7334, 2001:0db8:85a3:0000:0000:8a2e:0370:7335, "
                                      "2001:0db8:85a3:0000:0000:8a2e:0370:7336");
    answer = [agent, ip](const APIRequest&) {
        return APIResponse(200, QStringLiteral(R"([{"id":"s1","deviceKind":"desktop","userAgent":"%1","ip":"%2"}])")
                                    .arg(agent, ip)
                                    .toUtf8());
    };
    const auto lineHeight = [](const QLabel* label) { return QFontMetrics(label->font()).height(); };
    // One line that the label's width holds whole.
    const auto oneFittingLine = [](const QLabel* label) {
        return !label->wordWrap() && !label->text().contains(u'\n') &&
               QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= label->width();
    };
    const auto insideCard = [](const QLabel* label, const QWidget* card) {
        return label->mapTo(card, QPoint(label->width(), 0)).x() <= card->width();
    };

    auto shown = page();
    shown->resize(420, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->devices().devices().value().has_value(); }, 5000));
    QWidget* deviceCard = shown->deviceList()->parentWidget();
    for (const char* name : {"deviceTitle", "deviceSubtitle"}) {
        SCOPED_TRACE(name);
        auto* label = shown->deviceList()->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().endsWith(u'…'); }, 2000)) << label->text().toStdString();
        EXPECT_TRUE(oneFittingLine(label));
        EXPECT_TRUE(insideCard(label, deviceCard));
        // A screen reader still hears the whole text.
        EXPECT_TRUE(label->accessibleName() == agent || label->accessibleName().contains(ip));
    }

    SecurityPane pane(std::make_shared<StoreSecurity>(std::make_shared<SecurityStore>(*client, me)));
    pane.resize(420, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.security().sessions().value().has_value(); }, 5000));
    QWidget* sessionCard = pane.sessionList()->parentWidget();
    auto* title = pane.sessionList()->findChild<QLabel*>(QStringLiteral("sessionTitle"));
    auto* below = pane.sessionList()->findChild<QLabel*>(QStringLiteral("sessionSubtitle"));
    ASSERT_TRUE(title && below);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->text().endsWith(u'…'); }, 2000)) << title->text().toStdString();
    EXPECT_TRUE(oneFittingLine(title));
    EXPECT_TRUE(insideCard(title, sessionCard));
    EXPECT_TRUE(below->text().startsWith(ip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return below->height() >= 2 * lineHeight(below); }, 2000)) << below->height();
    EXPECT_TRUE(insideCard(below, sessionCard));
}

// Without a page for the blocked people the row still leads somewhere: the placeholder
// page titled «Заблокированные»; outside a pane stack it does nothing.
TEST_F(SecurityPagesTest, TheBlockedRowOpensThePlaceholderWhenNoListIsInstalled)
{
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), {});
    PrivacyPage page(std::make_unique<UserFlagsStore>(UserFlagsSection::privacy, *client, me), PrivacyPage::Links{},
                     &navigator);
    page.blockedRow()->click();
    ASSERT_EQ(navigator.stack().size(), 2u);
    EXPECT_EQ(navigator.current().title, QStringLiteral("Заблокированные"));
    std::unique_ptr<QWidget> shown(navigator.current().view(navigator));
    auto* pending = qobject_cast<PendingScreen*>(shown.get());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->title(), QStringLiteral("Заблокированные"));

    PrivacyPage loose(std::make_unique<UserFlagsStore>(UserFlagsSection::privacy, *client, me), PrivacyPage::Links{},
                      nullptr);
    loose.blockedRow()->click();
    EXPECT_EQ(navigator.stack().size(), 2u);
}

} // namespace
} // namespace qelt
