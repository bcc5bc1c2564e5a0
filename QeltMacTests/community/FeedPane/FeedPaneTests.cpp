/*
 * Runs the feed pane, its columns, the comments thread and the post sheet against scripted server
 * answers, and checks what is shown, where the keys go and which requests are sent. SetUp scripts
 * the answers and makes the store of the all-families feed; show() builds a pane over that store
 * and returns its columns once feed and families have loaded. Tests then act on the columns and
 * wait with settle() for the answers. Some tests drive FeedPaneModel or CreatePostSheet alone,
 * without a pane. An answer that must differ for the first load has to be scripted before show().
 */
#include "FeedViewFixture.h"
#include "Feed/FeedTexts.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TextInk.h"

#include "Appearance/Palette.h"
#include "FeedPane/FeedPane.h"
#include "FeedParts/CreatePostSheet.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/FeedPostList.h"
#include "FeedStore/FeedSectionModel.h"
#include "Support/SharedTask.h"
#include "FeedStore/PostComposerStore.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/SocialPill.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include "ViewKit/IconButton.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// Keeps one store for the all-families feed through the whole test, while family stores are made
// on demand and belong to whoever asked for them. The counters let tests tell a store that was
// found again from one that was made again.
class FeedPaneTest : public FeedViewTest {
protected:
    void SetUp() override
    {
        FeedViewTest::SetUp();
        // The order and the authors matter to the tests: p1, first in the feed, is by a1, and p2
        // is the user's own post. Code that takes posts().front() gets p1, and a feed that loses
        // p1 has a size of 1.
        answer(QStringLiteral("/feed"), 200, "[" + postJSON("p1", "a1") + "," + postJSON("p2", "me") + "]");
        answer(QStringLiteral("/posts/p1"), 200, postJSON("p1", "a1"));
        answer(QStringLiteral("/posts/p1/comments"), 200, "[" + commentJSON("c1", "a1") + "]");
        answer(QStringLiteral("/families/mine"), 200,
               R"([{"status": "approved", "role": "member", "family": {"id": "f1", "name": "Петровы"}},
                   {"status": "approved", "role": "moderator", "family": {"id": "f2", "name": "Смирновы"}}])");
        all = makeStore();
    }
    void TearDown() override
    {
        // The pane goes before the store, since its columns work on that store. A test may have
        // deleted the pane already or never shown one; the QPointer is then null and the delete
        // does nothing.
        delete pane.data();
        all.reset();
        FeedViewTest::TearDown();
    }
    FeedPaneModel::Sources sources()
    {
        FeedPaneModel::Sources s;
        s.allFamilies = [this]() -> FeedSection* { return allFeed(); };
        // Each call makes a new store, so a model that asked twice for one family would raise the
        // count to 2. release() hands the store over to the AccountHeld, and the section beside it
        // is a plain pointer that lives no longer than that store.
        s.family = [this](const QString& id) -> FeedPaneModel::FamilyFeed {
            FeedStore* store = makeStore(id).release();
            ++familyStoresMade;
            return {AccountHeld<QObject>(store), &FeedSectionModel::of(*store)};
        };
        // The pointers are kept for comparing and counting only. A section may be gone while its
        // entry is still here, so they must not be followed.
        s.attach = [this](FeedSection& feed) { attached.push_back(&feed); };
        s.myFamilies = [this](QObject* context, std::function<void(std::vector<FeedFamily>)> done) {
            // The model can be destroyed while the request is on its way. The QPointer turns null
            // then, and done, which belongs to that model, is not called.
            QPointer<QObject> owner(context);
            startDetached([this, owner, done]() -> QCoro::Task<void> {
                try {
                    auto loading = api->myFamilies();
                    std::vector<FeedFamily> answer = co_await std::move(loading);
                    if (owner)
                        done(std::move(answer));
                } catch (...) {
                }
                // Counted after a failure and after a vanished owner too, so that a wait for the
                // next answer ends even when the families could not be loaded. The failure itself
                // is dropped above: done is not called and the model hears nothing.
                ++familyAnswers;
            });
        };
        return s;
    }
    // Builds a pane of the given width over the all-families store. The default of 1000 is wide
    // enough for a thread to sit beside the posts. The reference returned is good only until
    // another family is chosen or the pane is deleted, since either replaces or ends the columns.
    FeedColumns& show(int width = 1000)
    {
        FeedPaneLinks paneLinks;
        paneLinks.views = links;
        // The pointer held before is overwritten, not deleted. A test that calls show() in a loop
        // therefore deletes its pane at the end of each pass.
        pane = new FeedPane(sources(), paneLinks);
        pane->resize(width, 700);
        pane->show();
        // Waits for both loads, so tests begin with the posts and the family pills in place. An
        // empty feed still counts as loaded, but an empty list of families would never end the
        // wait well. EXPECT is used because ASSERT returns without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(settle([&] {
            return std::holds_alternative<FetchState<std::vector<Post>>::Loaded>(all->state().state)
                && !pane->model().families().empty();
        }));
        return *pane->columns();
    }

    // Tests compare this pointer with the model's store, so they rely on getting the same section
    // for the same store at each call.
    FeedSection* allFeed() { return &FeedSectionModel::of(*all); }
    // Waits for the model's next answer of the families.
    void loadFamilies(FeedPaneModel& model)
    {
        // The count is read before the request starts. Read afterwards, it could already include
        // an answer that came at once, and the wait would look for one more that never comes.
        const int before = familyAnswers;
        model.loadFamilies();
        EXPECT_TRUE(settle([&] { return familyAnswers > before; }));
    }

    std::unique_ptr<FeedStore> all;
    int familyStoresMade = 0;
    std::vector<FeedSection*> attached;
    int familyAnswers = 0;
    QPointer<FeedPane> pane;
};

// Looks a button up by its role, so the tests don't depend on its caption. The first button with
// the role is taken; the result is null when there is none.
QPushButton* buttonOf(QMessageBox& box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == role)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

} // namespace

TEST_F(FeedPaneTest, TheModelFindsOneStorePerFamilyAndTiesEachToTheSafetyFilterOnce)
{
    FeedPaneModel model(sources());
    EXPECT_EQ(model.store(), allFeed());
    EXPECT_EQ(model.store(), allFeed());
    // The choice goes from all families to f1, back to all and to f1 again. The second visit must
    // give the pointer of the first, so the count of stores made stays at 1.
    model.setFamilyId(QStringLiteral("f1"));
    FeedSection* first = model.store();
    EXPECT_NE(first, allFeed());
    EXPECT_EQ(first->familyId(), std::optional<QString>(QStringLiteral("f1")));
    model.setFamilyId(std::nullopt);
    EXPECT_EQ(model.store(), allFeed());
    model.setFamilyId(QStringLiteral("f1"));
    EXPECT_EQ(model.store(), first);
    // Comparing the whole list proves two things: f1 was attached once and not again on the second
    // visit, and the all-families feed was not attached by the model at all.
    EXPECT_EQ(attached, std::vector<FeedSection*>{first});
    EXPECT_EQ(model.familyStoreCount(), 1);
    EXPECT_EQ(familyStoresMade, 1);
}

// The model owns its family feeds: they go with it, and a new model (a new pane) starts
// that family's feed anew, empty until its own load answers.
TEST_F(FeedPaneTest, ANewModelStartsAFamilysFeedEmptyAndLoadsIt)
{
    auto model = std::make_unique<FeedPaneModel>(sources());
    model->setFamilyId(QStringLiteral("f1"));
    // The QPointer shows the section's end: it turns null when the section is destroyed together
    // with its model.
    QPointer<FeedSection> first = model->store();
    first->start();
    ASSERT_TRUE(settle([&] { return !first->posts().empty(); }));
    model.reset();
    EXPECT_TRUE(first.isNull());

    FeedPaneModel again(sources());
    again.setFamilyId(QStringLiteral("f1"));
    FeedSection* second = again.store();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->posts().empty());
    // An empty list alone could also be a loaded feed without posts, so the state is checked too.
    EXPECT_FALSE(std::holds_alternative<FetchState<std::vector<Post>>::Loaded>(second->state().state));
    second->start();
    ASSERT_TRUE(settle([&] { return !second->posts().empty(); }));
    // The newest request is the second model's load, and it must name the family rather than ask
    // for the common feed.
    EXPECT_EQ(sent.back().query.value(QStringLiteral("familyId")), QStringLiteral("f1"));
    // One entry from each model. The first section no longer exists, so only the number of entries
    // is looked at.
    EXPECT_EQ(attached.size(), 2u);
}

TEST_F(FeedPaneTest, TheFamilyListPublishesOnlyChangesAndSurvivesFailures)
{
    FeedPaneModel model(sources());
    int published = 0;
    QObject::connect(&model, &FeedPaneModel::familiesChanged, [&] { ++published; });
    loadFamilies(model);
    ASSERT_EQ(model.families().size(), 2u);
    EXPECT_EQ(published, 1);
    // The second answer equals the first, so the list is left as it is and no signal follows: the
    // count stays at 1.
    loadFamilies(model);
    EXPECT_EQ(published, 1);
    answer(QStringLiteral("/families/mine"), 500, R"({"message": "сбой"})");
    // The wait ends because failed answers are counted as well. The two families loaded earlier
    // must still be there afterwards.
    loadFamilies(model);
    EXPECT_EQ(model.families().size(), 2u);
    // A chosen family missing from the list stays chosen, with no family selected.
    model.setFamilyId(QStringLiteral("gone"));
    // Only the lookup in the list comes up empty; the feed for the unknown id is still made.
    EXPECT_EQ(model.selectedFamily(), std::nullopt);
    EXPECT_NE(model.store(), nullptr);
    model.setFamilyId(QStringLiteral("f2"));
    EXPECT_EQ(model.selectedFamily()->name, QStringLiteral("Смирновы"));
}

TEST_F(FeedPaneTest, TabStopsOnlyWhereSomethingShowsTheFocus)
{
    show();
    pane->activateWindow();
    // Without an active window no widget has the keyboard focus, and the Tab presses below would
    // lead nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.data()));
    QStringList stops;
    for (int i = 0; i < 16; ++i) {
        // Each press goes to the widget that has the focus, so the walk continues from the last
        // stop. Before the first stop there may be none, and the pane takes the key.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pane.data(), Qt::Key_Tab);
        if (QWidget* at = QApplication::focusWidget())
            stops << QString::fromLatin1(at->metaObject()->className());
    }
    // The strip of family pills scrolls them: the pills take the focus, the strip none.
    EXPECT_FALSE(stops.contains(u"QScrollArea"_qs)) << stops.join(u", "_qs).toStdString();
    // This also keeps the check above from passing on an empty walk in which the focus went
    // nowhere.
    EXPECT_TRUE(stops.contains(u"qelt::SocialPill"_qs)) << stops.join(u", "_qs).toStdString();
}

TEST_F(FeedPaneTest, TabReachesThePostsAndReturnOpensTheFirstPostsThreadWhoseFieldTakesTheKeys)
{
    FeedColumns& columns = show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.data()));
    FeedPostList* list = columns.list();
    // Sixteen is only a cap against an endless loop. The walk ends as soon as the list has the
    // focus, and the assertion after it fails if the list was not reached.
    for (int i = 0; i < 16 && QApplication::focusWidget() != list; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pane.data(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_TRUE(list->keyPost());
    const QString first = list->cards().front().post.id;
    EXPECT_EQ(*list->keyPost(), first);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(columns.openPost(), std::optional<QString>(first));
    ASSERT_NE(columns.comments(), nullptr);
    // The keys go to the thread's field to write; coming back, they are on the same post.
    ASSERT_NE(columns.commentsColumn(), nullptr);
    EXPECT_TRUE(columns.commentsColumn()->isAncestorOf(QApplication::focusWidget()));
    // Walks backwards out of the thread, stop by stop, until the list has the focus again.
    for (int i = 0; i < 16 && QApplication::focusWidget() != list; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->keyPost(), std::optional<QString>(first));
    // Down must lead to the second card. Had the list lost its place, the key would land
    // elsewhere, even if the first post looked current.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->keyPost(), std::optional<QString>(list->cards()[1].post.id));
}

TEST_F(FeedPaneTest, ClosingTheThreadWithTheKeysPutsThemBackOnItsPostBesideOrAlone)
{
    // At 700 the open thread stands alone and the posts are hidden, so they must be shown again
    // before the list can take the focus. At 1200 both are on screen all along.
    for (const int width : {700, 1200}) {
        SCOPED_TRACE(width);
        FeedColumns& columns = show(width);
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.data()));
        FeedPostList* list = columns.list();
        // Setting the focus on a widget that already has it sends no focus event. Clearing it
        // first makes sure the list sees the keys arrive by Tab.
        list->clearFocus();
        list->setFocus(Qt::TabFocusReason);
        // Moves off the first post, so that coming back to the right post can't be mistaken for
        // starting again at the top.
        QTest::keyClick(list, Qt::Key_Down);
        const std::optional<QString> second = list->keyPost();
        ASSERT_TRUE(second);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_NE(columns.commentsColumn(), nullptr);
        IconButton* close = nullptr;
        // The close button is found by the name a screen reader gives it. If several had that
        // name, the last would be taken.
        for (IconButton* button : columns.commentsColumn()->findChildren<IconButton*>())
            if (button->accessibleName() == CommentTexts::close)
                close = button;
        ASSERT_NE(close, nullptr);
        // The keys must be inside the thread when it closes; that is the case in which they have
        // to be handed back to the list.
        close->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(close->hasFocus());
        QTest::keyClick(close, Qt::Key_Space);
        ASSERT_EQ(columns.commentsColumn(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->keyPost(), second);
        // Ends this pass's pane before the next one is made. After the last pass the pointer is
        // null and TearDown has nothing to delete.
        delete pane.data();
    }
}

// The section's background and lines and the thread's column beside it take the colours of
// a theme switched while the section is open, and those of the first theme when it switches back.
TEST_F(FeedPaneTest, TheSectionAndTheThreadTakeTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Starting from light makes the first pass, to dark, a real change and the second a return to
    // the starting colours.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    FeedColumns& columns = show(1200);
    FeedPostList* list = columns.list();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_NE(columns.commentsColumn(), nullptr);
    // The filled lines one pixel thick in a part.
    const auto lines = [](QWidget* in) {
        // findChildren goes down through all levels, so a search from the columns also finds the
        // lines inside the thread.
        std::vector<QWidget*> found;
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->autoFillBackground() && (w->maximumWidth() == 1 || w->maximumHeight() == 1))
                found.push_back(w);
        return found;
    };
    // The colour is named by a pointer to a member and read from the theme at the moment of the
    // check. A colour copied here would be that of the theme before the switch.
    struct Part {
        const char* what;
        std::vector<QWidget*> widgets;
        QColor KitColors::*field;
    };
    // The section's two lines (under the pills, before the thread) and the thread's own.
    const std::vector<QWidget*> allLines = lines(&columns);
    // The lines of the whole section include the thread's own, so there must be at least two more
    // than in the thread alone.
    ASSERT_GE(allLines.size(), lines(columns.commentsColumn()).size() + 2);
    const Part parts[] = {
        {"section", {&columns}, &KitColors::background},
        {"thread", {columns.commentsColumn()}, &KitColors::surface},
        {"lines", allLines, &KitColors::divider},
    };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const Part& part : parts) {
            // With no widgets the loop below would check nothing and still pass.
            ASSERT_FALSE(part.widgets.empty()) << part.what;
            for (QWidget* w : part.widgets)
                EXPECT_EQ(w->palette().color(QPalette::Window), theme.colors().*part.field)
                    << part.what << (palette->isDark() ? " dark" : " light");
        }
    }
    theme.setColors(before);
}

TEST_F(FeedPaneTest, TheCommentsColumnSitsBesideThePostsFrom760AndAloneBelow)
{
    struct Case {
        int width;
        bool postsShown;
        int columnWidth;
    };
    // The two widths stand on either side of the limit. At 759 the posts are hidden and the thread
    // takes all 759; at 760 the posts stay and the thread gets its fixed width.
    for (const Case& c : {Case{759, false, 759}, Case{760, true, FeedColumns::commentsWidth}}) {
        FeedColumns& columns = show(c.width);
        columns.toggleComments(QStringLiteral("p1"));
        ASSERT_NE(columns.commentsColumn(), nullptr);
        // Sizes and visibility are read only after the pending layout events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(columns.postsColumn()->isVisible(), c.postsShown) << c.width;
        EXPECT_EQ(columns.commentsColumn()->width(), c.columnWidth) << c.width;
        if (c.postsShown) {
            // The 1 is the line between the two columns: posts, line and thread fill the width
            // without a gap.
            EXPECT_EQ(columns.postsColumn()->width() + 1 + columns.commentsColumn()->width(), c.width);
        }
        delete pane.data();
    }
}

TEST_F(FeedPaneTest, TheCommentsToggleOpensReplacesAndClosesTheThread)
{
    FeedColumns& columns = show();
    columns.toggleComments(QStringLiteral("p1"));
    EXPECT_EQ(columns.openPost(), std::optional<QString>(QStringLiteral("p1")));
    ASSERT_NE(columns.list()->layoutOf(QStringLiteral("p1")), nullptr);
    // The card of the open post is drawn as selected, so the list has to learn of the thread as
    // well.
    EXPECT_TRUE(columns.list()->layoutOf(QStringLiteral("p1"))->input().selected);
    // With another post's thread open, the toggle replaces it in one step. Only a toggle on the
    // post already open, as with p2 below, closes the thread.
    columns.toggleComments(QStringLiteral("p2"));
    EXPECT_EQ(columns.openPost(), std::optional<QString>(QStringLiteral("p2")));
    EXPECT_EQ(columns.comments()->postId(), QStringLiteral("p2"));
    columns.toggleComments(QStringLiteral("p2"));
    EXPECT_EQ(columns.openPost(), std::nullopt);
    EXPECT_EQ(columns.comments(), nullptr);
}

TEST_F(FeedPaneTest, CardsOfTheUsersOwnPostsOfferNoReportAndNoAuthorLink)
{
    FeedColumns& columns = show();
    const FeedPostCardLayout* mine = columns.list()->layoutOf(QStringLiteral("p2"));
    const FeedPostCardLayout* theirs = columns.list()->layoutOf(QStringLiteral("p1"));
    ASSERT_TRUE(mine && theirs);
    EXPECT_FALSE(mine->input().canReport);
    EXPECT_FALSE(mine->input().hasAuthorAction);
    EXPECT_TRUE(theirs->input().canReport);
    EXPECT_TRUE(theirs->input().hasAuthorAction);
    EXPECT_TRUE(mine->input().canDelete);
}

TEST_F(FeedPaneTest, DeletingTheOpenPostClosesItsThreadOnlyWhenTheServerAgrees)
{
    FeedColumns& columns = show();
    columns.toggleComments(QStringLiteral("p1"));
    // The refusal comes first because it leaves the post and its thread in place for the second
    // pass, where the deletion succeeds.
    for (const bool ok : {false, true}) {
        answer(QStringLiteral("/posts/p1"), ok ? 200 : 500, ok ? R"({"ok": true})" : R"({"message": "сбой"})");
        // Asks the columns directly, not through a card's menu, so whether the card offers
        // deletion plays no part here.
        columns.askToDelete(columns.store().posts().front());
        ASSERT_NE(columns.confirm(), nullptr);
        EXPECT_EQ(columns.confirm()->text(), QStringLiteral("Удалить запись?"));
        EXPECT_EQ(columns.confirm()->informativeText(), QStringLiteral("Её больше никто не увидит."));
        buttonOf(*columns.confirm(), QMessageBox::DestructiveRole)->click();
        if (!ok) {
            ASSERT_TRUE(settle([&] { return columns.toast()->message().has_value(); }));
            // Only the start of the message is fixed; what follows it is not checked.
            EXPECT_TRUE(columns.toast()->message()->startsWith(QStringLiteral("Не удалось удалить: ")));
            EXPECT_EQ(columns.openPost(), std::optional<QString>(QStringLiteral("p1")));
        } else {
            ASSERT_TRUE(settle([&] { return !columns.openPost(); }));
            // Of p1 and p2 only p2 is left.
            EXPECT_EQ(columns.store().posts().size(), 1u);
        }
    }
}

TEST_F(FeedPaneTest, AThreadWhosePostLeftTheListHidesUntilThePostIsBack)
{
    FeedColumns& columns = show();
    columns.toggleComments(QStringLiteral("p1"));
    ASSERT_NE(columns.commentsColumn(), nullptr);
    columns.store().removeLocal({QStringLiteral("p1")});
    QCoreApplication::processEvents();
    EXPECT_EQ(columns.openPost(), std::optional<QString>(QStringLiteral("p1")));
    ASSERT_NE(columns.commentsColumn(), nullptr);
    // Asked relative to the columns, so the answer tells whether the thread itself is hidden,
    // whatever the state of the window around it.
    EXPECT_FALSE(columns.commentsColumn()->isVisibleTo(&columns));
    EXPECT_EQ(columns.postsColumn()->width(), 1000);
    // The scripted feed still contains p1, so loading it again brings the post back, and the
    // thread shows without being opened anew.
    columns.refresh();
    ASSERT_TRUE(settle([&] { return columns.commentsColumn()->isVisibleTo(&columns); }));
    EXPECT_EQ(columns.openPost(), std::optional<QString>(QStringLiteral("p1")));
}

// The families are asked again each time the section comes back on screen.
TEST_F(FeedPaneTest, TheFamiliesAreAskedEachTimeThePaneComesOnScreen)
{
    show();
    const int first = sentTo(QStringLiteral("/families/mine"), HTTPMethod::Get);
    EXPECT_GE(first, 1);
    pane->hide();
    pane->show();
    EXPECT_TRUE(settle([&] { return sentTo(QStringLiteral("/families/mine"), HTTPMethod::Get) > first; }));
}

// The feed is started each time its columns come on screen: a store emptied meanwhile
// (back to idle) loads again, one already loaded asks nothing.
TEST_F(FeedPaneTest, TheFeedStartsEachTimeItsColumnsComeOnScreen)
{
    show();
    const int first = sentTo(QStringLiteral("/feed"), HTTPMethod::Get);
    pane->hide();
    pane->show();
    // A request that must not happen gives nothing to wait for, so the test allows a fixed time
    // for it to appear before counting.
    QTest::qWait(50);
    EXPECT_EQ(sentTo(QStringLiteral("/feed"), HTTPMethod::Get), first);
    pane->hide();
    // The store is emptied while the pane is hidden, so the load that follows can only be due to
    // its coming back on screen.
    all->reset();
    pane->show();
    EXPECT_TRUE(settle([&] { return std::holds_alternative<FetchState<std::vector<Post>>::Loaded>(all->state().state); }));
    EXPECT_GT(sentTo(QStringLiteral("/feed"), HTTPMethod::Get), first);
    EXPECT_EQ(pane->columns()->store().posts().size(), 2u);
}

TEST_F(FeedPaneTest, RefreshLoadsTheFamiliesOnlyOnceTheFeedHasAnswered)
{
    FeedColumns& columns = show();
    const int before = sentTo(QStringLiteral("/families/mine"), HTTPMethod::Get);
    // The feed's answer is held back, which leaves the refresh halfway. A families request sent
    // side by side with the feed's would show up in the count during the wait below.
    exchange->hold(QStringLiteral("/feed"));
    columns.refresh();
    QTest::qWait(50);
    EXPECT_EQ(sentTo(QStringLiteral("/families/mine"), HTTPMethod::Get), before);
    exchange->release();
    ASSERT_TRUE(settle([&] { return sentTo(QStringLiteral("/families/mine"), HTTPMethod::Get) > before; }));
}

TEST_F(FeedPaneTest, ReportingTheOpenPostClosesItsThreadOnceSent)
{
    FeedColumns& columns = show();
    columns.toggleComments(QStringLiteral("p1"));
    columns.act(QStringLiteral("p1"), FeedCardEntry::report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, ReportTargetType::post);
    EXPECT_EQ(reports[0].id, QStringLiteral("p1"));
    // Asking for the report does not close the thread yet; only reportSent(), which plays its
    // successful end, closes it and takes p1 out of the feed.
    EXPECT_TRUE(columns.openPost().has_value());
    reportSent();
    EXPECT_FALSE(columns.openPost().has_value());
    EXPECT_EQ(columns.store().posts().size(), 1u);
}

TEST_F(FeedPaneTest, ChoosingAFamilyMakesFreshColumnsOverThatFamilysStore)
{
    FeedColumns& columns = show();
    ASSERT_EQ(columns.pills().size(), 3u);
    columns.toggleComments(QStringLiteral("p1"));
    QPointer<FeedColumns> before(&columns);
    // The pills are all families, f1 and f2, in that order, so index 2 chooses f2.
    columns.pills()[2]->click();
    QCoreApplication::processEvents();
    ASSERT_NE(pane->columns(), nullptr);
    // From here on only pane->columns() is used: the click replaced the columns that show()
    // returned, and the reference to them must not be touched.
    EXPECT_NE(pane->columns(), before.data());
    EXPECT_EQ(pane->columns()->store().familyId(), std::optional<QString>(QStringLiteral("f2")));
    EXPECT_EQ(pane->columns()->openPost(), std::nullopt);
    EXPECT_EQ(pane->columns()->title()->text(), QStringLiteral("Смирновы"));
}

// The empty feed's newspaper is decoration, hidden from readers, and set in a font that
// follows the text scale, also while the feed is open.
TEST_F(FeedPaneTest, TheEmptyFeedsNewspaperIsHiddenFromReadersAndFollowsTheTextScale)
{
    answer(QStringLiteral("/feed"), 200, "[]");
    FeedColumns& columns = show();
    ASSERT_TRUE(settle([&] { return columns.content()->currentWidget() == columns.emptyState(); }));
    SymbolMark* mark = nullptr;
    for (SymbolMark* found : columns.emptyState()->findChildren<SymbolMark*>())
        if (found->systemImage() == u"newspaper")
            mark = found;
    ASSERT_TRUE(mark);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(mark);
    ASSERT_TRUE(element);
    // The mark is drawn on screen all the same; only its accessible element reports itself as
    // invisible.
    EXPECT_TRUE(element->state().invisible);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The text scale is shared through the current theme, so it is put back on every way out of
    // the test.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(2);
    // The mark's base size is 54, and at a text scale of 2 that gives 54 * 2 = 108. The expected
    // side goes through the same boxFor() as the glyph's.
    EXPECT_DOUBLE_EQ(mark->glyphSide(), KitIcons::boxFor(108));
    theme.setTextScale(before);
    EXPECT_DOUBLE_EQ(mark->glyphSide(), KitIcons::boxFor(54 * before));
}

TEST_F(FeedPaneTest, AnEmptyFeedOffersTheComposerAndABlankPostCannotBePublished)
{
    answer(QStringLiteral("/feed"), 200, "[]");
    FeedColumns& columns = show();
    ASSERT_TRUE(settle([&] { return columns.content()->currentWidget() == columns.emptyState(); }));
    columns.emptyButton()->click();
    CreatePostSheet* sheet = columns.composer();
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
    sheet->editor()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
    // The shortcut does not pass through the disabled button, so it needs its own check for blank
    // text. On macOS Qt's ControlModifier is the Command key.
    QTest::keyClick(sheet->editor(), Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(sentTo(QStringLiteral("/posts"), HTTPMethod::Post), 0);

    answer(QStringLiteral("/posts"), 201, postJSON("p9", "me"));
    sheet->editor()->setPlainText(QStringLiteral("Новость"));
    EXPECT_TRUE(sheet->publishButton()->isEnabled());
    // The sheet may be destroyed once its post is published, so it is watched through a QPointer
    // and the raw pointer is not used after the wait.
    QPointer<CreatePostSheet> held(sheet);
    QTest::keyClick(sheet->editor(), Qt::Key_Return, Qt::ControlModifier);
    // The feed is still scripted as empty, so p9 can only come from the server's answer to the
    // publication.
    ASSERT_TRUE(settle([&] { return !columns.store().posts().empty(); }));
    EXPECT_EQ(columns.store().posts().front().id, QStringLiteral("p9"));
    EXPECT_EQ(sentTo(QStringLiteral("/posts"), HTTPMethod::Post), 1);
    // Both ends are accepted: a sheet already destroyed and one that is merely hidden.
    EXPECT_TRUE(!held || !held->isVisible());
}

// The publication is the feed's work, not the sheet's: a sheet that goes while the server
// answers still puts its post in the feed.
TEST_F(FeedPaneTest, APostWhoseSheetWentWhileItWasSentStillReachesTheFeed)
{
    FeedColumns& columns = show();
    ASSERT_TRUE(settle([&] { return columns.content()->currentWidget() == columns.list(); }));
    columns.openComposer();
    QPointer<CreatePostSheet> sheet(columns.composer());
    ASSERT_TRUE(sheet);
    sheet->editor()->setPlainText(QStringLiteral("Новость"));
    answer(QStringLiteral("/posts"), 201, postJSON("p9", "me"));
    // Runs while the request is under way, so the sheet is gone before its answer is handled.
    during[QStringLiteral("/posts")] = [&] { delete sheet.data(); };
    sheet->publish();
    const auto published = [&] {
        const std::vector<Post>& posts = columns.store().posts();
        return std::any_of(posts.begin(), posts.end(), [](const Post& post) { return post.id == QStringLiteral("p9"); });
    };
    ASSERT_TRUE(settle(published));
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(sentTo(QStringLiteral("/posts"), HTTPMethod::Post), 1);
}

TEST_F(FeedPaneTest, ThePostSheetsPillsAndFailure)
{
    FeedStore& store = *all;
    struct Case {
        std::optional<FeedFamily> preset;
        bool load;
        std::vector<QString> pills;
    };
    const FeedFamily preset{QStringLiteral("f2"), QStringLiteral("Смирновы"), true};
    // Without loading, a sheet knows only the public audience and its preset family. After
    // loading, the preset is not listed twice: f2 appears once, in its place after f1, which makes
    // three pills and not four.
    const Case cases[] = {
        {std::nullopt, false, {"Публично"}},
        {preset, false, {"Публично", "Смирновы"}},
        {preset, true, {"Публично", "Петровы", "Смирновы"}},
    };
    for (const Case& c : cases) {
        CreatePostSheet sheet(FeedSectionModel::of(store).composer(), c.preset);
        if (c.load) {
            sheet.composer().loadFamilies();
            ASSERT_TRUE(settle([&] { return !sheet.composer().families().empty(); }));
        }
        std::vector<QString> titles;
        for (SocialPill* pill : sheet.pills())
            titles.push_back(pill->text());
        EXPECT_EQ(titles, c.pills);
        // The public audience is the chosen one at first, even when a family is preset.
        EXPECT_TRUE(sheet.pills()[0]->isSelected());
    }
    CreatePostSheet sheet(FeedSectionModel::of(store).composer(), std::nullopt);
    sheet.show();
    // Its text field and its audience read whole to a screen reader: the pills as buttons,
    // the chosen one selected.
    EXPECT_EQ(sheet.editor()->accessibleName(), FeedTexts::postHint);
    for (SocialPill* pill : sheet.pills()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pill);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->state().selected, pill->isSelected());
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet.pills()[0])->state().selected);
    expectReadable(&sheet);
    // The hint is drawn in the secondary text colour.
    {
        // The device records the colour each text is drawn in. Pixels would not do, since
        // smoothing blends the ink with the ground at the edges of the letters.
        test::TextInkRecorder device(sheet.editor()->viewport()->size());
        sheet.editor()->viewport()->render(&device);
        const std::optional<QColor> hint = device.inkOf(FeedTexts::postHint);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->rgba(), ViewTheme::current().colors().textSecondary.rgba());
    }
    // The text and its hint start 8 from the top of the field and 13 from its side.
    const QPoint start = sheet.editor()->viewport()->mapTo(sheet.editor(), sheet.editor()->cursorRect().topLeft());
    // The field is still empty, so its cursor stands where the text begins. The cursor's place is
    // given in the viewport and was mapped to the field; a difference of 1 allows for rounding.
    EXPECT_NEAR(start.x(), 13, 1);
    EXPECT_NEAR(start.y(), 8, 1);
    answer(QStringLiteral("/posts"), 500, R"({"message": "сбой"})");
    sheet.editor()->setPlainText(QStringLiteral("Текст"));
    sheet.publish();
    ASSERT_TRUE(settle([&] { return sheet.toast()->message().has_value(); }));
    EXPECT_TRUE(sheet.toast()->message()->startsWith(QStringLiteral("Ошибка: ")));
    // After a failure the sheet stays open with its text, so the user can try again without typing
    // it anew.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("Текст"));
}

// The post sheet left open while the theme switches takes the new theme's background and its
// field's ground and inks, and those of the first theme when it switches back.
TEST_F(FeedPaneTest, ThePostSheetTakesTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    CreatePostSheet sheet(FeedSectionModel::of(*all).composer(), std::nullopt);
    sheet.show();
    QPlainTextEdit* editor = sheet.editor();
    struct Probe {
        const char* what;
        std::function<QColor()> seen;
        QColor KitColors::*field;
    };
    // Each probe is a function, so the colour is read anew after each switch. The field's ground
    // is taken from a picture of the widget, because it shows what was really painted and not just
    // what the palette says.
    const std::vector<Probe> probes = {
        {"background", [&] { return sheet.palette().color(QPalette::Window); }, &KitColors::background},
        {"text", [&] { return editor->palette().color(QPalette::Text); }, &KitColors::text},
        {"hint", [&] { return editor->palette().color(QPalette::PlaceholderText); }, &KitColors::textSecondary},
        // Below the hint, clear of the rounded corners.
        {"field", [&] { return editor->grab().toImage().pixelColor(editor->width() / 2, editor->height() - 8); },
         &KitColors::surface},
    };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const Probe& probe : probes)
            EXPECT_EQ(probe.seen().rgb(), (theme.colors().*probe.field).rgb())
                << probe.what << (palette->isDark() ? " dark" : " light");
    }
    theme.setColors(before);
}

TEST_F(FeedPaneTest, TheLastCardStartsOneNextPageWhileItLoads)
{
    QByteArray page = "[";
    // The same twenty posts, q0 to q19, answer every request for the feed. A next page therefore
    // adds nothing, and q19 stays the last card.
    for (int i = 0; i < 20; ++i)
        page += (i ? "," : "") + postJSON(QByteArray("q" + QByteArray::number(i)).constData(), "a1");
    answer(QStringLiteral("/feed"), 200, page + "]");
    FeedColumns& columns = show();
    ASSERT_TRUE(settle([&] { return columns.store().posts().size() == 20; }));
    const int before = sentTo(QStringLiteral("/feed"), HTTPMethod::Get);
    // Brings the last card into view, moves up by one and comes back, so the card is reached twice
    // while the next page may still be loading. Both arrivals together must lead to a single
    // request.
    columns.list()->scrollToItem(19, PaintedColumn::Anchor::bottom);
    columns.list()->scrollToItem(18, PaintedColumn::Anchor::bottom);
    columns.list()->scrollToItem(19, PaintedColumn::Anchor::bottom);
    EXPECT_TRUE(settle([&] { return sentTo(QStringLiteral("/feed"), HTTPMethod::Get) > before; }));
    // The page brought nothing new: the same last card asks no second time.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The events run above give a repeated request the chance to be sent, so exactly one more than
    // before means that none followed.
    EXPECT_EQ(sentTo(QStringLiteral("/feed"), HTTPMethod::Get), before + 1);
}
