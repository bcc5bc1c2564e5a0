/*
 * Checks how the status viewer turns pages: the feed's pager, the viewer of one author, and the
 * labels shown with a status. The tests let the first load finish and then put a list of their own
 * into the store, since a load arriving later would replace it. After that they call the paging
 * methods directly and read the page back.
 */
#include "StatusesStore/StatusesFixture.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusViewerPagesTest : public StatusesTest {
protected:
    // Gives the statuses distinct ids and falling third arguments, f0 with 100, f1 with 99 and so
    // on.
    std::vector<StatusItem> feedOf(int count) const
    {
        std::vector<StatusItem> list;
        for (int i = 0; i < count; ++i)
            list.push_back(status(QString("f%1").arg(i), "u2", 100 - i));
        return list;
    }
};

TEST_F(StatusViewerPagesTest, TheFeedPagerMovesOnAndAsksForMoreNearItsEnd)
{
    store->setTabVisible(true); // the first showing's load, out of the way
    ASSERT_TRUE(eventually([&] { return store->state().value().has_value(); }));
    store->setState(StatusesStore::State::loaded(feedOf(5)));
    store->setTabVisible(false);
    EXPECT_EQ(store->nextPage(0), std::nullopt); // the tab is hidden
    store->setTabVisible(true);
    server->clearRequests();
    store->pageChanged(2);
    EXPECT_EQ(store->nextPage(2), 3);
    EXPECT_EQ(store->page(), 2); // the feed's pager moves itself
    EXPECT_EQ(store->nextPage(1), std::nullopt); // not the shown one
    store->pageChanged(3); // one of the last two: the next page is asked for, and is empty
    EXPECT_TRUE(eventually([&] { return store->reachedEnd(); }));
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), 1);
    // A page past the end is held to the last one: 40 becomes 4 with five statuses.
    store->pageChanged(40);
    EXPECT_EQ(store->page(), 4);
    EXPECT_EQ(store->progressBars(), (StatusRules::ProgressBars{5, 4}));
}

TEST_F(StatusViewerPagesTest, TheAuthorViewerClosesAfterItsLastStatus)
{
    store->setTabVisible(true);
    ASSERT_TRUE(eventually([&] { return store->state().value().has_value(); }));
    store->setState(StatusesStore::State::loaded(feedOf(3)));
    StatusAuthorGroup075 group;
    group.author.id = "u2";
    group.statuses = {status("a", "u2", 3), status("b", "u2", 2)};
    server->force(QStringLiteral("/api/statuses/by/u2"), TestServer::Answer(200, "[]", {}, 300));
    // The task is kept and not yet awaited, so the checks below see the viewer on the group's two
    // statuses while the author's list is still being fetched.
    auto opening = store->openAuthor075(group, session());
    EXPECT_EQ(store->page(), 0);
    EXPECT_EQ(store->nextPage(0), 1);
    EXPECT_EQ(store->page(), 1);
    // Past the last status there is no next page and the viewer closes, which empties
    // viewerItems075().
    EXPECT_EQ(store->nextPage(1), std::nullopt);
    EXPECT_FALSE(store->viewerItems075());
    runTask(std::move(opening));

    store->toggleView();
    EXPECT_TRUE(store->isGrid());
    // Chosen in the grid, the page must survive the switch back.
    store->setPage(2);
    store->toggleView();
    EXPECT_FALSE(store->isGrid());
    EXPECT_EQ(store->page(), 2);
    // Beyond the three statuses, so the page stays on the last, 2.
    store->openFeed(9);
    EXPECT_EQ(store->page(), 2);
}

TEST_F(StatusViewerPagesTest, PhotoTimesAndLifeLabelsComeFromTheSettings)
{
    EXPECT_EQ(store->photoSeconds(), 5);
    EXPECT_EQ(store->photoHint(), "Покажется 5 секунд");
    const StatusItem item = status("a", "u2", 150);
    const std::optional<QString> label = store->lifeLabel(item, now);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->endsWith(" · исчезнет через 21 час"));
    // Without a creation time no end can be worked out, so there is no label.
    StatusItem undated = item;
    undated.createdAt.reset();
    EXPECT_FALSE(store->lifeLabel(undated, now));
}

} // namespace
