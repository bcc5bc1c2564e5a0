// The viewer the pane hosts for real: a row's person plays in it beside the list or alone
// when narrow, the pane follows the status on screen, and the end of the account's media
// context takes the viewer out of the pane at once.

#include "StatusViewFixture.h"

#include "Settings/UserDefaults.h"
#include "StatusViewer/StatusViewerModel.h"
#include "StatusesPane/StatusRows.h"
#include "StatusesPane/StatusViewerHost.h"
#include "StatusesStore/StatusGroups.h"
#include "StoryMedia/StoryMediaContext114.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace qelt {
namespace {

class StatusViewerHostTest : public test::StatusViewTest {
protected:
    void SetUp() override
    {
        StatusViewTest::SetUp();
        seen.switchUser(user);
        context = std::make_unique<StoryMediaContext114>(*client);
    }
    void TearDown() override
    {
        pane.reset();
        watched.reset();
        context.reset();
        StatusViewTest::TearDown();
    }
    void makePane(int width)
    {
        StatusesPaneLinks links;
        links.safety = safety;
        links.user = [this] { return users.user(); };
        links.play = [this](const StatusGroup& group, QWidget*) { played.push_back(group.author.id); };
        links.makeViewer = [this](StatusesPane& owner) {
            auto made = StatusViewerHost::make(owner, *context);
            host = static_cast<StatusViewerHost*>(made.get());
            return made;
        };
        watched = std::make_unique<StatusesSectionModel>(*store, &seen, nullptr);
        pane = std::make_unique<StatusesPane>(*watched, std::move(links));
        pane->resize(width, 700);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        store->setState(StatusesStore::State::loaded(
            {status("s1", "sergey", false, 30), status("s2", "sergey", false, 20), status("m1", "mama")}));
    }

    UserDefaults defaults{UserDefaults::inMemory};
    StatusSeenBook seen{defaults};
    std::unique_ptr<StoryMediaContext114> context;
    // The section with the device's seen book.
    std::unique_ptr<StatusesSectionModel> watched;
    std::unique_ptr<StatusesPane> pane;
    StatusViewerHost* host = nullptr;
    std::vector<QString> played;
};

TEST_F(StatusViewerHostTest, ARowsPersonPlaysInTheHostedViewerBesideTheListOrAloneWhenNarrow)
{
    struct Case {
        int width;
        bool listShown;
    };
    for (const Case& c : {Case{1000, true}, Case{720, true}, Case{719, false}}) {
        SCOPED_TRACE(c.width);
        makePane(c.width);
        ASSERT_NE(host, nullptr);
        ASSERT_NE(host->panel(), nullptr);
        EXPECT_TRUE(pane->detailColumn()->isAncestorOf(host->panel()));
        EXPECT_FALSE(host->isOpen());
        // Mama's status is the newest, so hers come first and sergey's follow.
        pane->openViewer(QStringLiteral("mama"));
        EXPECT_TRUE(host->isOpen());
        EXPECT_EQ(host->currentAuthorId(), std::optional<QString>(QStringLiteral("mama")));
        EXPECT_EQ(host->currentItem()->id, QStringLiteral("m1"));
        EXPECT_TRUE(host->panel()->isVisible());
        EXPECT_EQ(pane->listColumn()->isVisible(), c.listShown);
        // Nothing goes to the media viewer any more.
        EXPECT_TRUE(played.empty());
        // The row of the person on screen is the selected one, and follows the viewer.
        EXPECT_EQ(pane->rows()->selectedAuthor(), std::optional<QString>(QStringLiteral("mama")));
        host->panel()->model().next();
        EXPECT_EQ(host->currentAuthorId(), std::optional<QString>(QStringLiteral("sergey")));
        EXPECT_EQ(host->currentItem()->id, QStringLiteral("s1"));
        EXPECT_EQ(pane->rows()->selectedAuthor(), std::optional<QString>(QStringLiteral("sergey")));
        host->close();
        EXPECT_FALSE(host->isOpen());
        EXPECT_TRUE(pane->listColumn()->isVisible());
        pane.reset();
    }
}

// Narrow, the viewer takes the list's place: the keys that were on the list are back on it
// when the viewer closes, not on whatever came next in the window.
TEST_F(StatusViewerHostTest, InANarrowPaneTheKeysGoBackToTheListWhenTheViewerCloses)
{
    makePane(700);
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    pane->list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pane->list()->hasFocus());
    pane->openViewer(QStringLiteral("sergey"));
    ASSERT_TRUE(host->isOpen());
    ASSERT_FALSE(pane->listColumn()->isVisible());
    host->close();
    ASSERT_TRUE(pane->listColumn()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), pane->list());
    pane.reset();
}

TEST_F(StatusViewerHostTest, TheEndOfTheAccountsMediaContextTakesThePlayingViewerOutOfThePane)
{
    makePane(700);
    pane->openViewer(QStringLiteral("mama"));
    ASSERT_TRUE(host->isOpen());
    ASSERT_FALSE(pane->listColumn()->isVisible());
    const QPointer<StatusViewerPanel> panel = host->panel();
    context.reset();
    EXPECT_TRUE(panel.isNull());
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(host->currentItem(), std::nullopt);
    // The narrow pane shows its list again; a row asks a viewer that is gone for nothing.
    EXPECT_TRUE(pane->listColumn()->isVisible());
    pane->openViewer(QStringLiteral("sergey"));
    EXPECT_FALSE(host->isOpen());
    pane->setSheetOpen(true);
    pane->setSheetOpen(false);
    pane.reset();
}

} // namespace
} // namespace qelt
