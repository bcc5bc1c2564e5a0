/*
 * Drives FeedCommentsStore for the post p1 through scripted HTTP answers, live changes and
 * sign-outs, checking what it shows and what it leaves saved. A test scripts answers with serve()
 * or answer(), runs a store task to its end with runTask(), then reads the store back. Hooks in
 * `during` and `beforeAnswer` act while a request is out, which is how races are staged. The
 * thread is saved by a worker the stores share, so checks of a freshly saved list go through
 * settle() or writeClosedThreads().
 */
#include "FeedApi/FeedFixture.h"

#include "Feed/FeedForwardItem.h"
#include "FeedStore/FeedCommentsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <chrono>
#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

class FeedCommentsStoreTest : public FeedTest {
protected:
    // Each call builds another store over the same post and api, so a later one starts from
    // whatever an earlier one left saved. The callbacks write into the fixture, so `removed` adds
    // up over the stores of a test.
    std::unique_ptr<FeedCommentsStore> make(std::optional<Post> original = std::nullopt,
                                            std::optional<QString> channel = std::nullopt)
    {
        return std::make_unique<FeedCommentsStore>(
            QStringLiteral("p1"), *api, std::move(original), std::move(channel), [this] { return maySend; },
            [this](const QString&) { ++removed; }, [this](const Post& post) { changedPosts.push_back(post); },
            [this](const QString&, const FeedComment& c) { added.push_back(c.id); });
    }
    // The thread is remembered from its worker: the event loop turns until it holds.
    static bool settle(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        // Gives up after ten seconds, so a list that is not saved fails the test instead of
        // hanging it.
        while (!done() && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    // Nothing saved and a saved empty list both come back empty here; a test that must tell them
    // apart asks savedComments() itself.
    std::vector<QString> remembered() const
    {
        std::vector<QString> out;
        // value_or() returns a vector of its own, which the range-for keeps alive; a reference
        // taken with value() out of a temporary optional could dangle.
        for (const FeedComment& c : api->savedComments(QStringLiteral("p1")).value_or(std::vector<FeedComment>{}))
            out.push_back(c.id);
        return out;
    }
    static std::vector<QString> ids(const FeedCommentsStore& store)
    {
        std::vector<QString> out;
        for (const FeedComment& c : store.comments())
            out.push_back(c.id);
        return out;
    }
    static FeedComment comment(const char* id, const char* text = "x")
    {
        return FeedComment::fromJSON(JSONValue::object({{QStringLiteral("id"), id}, {QStringLiteral("text"), text}}),
                                     Date{})
            .value();
    }
    // Scripts the two requests of a load. Answers go by path and stand until replaced: one serve()
    // can feed the loads of two stores, and a POST to the comments path needs its own answer()
    // first.
    void serve(const char* post, const char* comments)
    {
        answer(QStringLiteral("/posts/p1"), 200, post);
        answer(QStringLiteral("/posts/p1/comments"), 200, comments);
    }

    bool maySend = true;
    int removed = 0;
    std::vector<Post> changedPosts;
    std::vector<QString> added;
};

} // namespace

TEST_F(FeedCommentsStoreTest, ShowsTheRememberedThreadThenLoadsAndRemembersIt)
{
    // Seeds the cache before a store exists. The check after make() runs without a load, so the
    // old list has to come from construction.
    api->rememberComments(QStringLiteral("p1"), json(R"([{"id": "old"}])"), cache->scope(), std::nullopt);
    auto store = make();
    EXPECT_EQ(ids(*store), (std::vector<QString>{"old"}));
    // c2 is marked deleted and must be neither shown nor saved. The server's total of 5 is kept
    // although two comments are on screen.
    serve(R"({"id": "p1", "_count": {"comments": 5}})", R"([{"id": "c1"}, {"id": "c2", "isDeleted": true}, {"id": "c3"}])");
    runTask(store->load());
    EXPECT_EQ(ids(*store), (std::vector<QString>{"c1", "c3"}));
    EXPECT_TRUE(store->initialLoadFinished());
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->commentsCount(), 5);
    EXPECT_TRUE(settle([&] { return remembered() == std::vector<QString>{"c1", "c3"}; }));
    EXPECT_EQ(api->savedPost(QStringLiteral("p1"))->id, "p1");

    // A second store starts from what the first remembered.
    auto next = make();
    EXPECT_EQ(ids(*next), (std::vector<QString>{"c1", "c3"}));
    EXPECT_TRUE(next->hasAccess());
}

// A burst of live comments is encoded away from the main thread, the changes made while one
// encoding runs going into the next; what is still due when the store goes (the column
// closed, the program quits) is written before it is gone.
TEST_F(FeedCommentsStoreTest, ALiveBurstIsRememberedWhetherTheStoreStaysOrGoes)
{
    for (const bool stays : {true, false}) {
        serve(R"({"id": "p1"})", R"([{"id": "c1"}])");
        auto store = make();
        runTask(store->load());
        // Both rounds expect the same final list. Without waiting until c1 alone is saved, the
        // second round could pass on what the first one left behind.
        ASSERT_TRUE(settle([&] { return remembered() == std::vector<QString>{"c1"}; }));
        std::vector<QString> expected{"c1"};
        for (int i = 0; i < 40; ++i) {
            const QByteArray id = "live" + QByteArray::number(i);
            store->applyAdded(comment(id.constData()));
            expected.push_back(QString::fromLatin1(id));
        }
        store->applyRemoved(QStringLiteral("live3"));
        // expected holds c1 at 0 and live0 at 1, so live3 sits at 4; 40 of the 41 ids remain.
        expected.erase(expected.begin() + 4);
        if (stays) {
            EXPECT_TRUE(settle([&] { return remembered() == expected; })) << "the store stays";
        } else {
            store.reset();
            EXPECT_TRUE(settle([&] { return remembered() == expected; })) << "the store went";
        }
        EXPECT_EQ(ids(*make()), expected);
    }
}

// The worker all discussions share is busy: a store ended then leaves at once, and what it
// owed is written once the worker comes to it, or at the program's end, where no event loop
// turns any more and the end waits for it.
TEST_F(FeedCommentsStoreTest, AStoreEndedBehindABusyWorkerLeavesAtOnceAndItsListStillLands)
{
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends" : "the column closes");
        // A different id per round keeps the second round from passing on the list the first one
        // saved.
        const QByteArray live = programEnds ? "at-the-end" : "on-close";
        serve(R"({"id": "p1"})", R"([{"id": "c1"}])");
        auto store = make();
        runTask(store->load());
        ASSERT_TRUE(settle([&] { return remembered() == std::vector<QString>{"c1"}; }));
        std::promise<void> release;
        // Occupies the worker until release is set, which happens later on this same thread. If
        // reset() waited for the worker, the two would block each other for good; the five-second
        // limit turns that into a failed timing check. share() makes the captured future copyable.
        FeedCommentsStore::disk().submit([held = release.get_future().share()] {
            held.wait_for(std::chrono::seconds(5));
        });
        store->applyAdded(comment(live.constData()));
        QElapsedTimer clock;
        clock.start();
        store.reset();
        const qint64 took = clock.elapsed();
        release.set_value();
        EXPECT_LT(took, 1000) << "the store waited for the worker";
        const std::vector<QString> expected{"c1", QString::fromLatin1(live)};
        if (programEnds) {
            // No settle() on this path: the call itself has to return with the list written.
            FeedCommentsStore::writeClosedThreads();
            EXPECT_EQ(remembered(), expected);
        } else {
            EXPECT_TRUE(settle([&] { return remembered() == expected; }));
        }
    }
}

// A list owed by a closed store whose sign-in ends before the worker comes to it is
// dropped, also when the client it was asked through is gone by then.
TEST_F(FeedCommentsStoreTest, AClosedListOwedAcrossASignOutIsDroppedSafely)
{
    // The round that destroys api and client has to be the last, since make() dereferences api.
    for (const bool clientGoes : {false, true}) {
        SCOPED_TRACE(clientGoes ? "the client goes too" : "signed out");
        serve(R"({"id": "p1"})", R"([{"id": "c1"}])");
        auto store = make();
        runTask(store->load());
        ASSERT_TRUE(settle([&] { return remembered() == std::vector<QString>{"c1"}; }));
        cache->drain();
        std::promise<void> release;
        FeedCommentsStore::disk().submit([held = release.get_future().share()] {
            held.wait_for(std::chrono::seconds(5));
        });
        store->applyAdded(comment("late"));
        store.reset();
        // The worker is still held, so by the time it reaches the list with "late", the sign-in
        // that owes it is over.
        signOut();
        if (clientGoes) {
            api.reset();
            client.reset();
        }
        release.set_value();
        // Has the owed list dealt with before the check, which could otherwise run too early and
        // miss a wrong write.
        FeedCommentsStore::writeClosedThreads();
        QCoreApplication::processEvents();
        // The user's file still holds what the sign-in wrote.
        cache->drain();
        // The second round has no client or api left, so the cache is opened for the user directly
        // and read through the static commentsPath(). Loading is asynchronous, hence the wait on
        // whenLoaded().
        cache->setUser(user);
        cache->whenLoaded().waitForFinished();
        const std::optional<JSONValue> kept = cache->read(FeedAPI::commentsPath(QStringLiteral("p1")));
        ASSERT_TRUE(kept);
        std::vector<QString> keptIDs;
        for (const FeedComment& c : FeedComment::list(*kept))
            keptIDs.push_back(c.id);
        EXPECT_EQ(keptIDs, std::vector<QString>{"c1"});
        if (!clientGoes)
            signIn();
    }
}

TEST_F(FeedCommentsStoreTest, LiveChangesDuringALoadSurviveItsAnswer)
{
    serve(R"({"id": "p1", "_count": {"comments": 2}})", R"([{"id": "c1"}, {"id": "c2"}])");
    auto store = make();
    runTask(store->load());
    serve(R"({"id": "p1", "_count": {"comments": 2}})",
          R"([{"id": "c1", "reactionGroups": []}, {"id": "c2"}, {"id": "gone"}])");
    // Runs while the list is being fetched, so the answer is older than these changes: it still
    // has "gone", lacks "live" and gives c1 no reactions. The store has to lay its own changes
    // over it, ending with c1, c2, live and three reactions on c1.
    during[QStringLiteral("/posts/p1/comments")] = [&] {
        store->applyRemoved(QStringLiteral("gone"));
        store->applyAdded(comment("live"));
        store->applyCommentReaction(QStringLiteral("c1"), json(R"({"count": 3, "reactionGroups": [{"type": "wow", "count": 3}]})"));
    };
    runTask(store->load());
    EXPECT_EQ(ids(*store), (std::vector<QString>{"c1", "c2", "live"}));
    EXPECT_EQ(store->comments()[0].reactionsCount, 3);
    EXPECT_EQ(added, (std::vector<QString>{"live"}));
    EXPECT_EQ(removed, 0); // "gone" was not on screen

    // A post change while the post itself is fetched keeps the local count and reactions.
    serve(R"({"id": "p1", "_count": {"comments": 1, "reactions": 0}})", R"([{"id": "c1"}])");
    // The same race on the post's request: the answer says 0 reactions, the change made meanwhile
    // says 4 with "like", and the change wins.
    during[QStringLiteral("/posts/p1")] = [&] {
        store->applyPostChange(FeedReactionSummary::make(4, std::nullopt, QStringLiteral("like")));
    };
    runTask(store->load());
    EXPECT_EQ(store->originalPost()->reactionsCount, 4);
    EXPECT_EQ(store->originalPost()->myReaction, "like");
    // The answer counts 1, but the total must not fall below the number of comments shown. The
    // cast keeps the comparison signed.
    EXPECT_GE(store->commentsCount(), qint64(store->comments().size()));
}

TEST_F(FeedCommentsStoreTest, AGoneOrForeignPostDeniesTheThread)
{
    answer(QStringLiteral("/posts/p1"), 404, R"({"message": "Пост не найден"})");
    auto store = make();
    runTask(store->load());
    EXPECT_EQ(store->state().errorMessage(), "Ошибка: Пост не найден");
    EXPECT_FALSE(store->hasAccess());
    store->applyAdded(comment("late"));
    EXPECT_TRUE(store->comments().empty());
    // A new store for the same post starts denied, from the invalidation mark.
    EXPECT_TRUE(make()->isAccessDenied());

    Post foreign;
    foreign.id = QStringLiteral("p1");
    foreign.channelId = QStringLiteral("other");
    // Gives the next store a saved list to withhold. It expects channel "news" while the post
    // handed to it belongs to "other", so neither post nor comments may show, even before a load.
    api->rememberComments(QStringLiteral("p1"), json(R"([{"id": "c1"}])"), cache->scope(), std::nullopt);
    auto channel = make(foreign, QStringLiteral("news"));
    EXPECT_EQ(channel->originalPost(), std::nullopt);
    EXPECT_TRUE(channel->comments().empty());
    serve(R"({"id": "p1", "channelId": "other"})", "[]");
    runTask(channel->load());
    EXPECT_EQ(channel->state().errorMessage(), FeedCommentsStore::unavailableText);
    EXPECT_EQ(channel->error(), FeedCommentsStore::unavailableText);
}

TEST_F(FeedCommentsStoreTest, ASignOutBetweenRequestAndAnswerEndsTheStore)
{
    serve(R"({"id": "p1"})", R"([{"id": "c1"}])");
    auto store = make();
    beforeAnswer = [this] { signOut(); };
    runTask(store->load());
    EXPECT_FALSE(store->isActive());
    EXPECT_TRUE(store->comments().empty());
    // Signed in again to look into the same user's cache: nullopt means the late answer was not
    // saved. The store itself stays ended, so its send() is ignored.
    signIn();
    EXPECT_EQ(api->savedComments(QStringLiteral("p1")), std::nullopt);
    EXPECT_EQ(runTask(store->send(QStringLiteral("привет"))), FeedCommentSendResult{FeedCommentSendResult::Ignored{}});
}

TEST_F(FeedCommentsStoreTest, SendsCommentsAndRepliesOnlyWhenTheyCanLand)
{
    serve(R"({"id": "p1"})", R"([{"id": "c1", "author": {"firstName": "Анна"}}, {"id": "c2"}])");
    auto store = make();
    runTask(store->load());
    using R = FeedCommentSendResult;
    EXPECT_EQ(runTask(store->send(QStringLiteral("  \n "))), R{R::Ignored{}});
    store->hideComments({QStringLiteral("c2")});
    EXPECT_EQ(runTask(store->send(QStringLiteral("ответ"), QStringLiteral("c2"))),
              R{R::Failed{FeedCommentsStore::commentUnavailableText}});

    answer(QStringLiteral("/posts/p1/comments"), 201, R"({"id": "c9", "text": "ответ", "parentId": "c1"})");
    store->beginReply(store->comments()[0]);
    EXPECT_EQ(store->replyQuote()->authorName, "Анна");
    // No parent is passed: the target comes from beginReply(). The text goes out trimmed, and
    // success clears the target.
    EXPECT_EQ(runTask(store->send(QStringLiteral(" ответ "))), R{R::Sent{}});
    EXPECT_EQ(sent.back().body, json(R"({"text": "ответ", "parentId": "c1"})"));
    EXPECT_EQ(store->lastSentCommentID(), "c9");
    EXPECT_EQ(store->replyToID(), std::nullopt);
    EXPECT_EQ(ids(*store), (std::vector<QString>{"c1", "c9"}));

    answer(QStringLiteral("/posts/p1/comments"), 500, R"({"message": "Сбой"})");
    EXPECT_EQ(runTask(store->send(QStringLiteral("ещё"))), R{R::Failed{"Ошибка: Сбой"}});
    EXPECT_EQ(store->error(), "Ошибка: Сбой");
    EXPECT_FALSE(store->isSending());

    maySend = false;
    EXPECT_EQ(runTask(store->send(QStringLiteral("нельзя"))), R{R::Ignored{}});
}

TEST_F(FeedCommentsStoreTest, ReactionsAndDeletionsShowOnlyTheServersAnswer)
{
    serve(R"({"id": "p1", "_count": {"comments": 2}})",
          R"([{"id": "c1", "myReaction": "like", "reactionGroups": [{"type": "like", "count": 1}]}, {"id": "c2"}])");
    auto store = make();
    runTask(store->load());

    answer(QStringLiteral("/posts/p1/comments/c1/react"), 200, R"({"count": 0, "reactionGroups": [], "myReaction": null})");
    EXPECT_EQ(runTask(store->react(store->comments()[0], FeedReaction::like)), std::nullopt);
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete); // the same reaction again withdraws it
    EXPECT_EQ(store->comments()[0].reactionsCount, 0);
    EXPECT_TRUE(store->reactionsInFlight().isEmpty());

    answer(QStringLiteral("/posts/p1/comments/c1/react"), 404, R"({})");
    EXPECT_EQ(runTask(store->react(store->comments()[0], FeedReaction::fire)), FeedInteractionFailure::notFoundText);
    EXPECT_EQ(store->error(), FeedInteractionFailure::notFoundText);

    // A reaction answered after the store ended changes nothing.
    answer(QStringLiteral("/posts/p1/comments/c1/react"), 200, R"({"count": 9})");
    beforeAnswer = [&] { store->reset(); };
    // Passes a comment of its own, because the reset during the call empties the list and a
    // reference into comments() would dangle.
    EXPECT_EQ(runTask(store->react(comment("c1"), FeedReaction::fire)), std::nullopt);
    EXPECT_TRUE(store->comments().empty());

    // The first store has ended, so a new one loads from the same scripted answers and starts with
    // c1, c2 and a total of 2.
    auto second = make();
    runTask(second->load());
    answer(QStringLiteral("/posts/p1/comments/c2"), 200, R"({"ok": true})");
    runTask(second->deleteComment(second->comments()[1]));
    EXPECT_EQ(ids(*second), (std::vector<QString>{"c1"}));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(second->originalPost()->commentsCount, 1);
    // A deletion may be announced again as a live event, and an event may name a comment not held
    // here. Neither lowers the total again: it stays at 2 - 1 = 1, with the callback run once.
    second->applyRemoved(QStringLiteral("c2"));
    second->applyRemoved(QStringLiteral("never-shown"));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(second->originalPost()->commentsCount, 1);
}

TEST_F(FeedCommentsStoreTest, DeletionRightsFollowThePostBeforeTheModeratorFlag)
{
    serve(R"({"id": "p1", "canModerateComments": false})", R"([{"id": "c1", "author": {"id": "me"}}, {"id": "c2"}])");
    auto store = make();
    runTask(store->load());
    User me;
    me.id = QStringLiteral("me");
    User admin;
    admin.id = QStringLiteral("boss");
    admin.isAdmin = true;
    EXPECT_TRUE(store->canDelete(store->comments()[0], me, false));
    // The post's canModerateComments is false and decides first, so the moderator flag passed as
    // true gives no right over c2. Authors keep the right to their own comment, as with c1 above.
    EXPECT_FALSE(store->canDelete(store->comments()[1], me, true));
    EXPECT_FALSE(store->canDelete(store->comments()[1], admin, true)); // no administrator rule here
    EXPECT_FALSE(store->canDelete(store->comments()[0], std::nullopt, true));
}

TEST_F(FeedCommentsStoreTest, TheQuotesOfAWholeThreadAreEachRepliesOwnQuote)
{
    // Covers the kinds of parent: c2 has one on screen, c3 names one that is not in the list, c4
    // and c7 reply to replies, and c6 answers c5, which is hidden below.
    serve(R"({"id": "p1"})", R"([{"id": "c1", "text": "первый", "author": {"id": "u1", "firstName": "Анна"}},
        {"id": "c2", "parentId": "c1"}, {"id": "c3", "parentId": "gone"}, {"id": "c4", "parentId": "c2"},
        {"id": "c5", "text": "скрою"}, {"id": "c6", "parentId": "c5"}, {"id": "c7", "parentId": "c3"}])");
    auto store = make();
    runTask(store->load());
    store->hideComments({QStringLiteral("c5")});
    // quotes() for the thread and quote() for one comment must agree on each shown comment,
    // including those without a quote.
    for (const QSet<QString>& given : {QSet<QString>{}, QSet<QString>{QStringLiteral("c2")}, QSet<QString>{QStringLiteral("c1"), QStringLiteral("c3")}}) {
        const QHash<QString, FeedCommentQuote> all = store->quotes(given);
        for (const FeedComment& c : store->comments()) {
            const std::optional<FeedCommentQuote> one = store->quote(c, given);
            EXPECT_EQ(all.contains(c.id), one.has_value()) << c.id.toStdString();
            if (one) {
                EXPECT_EQ(all.value(c.id), *one) << c.id.toStdString();
            }
        }
    }
    const QHash<QString, FeedCommentQuote> plain = store->quotes({});
    EXPECT_EQ(plain.value(QStringLiteral("c2")).authorName, QStringLiteral("Анна"));
    EXPECT_FALSE(plain.contains(QStringLiteral("c6")));
}
