#include "Services/FeatureLinks.h"
#include "Services/UserCardHost.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

struct Calls final : CallStarter {
    struct Call {
        QString chatId;
        bool video;
        QString title;
        bool direct;
    };
    std::vector<Call> calls;
    void startCall(const QString& chatId, bool video, const QString& title, bool direct) override
    {
        calls.push_back({chatId, video, title, direct});
    }
};

struct Nav final : FeaturePane {
    int pages = 1;
    int pops = 0;
    int depth() const override { return pages; }
    void pop() override { ++pops, --pages; }
};

TEST(FeatureLinks, EmptyPageHooksGiveThePlaceholderTitledLikeThePage)
{
    FeatureLinks links;
    std::unique_ptr<QWidget> page(pageOrPending(links.profilePage, QStringLiteral("Профиль"), nullptr));
    auto* pending = qobject_cast<PendingScreen*>(page.get());
    ASSERT_NE(pending, nullptr);
    // The pane's own header carries the title.
    ASSERT_NE(pending->scaffold(), nullptr);
    EXPECT_EQ(pending->scaffold()->titleBlock()->findChild<QLabel*>()->text(), QStringLiteral("Профиль"));
    const QList<QLabel*> labels = pending->findChildren<QLabel*>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("Профиль"); }),
              1);
    EXPECT_EQ(pending->findChild<QLabel*>(QStringLiteral("notice"))->text(), QStringLiteral("Экран в разработке"));
    // A hammer of 40 in the primary colour at 60 %, over the notice in the body style.
    const ViewTheme& theme = ViewTheme::current();
    ASSERT_TRUE(KitIcons::resourceFor(QStringLiteral("hammer")));
    EXPECT_EQ(pending->hammer()->color(), withOpacity(theme.colors().primary, 0.6));
    EXPECT_GE(pending->hammer()->width(), int(KitIcons::boxFor(40)));
    EXPECT_EQ(pending->noticeLabel()->font(), theme.styleFont(KitTextStyle::body));
    EXPECT_EQ(pending->noticeLabel()->palette().color(QPalette::WindowText), theme.colors().textSecondary);

    links.profilePage = [](QWidget* parent) { return new QLabel(QStringLiteral("настоящая"), parent); };
    std::unique_ptr<QWidget> real(pageOrPending(links.profilePage, QStringLiteral("Профиль"), nullptr));
    EXPECT_EQ(qobject_cast<PendingScreen*>(real.get()), nullptr);
}

TEST(FeatureLinks, InstalledCallHooksMarkOnlyExactlyDirectRoutesDirect)
{
    FeatureLinks links;
    Calls calls;
    FeatureWiring::install(links, &calls, nullptr);
    ChatRoute route;
    route.chatId = QStringLiteral("c1");
    route.title = QStringLiteral("Мама");
    for (const char* type : {"direct", "Direct", "group"}) {
        route.type = QString::fromLatin1(type);
        links.startChatCall(route, true);
    }
    links.startDirectCall({QStringLiteral("c2"), QStringLiteral("Папа"), QStringLiteral("p2")});
    ASSERT_EQ(calls.calls.size(), 4u);
    EXPECT_TRUE(calls.calls[0].direct);
    EXPECT_FALSE(calls.calls[1].direct);
    EXPECT_FALSE(calls.calls[2].direct);
    EXPECT_TRUE(calls.calls[0].video);
    EXPECT_EQ(calls.calls[3].chatId, QStringLiteral("c2"));
    EXPECT_FALSE(calls.calls[3].video);
    EXPECT_TRUE(calls.calls[3].direct);

    FeatureLinks without;
    FeatureWiring::install(without, nullptr, nullptr);
    EXPECT_FALSE(without.startChatCall); // readers show their notice
}

TEST(FeatureLinks, TheUserCardClosesTheCallingPaneFirst)
{
    FeatureLinks links;
    UserCardRouter router;
    FeatureWiring::install(links, nullptr, &router);
    Nav nav;
    std::vector<QString> order;
    nav.close = [&] { order.push_back(router.userId().value_or("none")); };
    links.openUserCard(QStringLiteral("u7"), &nav);
    EXPECT_EQ(order, (std::vector<QString>{"none"}));
    EXPECT_EQ(router.userId(), QStringLiteral("u7"));
    links.openUserCard(QStringLiteral("u8"), nullptr);
    EXPECT_EQ(router.userId(), QStringLiteral("u8"));

    // Without a router there is no card to open: readers show their own notice.
    FeatureLinks without;
    FeatureWiring::install(without, nullptr, nullptr);
    EXPECT_FALSE(without.openUserCard);
}

TEST(FeatureLinks, AClosingPagePopsWhenThereIsAPageBelowElseClosesThePane)
{
    Nav nav;
    int closes = 0;
    nav.close = [&] { ++closes; };
    nav.pages = 2;
    closePage(&nav);
    EXPECT_EQ(nav.pops, 1);
    EXPECT_EQ(closes, 0);
    closePage(&nav);
    EXPECT_EQ(nav.pops, 1);
    EXPECT_EQ(closes, 1);
    closePage(nullptr);
}

TEST(UserCardHost, ShowsTheRoutersUserAndClearsTheRouterWhenTheSheetCloses)
{
    QWidget window;
    window.show();
    UserCardRouter router;
    QStringList made;
    std::function<void()> closeCard;
    UserCardHost host(window, router, [&](const QString& id, std::function<void()> close, QWidget* parent) {
        made << id;
        closeCard = close;
        return new QLabel(id, parent);
    });
    EXPECT_EQ(host.sheet(), nullptr);

    router.setUserId(QStringLiteral("u2"));
    ASSERT_NE(host.sheet(), nullptr);
    QPointer<QDialog> first = host.sheet();
    // A new user replaces the card.
    router.setUserId(QStringLiteral("u3"));
    ASSERT_NE(host.sheet(), nullptr);
    EXPECT_NE(host.sheet(), first.data());
    EXPECT_EQ(made, (QStringList{"u2", "u3"}));

    // The card's own close action, and the window's (Esc), both clear the router.
    closeCard();
    EXPECT_FALSE(router.userId());
    EXPECT_EQ(host.sheet(), nullptr);
    router.setUserId(QStringLiteral("u4"));
    ASSERT_NE(host.sheet(), nullptr);
    host.sheet()->reject();
    EXPECT_FALSE(router.userId());
    EXPECT_EQ(host.sheet(), nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty());
}

TEST(UserCardHost, WithoutCardsItShowsThePendingPageWithAWayOut)
{
    QWidget window;
    UserCardRouter router;
    UserCardHost host(window, router);
    router.setUserId(QStringLiteral("u2"));
    ASSERT_NE(host.sheet(), nullptr);
    EXPECT_NE(host.sheet()->findChild<PendingScreen*>(), nullptr);
    auto* done = host.sheet()->findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_FALSE(router.userId());
}

} // namespace
