// The settings hub in the application's real container over the fake server: the main
// window's settings section shows it with the administrators' group and the service chats'
// unread counts from the account's own list, its chat shortcut opens the chat in the main
// window, and its "Выйти" asks first and then signs out to the sign-in page.

#include "ChatPaneServerFixture.h"

#include "Services/SettingsWiring.h"

#include "Account/LegalStore.h"
#include "MainView/MainView.h"
#include "SettingsViews/DesktopSettings.h"
#include "SettingsViews/SettingsViews.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"

#include <QtWidgets/QScrollArea>

#include <QtCore/QJsonArray>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class SettingsHubServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(R"({"users": [
            {"id": "u1", "login": "alice", "password": "alice-password", "firstName": "Алиса", "lastName": "Иванова",
             "isAdmin": true},
            {"id": "u2", "login": "boris", "password": "boris-password", "firstName": "Борис"}],
            "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
        addChat("c-admins", "admins", "Совет", 3);
        addChat("c-ideas", "suggestions", "Идеи", 2);
        app = std::make_unique<SignedInApp>(server->baseURL().toString().chopped(4), home.path());
    }

    void addChat(const char* id, const char* key, const char* title, int unread)
    {
        QJsonArray messages;
        for (int i = 0; i < unread; ++i)
            messages.append(QJsonObject{{"senderId", "u2"}, {"text", QStringLiteral("сообщение %1").arg(i)}});
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", "group"}, {"title", QString::fromUtf8(title)},
                                    {"systemKey", key}, {"members", QJsonArray{"u1", "u2"}}, {"messages", messages}});
    }

    SettingsHubView* hub() const { return app->view->findChild<SettingsHubView*>(); }

    TempHome home;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInApp> app;
};

TEST_F(SettingsHubServerTest, TheSectionShowsTheHubOverTheAccountAndItsSignOutAsksFirst)
{
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    app->state.setSection(MainState::Section::settings);
    ASSERT_TRUE(waitUntil([&] { return hub() != nullptr; }, SignedInApp::patience));
    SettingsHubView* shown = hub();
    EXPECT_GE(shown->sidebar()->width(), SettingsHubView::kWideSidebar);
    EXPECT_EQ(shown->page(), SettingsPage::appearance);
    ASSERT_TRUE(waitUntil([&] { return shown->suggestionsRow()->badge() == 2; }, SignedInApp::patience));
    EXPECT_TRUE(shown->adminGroup()->isVisibleTo(shown));
    EXPECT_EQ(shown->adminChatRow()->badge(), 3);

    // The administrators' chat opens in the main window's chats.
    shown->adminChatRow()->click();
    EXPECT_EQ(app->state.section(), MainState::Section::chats);
    ASSERT_TRUE(app->state.openChat());
    EXPECT_EQ(app->state.openChat()->chatId, QStringLiteral("c-admins"));
    EXPECT_EQ(app->state.openChat()->title, QStringLiteral("Совет"));

    app->state.setSection(MainState::Section::settings);
    ASSERT_TRUE(waitUntil([&] { return hub() != nullptr; }, SignedInApp::patience));
    shown = hub();
    shown->logoutButton()->click();
    QMessageBox* box = shown->logoutConfirmation();
    ASSERT_NE(box, nullptr);
    box->escapeButton()->click(); // "Остаться"
    QCoreApplication::processEvents();
    EXPECT_EQ(app->services->auth().status(), AuthSession::Status::authenticated);

    shown->logoutButton()->click();
    box = shown->logoutConfirmation();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    ASSERT_TRUE(waitUntil([&] { return app->view->page() == RootPage::signIn; }, SignedInApp::patience));
    EXPECT_EQ(app->services->auth().status(), AuthSession::Status::unauthenticated);
    EXPECT_EQ(app->services->chatList(), nullptr);
}

// While the rules wait for acceptance the settings window offers only the appearance.
TEST_F(SettingsHubServerTest, TheSettingsWindowShowsTheHubOnlyWhileSignedInPastTheRules)
{
    auto* window = static_cast<SettingsWindow*>(SettingsWiring::makeWindowContent(*app->services, app->state, nullptr));
    std::unique_ptr<QWidget> owner(window);
    EXPECT_EQ(window->hub(), nullptr);
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(waitUntil([&] { return app->services->legal().termsRequired(); }, SignedInApp::patience));
    EXPECT_EQ(window->hub(), nullptr);
    EXPECT_EQ(window->currentWidget(), window->appearance());
    ASSERT_TRUE(runTask(app->services->legal().acceptTerms()));
    ASSERT_TRUE(waitUntil([&] { return window->hub() != nullptr; }, SignedInApp::patience));
    EXPECT_EQ(window->currentWidget(), window->hub());
}

// The notifications and the shortcuts pages stand at the leading edge of a wide pane,
// 24 in on every side within a column of at most 640, as the profile page does.
TEST_F(SettingsHubServerTest, TheNotificationsAndShortcutsPagesStandAtTheLeadingEdge)
{
    const auto firstBlockAt = [](QWidget* pane, QWidget* block) {
        auto* page = pane->findChild<HubPage*>();
        return page && block ? block->mapTo(page, QPoint(0, 0)) : QPoint(-1, -1);
    };
    std::unique_ptr<QWidget> notifications(
        SettingsWiring::desktopPage(*app->services, nullptr, QStringLiteral("Уведомления"), nullptr));
    std::unique_ptr<QWidget> shortcuts(SettingsWiring::shortcutsPage(*app->services, nullptr));
    for (QWidget* pane : {notifications.get(), shortcuts.get()}) {
        pane->resize(1100, 700);
        pane->show();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(firstBlockAt(notifications.get(), notifications->findChild<DesktopSettingsSections*>()), QPoint(24, 24));
    EXPECT_EQ(firstBlockAt(shortcuts.get(), shortcuts->findChild<SettingsGroup*>()), QPoint(24, 24));
    // At most 640 wide with that inset, as the profile page.
    for (QWidget* pane : {notifications.get(), shortcuts.get()})
        EXPECT_EQ(pane->findChild<HubPage*>()->column()->width(), 640);
}

} // namespace
