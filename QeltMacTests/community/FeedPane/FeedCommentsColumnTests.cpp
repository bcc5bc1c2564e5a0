/*
 * Opens the comments column over a faked server and checks its rows, menus, sending, selection,
 * keyboard, accessibility and repainting. The fixture registers answers by path, loads a feed with
 * one post and opens the column over that post's thread; tests then act on the column or feed live
 * changes to the thread and read the list back. What is hidden or blocked is set in the base
 * fixture's fields, and hooks in `during` change things while a request is under way. Further
 * tests take the input, the growing field, the send circle and the row layout alone and check
 * their geometry, fonts and drawn pixels.
 */
#include "FeedViewFixture.h"

#include "FeedParts/CommentInput.h"
#include "FeedParts/CommentList.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedStore/FeedThreadModel.h"
#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/InkHeight.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The thread comes from the feed and the column stands on a model over the thread, so they are
// made in that order and taken down in reverse.
class CommentsColumnTest : public FeedViewTest {
protected:
    void SetUp() override
    {
        // Comes first, because the answers and the store made below rely on what the base fixture
        // sets up.
        FeedViewTest::SetUp();
        // The answers must be in place before load() asks for them. Among the four comments c2 is
        // the user's own and c3 replies to c1, which the ownership, quote and deletion tests
        // depend on.
        answer(QStringLiteral("/feed"), 200, "[" + postJSON("p1", "a1") + "]");
        answer(QStringLiteral("/posts/p1"), 200, postJSON("p1", "a1"));
        answer(QStringLiteral("/posts/p1/comments"), 200,
               "[" + commentJSON("c1", "a1") + "," + commentJSON("c2", "me") + ","
                   + commentJSON("c3", "a2", R"(, "parentId": "c1")") + "," + commentJSON("c4", "a3") + "]");
        feed = makeStore();
        runTask(feed->load());
        // open() takes the first post without a check, so an empty feed has to stop the test here.
        ASSERT_EQ(feed->posts().size(), 1u);
    }
    void TearDown() override
    {
        // A test may have deleted the column already; the QPointer is null then and the delete
        // does nothing.
        delete column.data();
        thread.reset();
        feed.reset();
        FeedViewTest::TearDown();
    }
    // Makes a new thread and column and returns once the first load is over. The fixture keeps
    // just the latest column, so a test that opens several deletes the earlier one first.
    FeedCommentsColumn& open(std::optional<QString> target = std::nullopt)
    {
        thread = feed->commentsStore(feed->posts().front());
        column = new FeedCommentsColumn(std::make_shared<FeedThreadModel>(thread), feed->posts().front(), links,
                                        [this] { ++closes; }, target);
        column->resize(360, 700);
        column->show();
        // Not an ASSERT, since that macro returns without a value and this method has to return a
        // reference.
        EXPECT_TRUE(settle([&] { return thread->initialLoadFinished(); }));
        // Lets what the finished load has queued run before a test looks at the list.
        QCoreApplication::processEvents();
        return *column;
    }
    // Rows of other kinds, such as the line shown for an empty thread, are left out, so the result
    // is the visible comments in their order.
    std::vector<QString> shownIds() const
    {
        std::vector<QString> out;
        for (const CommentList::Row& row : column->list()->rows())
            if (row.kind == CommentList::Kind::comment)
                out.push_back(row.comment.comment.id);
        return out;
    }
    // Reads the thread, not the list, so a hidden comment is found too. An unknown id is recorded
    // as a failure and yields an empty comment, because an ASSERT cannot be used in a function
    // that returns a value.
    FeedComment comment(const char* id) const
    {
        for (const FeedComment& c : thread->comments())
            if (c.id == QLatin1String(id))
                return c;
        ADD_FAILURE() << id;
        return {};
    }

    std::unique_ptr<FeedStore> feed;
    std::shared_ptr<FeedCommentsStore> thread;
    // Becomes null when the column is deleted, which lets a test check that it went and keeps
    // TearDown from deleting it twice.
    QPointer<FeedCommentsColumn> column;
    // The close callback just counts: the column stays alive after it, so a test can ask it to
    // close more than once.
    int closes = 0;
};

// What a widget was asked to paint, until cleared.
struct PaintedRegion : QObject {
    // Watches without owning the widget; Qt drops the filter when this object is destroyed.
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Regions are added up over successive paint events, so a test empties `region` before the
        // step it wants to look at.
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // The event goes on to the widget, which paints as usual.
        return false;
    }
    QRegion region;
};

} // namespace

TEST_F(CommentsColumnTest, ListsThePostAndTheThreadLessWhatIsHiddenWithQuotesOfShownParents)
{
    // Set before the column opens, so c4 is missing from the first listing without any notice of a
    // change.
    hiddenIds = {QStringLiteral("c4")};
    open();
    EXPECT_TRUE(column->list()->post().has_value());
    EXPECT_EQ(shownIds(), (std::vector<QString>{"c1", "c2", "c3"}));
    const int row = column->list()->rowOf(QStringLiteral("c3"));
    // rowOf answers below zero for a comment without a row, so this guards the indexing that
    // follows.
    ASSERT_GE(row, 0);
    ASSERT_TRUE(column->list()->rows()[row].comment.quote.has_value());
    EXPECT_EQ(column->list()->rows()[row].comment.quote->id, QStringLiteral("c1"));

    // Hiding the parent takes the quote away; hiding everything shows the empty line.
    hiddenIds = {QStringLiteral("c1"), QStringLiteral("c4")};
    // Changing the ids alone does not rebuild the rows; this call is the notice that makes the
    // column look at them again.
    hiddenChanged();
    EXPECT_FALSE(column->list()->rows()[column->list()->rowOf(QStringLiteral("c3"))].comment.quote.has_value());
    hiddenIds = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")};
    hiddenChanged();
    // With no comment left the list still has one row, of the kind that carries the empty line.
    ASSERT_EQ(column->list()->rows().size(), 1u);
    EXPECT_EQ(column->list()->rows()[0].kind, CommentList::Kind::empty);
}

// A live comment, a reaction or a removal reaches its own row alone (one layout at most, none
// compared again), and the rows then read as those of a column built afresh over the thread.
TEST_F(CommentsColumnTest, ALiveChangeReachesItsOwnRowAndTheRowsReadAsIfBuiltAfresh)
{
    open();
    const auto live = [](const char* id, const char* author, const char* extra = "") {
        return FeedComment::fromJSON(json(commentJSON(id, author, extra).constData()), Date::now()).value();
    };
    // `layouts` is the number of row layouts the change may cost the list, counted as a difference
    // around the change.
    struct Case {
        const char* name;
        std::function<void(FeedCommentsStore&)> change;
        int layouts;
    };
    // The thread is not reset between cases, so their order matters: c4 gets its reaction before
    // it is removed. A blocked author's comment has no row and costs nothing, and a plain removal
    // leaves the other rows' layouts in use. Removing c1 costs one layout, since c3 loses its
    // quote and must be laid out again.
    const Case cases[] = {
        {"a live comment", [&](FeedCommentsStore& s) { s.applyAdded(live("c5", "a4")); }, 1},
        {"a live reply", [&](FeedCommentsStore& s) { s.applyAdded(live("c6", "a4", R"(, "parentId": "c2")")); }, 1},
        {"a blocked author's comment", [&](FeedCommentsStore& s) { s.applyAdded(live("c7", "a9")); }, 0},
        {"a reaction", [&](FeedCommentsStore& s) { s.applyCommentReaction(QStringLiteral("c4"), json(R"({"count": 5})")); },
         1},
        {"a removal", [&](FeedCommentsStore& s) { s.applyRemoved(QStringLiteral("c4")); }, 0},
        {"the removal of a quoted comment", [&](FeedCommentsStore& s) { s.applyRemoved(QStringLiteral("c1")); }, 1},
    };
    blocked = {QStringLiteral("a9")};
    for (const Case& c : cases) {
        const int before = column->list()->layoutsMade();
        c.change(*thread);
        EXPECT_EQ(column->list()->layoutsMade() - before, c.layouts) << c.name;
        // Built over the same thread in its present state, so it works out all rows at once. Any
        // difference shows a row that the step-by-step update left stale.
        FeedCommentsColumn fresh(std::make_shared<FeedThreadModel>(thread), feed->posts().front(), links, {});
        const std::vector<CommentList::Row>& rows = column->list()->rows();
        const std::vector<CommentList::Row>& expected = fresh.list()->rows();
        ASSERT_EQ(rows.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, expected[i].kind) << c.name;
            EXPECT_EQ(rows[i].comment, expected[i].comment) << c.name << " row " << i;
        }
        EXPECT_EQ(column->hiddenIDs(), fresh.hiddenIDs()) << c.name;
    }
    // c1 and c4 were removed and c7 was held back, which leaves two of the first comments and two
    // of the live ones.
    EXPECT_EQ(shownIds(), (std::vector<QString>{"c2", "c3", "c5", "c6"}));
    EXPECT_FALSE(column->list()->rows()[column->list()->rowOf(QStringLiteral("c3"))].comment.quote.has_value());
    // The live reply c6 still quotes c2, which stayed in the thread, while c3 has lost the quote
    // of the removed c1.
    EXPECT_EQ(column->list()->rows()[column->list()->rowOf(QStringLiteral("c6"))].comment.quote->id, QStringLiteral("c2"));
}

TEST_F(CommentsColumnTest, AsksTheSafetyCentreOncePerCommentAndPublicationNotPerRowOrPaint)
{
    open();
    // Opening the column has asked already, so the counter starts again from zero before the one
    // publication under test.
    hidesCalls = 0;
    // Four comments give four questions. The quote of c1 inside c3 must reuse the answer for c1,
    // or the count would be five.
    hiddenChanged();
    // One pass over the four comments, quotes included.
    EXPECT_EQ(hidesCalls, 4);
    // repaint() paints before it returns, so any question asked while painting would be in the
    // counter by the next line.
    column->list()->viewport()->repaint();
    EXPECT_EQ(hidesCalls, 4);
}

TEST_F(CommentsColumnTest, ContextMenuFollowsOwnershipAndReportsGoToTheSheet)
{
    open();
    const auto entries = [&](const char* id) {
        std::vector<QString> out;
        // The menu lives just as long as this call, so the texts are copied out before it goes.
        const std::unique_ptr<QMenu> menu = column->list()->contextMenu(QString::fromLatin1(id));
        for (QAction* action : menu->actions())
            out.push_back(action->text());
        return out;
    };
    // The four entries stand first in both menus; ownership decides the last one alone, and c2 is
    // the comment whose author is "me".
    const std::vector<QString> common{"Скопировать", "Ответить", "Выбрать", "Переслать"};
    std::vector<QString> mine = common, others = common;
    mine.push_back("Удалить");
    others.push_back("Пожаловаться");
    EXPECT_EQ(entries("c2"), mine);
    EXPECT_EQ(entries("c1"), others);
    // Only the deletion is marked destructive.
    const std::unique_ptr<QMenu> own = column->list()->contextMenu(QStringLiteral("c2"));
    // An action without the property gives an invalid QVariant, which toBool() turns into false,
    // so entries need no explicit mark to pass.
    for (QAction* action : own->actions())
        EXPECT_EQ(action->property("destructive").toBool(), action->text() == u"Удалить")
            << action->text().toStdString();

    column->report(comment("c1"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, ReportTargetType::comment);
    EXPECT_EQ(reports[0].authorId, std::optional<QString>(QStringLiteral("a1")));
    // Once sent, the reported comment leaves the list and the notice shows.
    reportSent();
    // Just the reported c1 goes; its reply c3 stays in the list.
    EXPECT_EQ(shownIds(), (std::vector<QString>{"c2", "c3", "c4"}));
    EXPECT_EQ(column->toast()->message(), std::optional<QString>(QStringLiteral("Жалоба отправлена. Мы рассмотрим её в течение суток.")));
}

TEST_F(CommentsColumnTest, AFailedSendKeepsTheTextAndASentOneClearsOnlyAnUnchangedInput)
{
    open();
    // Replaces the thread's list as the answer for this path, so the send that follows meets a
    // 500.
    answer(QStringLiteral("/posts/p1/comments"), 500, R"({"message": "сбой"})");
    column->input()->setText(QStringLiteral("Привет"));
    column->sendComment();
    ASSERT_TRUE(settle([&] { return column->toast()->message().has_value(); }));
    EXPECT_EQ(column->toast()->message(), std::optional<QString>(FeedThread::sendFailedText));
    // The text stays in the field after the failure, and the next send below uses it without any
    // retyping.
    EXPECT_EQ(column->input()->text(), QStringLiteral("Привет"));

    answer(QStringLiteral("/posts/p1/comments"), 201, commentJSON("c9", "me"));
    column->sendComment();
    ASSERT_TRUE(settle([&] { return column->input()->text().isEmpty(); }));
    EXPECT_EQ(thread->lastSentCommentID(), std::optional<QString>(QStringLiteral("c9")));

    // Typed on while the send ran: the new text stays.
    during[QStringLiteral("/posts/p1/comments")] = [&] { column->input()->setText(QStringLiteral("ещё")); };
    answer(QStringLiteral("/posts/p1/comments"), 201, commentJSON("c10", "me"));
    // The send starts with "второй", and the hook changes the field to "ещё" before the answer
    // arrives. Clearing is right just when the field still holds what was sent, so here it must be
    // left alone.
    column->input()->setText(QStringLiteral("второй"));
    column->sendComment();
    // Waits for the new comment's id and not for an empty field, which would not come in this
    // case.
    ASSERT_TRUE(settle([&] { return thread->lastSentCommentID() == QStringLiteral("c10"); }));
    EXPECT_EQ(column->input()->text(), QStringLiteral("ещё"));
}

TEST_F(CommentsColumnTest, ForwardsTheSelectionInThreadOrderAndRefusesOnceAnItemIsGone)
{
    open();
    // Picked in the order c4, c1, c2, so a result in thread order cannot come from the order of
    // the clicks.
    column->toggleSelection(QStringLiteral("c4"));
    column->toggleSelection(QStringLiteral("c1"));
    column->toggleSelection(QStringLiteral("c2"));
    EXPECT_TRUE(column->selectionBar()->isVisible());
    EXPECT_EQ(column->selectionLabel()->text(), QStringLiteral("Выбрано: 3"));
    hiddenIds = {QStringLiteral("c2")};
    hiddenChanged();
    // c2 is selected but hidden by now, so it is left out and c1 comes before c4.
    column->forwardSelection();
    std::vector<QString> ids;
    for (const FeedForwardItem& item : forwarded)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<QString>{"comment:p1:c1", "comment:p1:c4"}));
    ASSERT_TRUE(mayForward);
    EXPECT_TRUE(mayForward());
    // Set without hiddenChanged(): the check given to the picker must look at the present state
    // when it is asked, not at a result kept from the opening.
    hiddenIds = {QStringLiteral("c2"), QStringLiteral("c4")};
    EXPECT_FALSE(mayForward());

    // A plain dismissal keeps the selection; the picker's own close ends it.
    forwardClosed(false);
    // The selection still holds all three ids, the hidden c2 among them; hiding a comment does not
    // unselect it.
    EXPECT_EQ(column->selectedComments().size(), 3);
    // Forwarding a single comment replaces the selection with that comment, so closing the picker
    // afterwards has just c1 to clear.
    column->forwardOne(comment("c1"));
    EXPECT_EQ(column->selectedComments(), QSet<QString>{QStringLiteral("c1")});
    forwardClosed(true);
    EXPECT_TRUE(column->selectedComments().isEmpty());
    EXPECT_FALSE(column->selectionBar()->isVisible());
}

TEST_F(CommentsColumnTest, OpensAtTheTargetOrSaysItIsGone)
{
    struct Case {
        std::optional<QString> target;
        std::optional<QString> highlighted;
        bool toast;
    };
    // The first target is in the thread, the second is not, and the last case opens without one.
    // The toast belongs to the second alone.
    const Case cases[] = {
        {QStringLiteral("c3"), QStringLiteral("c3"), false},
        {QStringLiteral("zz"), std::nullopt, true},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        open(c.target);
        // Holds without a target and for a missing one too, so the step that positions the list
        // must finish in all three cases.
        EXPECT_TRUE(column->initialScrollDone());
        EXPECT_EQ(column->highlightedCommentID(), c.highlighted);
        EXPECT_EQ(column->toast()->message().has_value(), c.toast);
        if (c.toast) {
            EXPECT_EQ(*column->toast()->message(), QStringLiteral("Комментарий недоступен"));
        }
        // open() overwrites the pointer, so the column has to go before the next round.
        delete column.data();
    }
}

// The thread is asked again each time the column comes back on screen.
TEST_F(CommentsColumnTest, LoadsEachTimeItComesOnScreen)
{
    const QString path = QStringLiteral("/posts/p1/comments");
    open();
    // The number of requests for the first opening is not fixed at one; the test just needs it to
    // grow after the column is shown again.
    const int first = sentTo(path, HTTPMethod::Get);
    EXPECT_GE(first, 1);
    column->hide();
    column->show();
    EXPECT_TRUE(settle([&] { return sentTo(path, HTTPMethod::Get) > first; }));
}

// A long author's name stays on one line under the title and ends in «…» before the ×.
TEST_F(CommentsColumnTest, TheHeaderCutsALongAuthorsNameOnOneLine)
{
    // One long word with hyphens, far wider than the 360 pixels of the column.
    const char* author = "Константинопольская-Веселовская-Преображенская";
    answer(QStringLiteral("/feed"), 200, "[" + postJSON("p1", author) + "]");
    answer(QStringLiteral("/posts/p1"), 200, postJSON("p1", author));
    // The feed was loaded in SetUp with a short name, so it is loaded again to take the new author
    // before the column opens.
    runTask(feed->load());
    open();
    const QString name = feed->posts().front().author.name();
    QLabel* label = nullptr;
    // The label's own text may be cut, so it is also looked for by its accessible name, which can
    // still carry the whole one.
    for (QLabel* candidate : column->findChildren<QLabel*>())
        if (candidate->accessibleName() == name || candidate->text() == name)
            label = candidate;
    ASSERT_NE(label, nullptr);
    QAbstractButton* close = nullptr;
    for (QAbstractButton* button : column->findChildren<QAbstractButton*>())
        if (button->toolTip() == QStringLiteral("Закрыть"))
            close = button;
    EXPECT_EQ(column->width(), 360);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    ASSERT_NE(close, nullptr);
    // Both edges are mapped into the column's coordinates: the label's right edge must not pass
    // the left edge of the close button.
    EXPECT_LE(label->mapTo(column, QPoint(label->width(), 0)).x(), close->mapTo(column, QPoint()).x());
}

TEST_F(CommentsColumnTest, ADeletionConfirmedAfterTheColumnClosedStillRemovesTheComment)
{
    open();
    column->askToDelete(comment("c2"));
    QMessageBox* alert = column->deleteAlert();
    ASSERT_NE(alert, nullptr);
    // Found by its role and not by its caption, so the test does not depend on the wording.
    QPushButton* destroy = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (alert->buttonRole(button) == QMessageBox::DestructiveRole)
            destroy = qobject_cast<QPushButton*>(button);
    ASSERT_NE(destroy, nullptr);
    answer(QStringLiteral("/posts/p1/comments/c2"), 200, R"({"ok": true})");
    // The column goes while the server is still answering.
    during[QStringLiteral("/posts/p1/comments/c2")] = [&] { delete column.data(); };
    // The hook above deletes the column while this request runs, so the removal has to be finished
    // by the thread, which the fixture keeps alive.
    destroy->click();
    // Four comments become three once the server's answer has been applied.
    ASSERT_TRUE(settle([&] { return thread->comments().size() == 3; }));
    EXPECT_TRUE(column.isNull());
}

// The thread as a screen reader meets it: the post's card with «Нравится», each comment on
// screen named by its author and text with «Ответить» and its reactions inside it, pressed
// as their clicks, and a comment's menu.
TEST_F(CommentsColumnTest, AScreenReaderReadsThePostAndEachCommentWithItsButtons)
{
    open();
    column->list()->viewport()->repaint();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(column->list());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Children with other roles are skipped, so index 0 is the post's card and index 1 the first
    // comment.
    std::vector<QAccessibleInterface*> items;
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            items.push_back(list->child(i));
    ASSERT_GE(items.size(), 2u) << dumpAccessibleTree(column->list()).toStdString();
    QAccessibleInterface* like = findAccessible(items[0], QAccessible::Button, FeedCardTexts::like);
    ASSERT_TRUE(like) << dumpAccessibleTree(column->list()).toStdString();
    // The button's rectangle has to lie inside its item's, so that what is pointed at on screen
    // matches the tree.
    EXPECT_TRUE(items[0]->rect().contains(like->rect()));
    const FeedComment first = comment("c1");
    QAccessibleInterface* c1 = items[1];
    EXPECT_TRUE(c1->text(QAccessible::Name).startsWith(first.author.name() + QStringLiteral(", ")))
        << c1->text(QAccessible::Name).toStdString();
    // c1 answers no one, so its name must not contain the words for a reply.
    EXPECT_FALSE(c1->text(QAccessible::Name).contains(QStringLiteral("в ответ")));
    // A reply says whom it answers, after its author.
    const FeedComment answer = comment("c3");
    // The reply is found by its text, simplified as in the spoken name, and not by position, so
    // the check does not rest on how many items are on screen.
    QString replyName;
    for (QAccessibleInterface* item : items)
        if (item->text(QAccessible::Name).contains(answer.text.simplified()))
            replyName = item->text(QAccessible::Name);
    ASSERT_FALSE(replyName.isEmpty()) << dumpAccessibleTree(column->list()).toStdString();
    EXPECT_TRUE(replyName.startsWith(answer.author.name() + QStringLiteral(", в ответ: ") + first.author.name() + QStringLiteral(", ")))
        << replyName.toStdString();
    QAccessibleInterface* reply = findAccessible(c1, QAccessible::Button, CommentRowTexts::reply);
    ASSERT_TRUE(reply) << dumpAccessibleTree(column->list()).toStdString();
    EXPECT_TRUE(c1->rect().contains(reply->rect()));
    EXPECT_EQ(reply->parent(), c1);
    // Pressing through the accessibility interface has to do what a click does: start a reply to
    // c1.
    reply->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // isVisibleTo asks whether the strip would show inside the column, so the answer does not
    // depend on the state of the window around it.
    EXPECT_TRUE(column->input()->replyStrip()->isVisibleTo(column));
    EXPECT_EQ(column->input()->replyName()->text(), first.author.name());
    EXPECT_TRUE(findAccessible(c1, QAccessible::ButtonMenu));
    c1->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    // An open popup takes the keyboard and mouse, so it is closed before the next test runs.
    menu->close();
}

TEST_F(CommentsColumnTest, TabReachesThePostTheArrowsStepThroughTheCommentsAndTheMenuKeyOpensTheRowsMenu)
{
    open();
    column->activateWindow();
    // Key focus and focus events need an active window, so the test stops here if it cannot get
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(column.data()));
    CommentList* list = column->list();
    // A widget that already has focus gets no new focus event, so focus is dropped first and then
    // given with Tab as the reason.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    // Focus by Tab lands on the post's card; the comments come after it, so the first Down leads
    // to c1.
    ASSERT_EQ(list->keyRow(), u"post"_qs);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->keyRow(), u"c1"_qs);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->keyRow(), u"c2"_qs);
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->keyRow(), u"c1"_qs);
    // A screen reader hears the comment the keys are on, and it is outlined in the accent.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(tree);
    // Matched by author and text together, the way the spoken name begins, and the search stops at
    // the first hit.
    QAccessibleInterface* c1 = nullptr;
    for (int i = 0; i < tree->childCount() && !c1; ++i)
        if (tree->child(i)->text(QAccessible::Name).startsWith(comment("c1").author.name() + u", "_qs
                                                               + comment("c1").text.simplified()))
            c1 = tree->child(i);
    ASSERT_TRUE(c1) << dumpAccessibleTree(list).toStdString();
    EXPECT_TRUE(c1->state().focused);
    const QRectF row = list->itemRect(list->indexOf(u"c1"_qs));
    const QImage image = list->viewport()->grab().toImage();
    // Samples one pixel inside the left edge at half the row's height, where the outline runs.
    // grab() returns device pixels, so the point is multiplied by the pixel ratio.
    EXPECT_EQ(image.pixelColor(QPoint(int(row.left()) + 1, int(row.center().y())) * image.devicePixelRatio()),
              ViewTheme::current().colors().primary);

    // The menu key, as the window system sends it (a keyboard's menu at the view's middle),
    // opens the menu of the comment the keys are on; its «Ответить» answers that comment.
    const QPoint middle = list->rect().center();
    // The event's position is the middle of the list, as a keyboard menu reports it. The list must
    // go by its key row instead, or the menu would be for whichever row lies there.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, middle, list->mapToGlobal(middle));
    QApplication::sendEvent(list, &menuKey);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* reply = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == title(CommentEntry::reply))
            reply = action;
    ASSERT_TRUE(reply);
    // Triggered before the menu is closed; the reply then has to name c1's author.
    reply->trigger();
    menu->close();
    EXPECT_TRUE(column->input()->replyStrip()->isVisibleTo(column));
    EXPECT_EQ(column->input()->replyName()->text(), comment("c1").author.name());

    // A click ends it: the arrows scroll as before.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    // No row is marked for the keys any more; an empty value means that the arrows belong to
    // scrolling again.
    EXPECT_FALSE(list->keyRow());
}

TEST_F(CommentsColumnTest, ThePostsMenuSavesItsPhotosAndVideosAndCopiesItsText)
{
    const char* media = R"(, "media": [{"url": "/uploads/a.jpg"}])";
    answer(QStringLiteral("/feed"), 200, "[" + postJSON("p1", "a1", media) + "]");
    answer(QStringLiteral("/posts/p1"), 200, postJSON("p1", "a1", media));
    // Makes a new store and loads it with the answers that carry a picture, as the one from SetUp
    // holds the post without media.
    feed = makeStore();
    runTask(feed->load());
    std::vector<QString> saved;
    // Set before open(), which passes the links to the column. `told` hands back the notice, and
    // the test expects to see that text in the column's toast.
    links.saveMedia = [&](Post post, QWidget*, std::function<void(std::optional<QString>)> told) {
        saved.push_back(post.id);
        told(QStringLiteral("Сохранено: 1"));
    };
    open();
    column->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(column.data()));
    CommentList* list = column->list();
    // Drops and retakes the focus on each call, so both menus are opened with the keys on the post
    // and not where the last menu left them.
    const auto postMenu = [&] {
        list->clearFocus();
        list->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(list->keyRow(), u"post"_qs);
        QTest::keyClick(list, Qt::Key_Menu);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    QMenu* menu = postMenu();
    ASSERT_TRUE(menu);
    std::vector<QString> titles;
    for (QAction* action : menu->actions())
        titles.push_back(action->text());
    // The entry for saving comes first because the post has media; the test triggers entries 0 and
    // 1 by position and relies on this order.
    EXPECT_EQ(titles, (std::vector<QString>{FeedCardTexts::saveMedia, FeedCardTexts::copyText,
                                            QStringLiteral("Комментарии"), QStringLiteral("Пожаловаться")}));
    menu->actions().front()->trigger();
    menu->close();
    EXPECT_EQ(saved, std::vector<QString>{u"p1"_qs});
    EXPECT_EQ(column->toast()->message(), std::optional<QString>(QStringLiteral("Сохранено: 1")));

    menu = postMenu();
    ASSERT_TRUE(menu);
    // Emptied first, so the text found afterwards must have come from the menu entry.
    QGuiApplication::clipboard()->clear();
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Текст p1"_qs);
    // Still one from the first menu, so copying the text did not also save the media.
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(CommentsColumnTest, ReplyStripFollowsTheStore)
{
    open();
    column->startReply(comment("c1"));
    EXPECT_TRUE(column->input()->replyStrip()->isVisibleTo(column));
    EXPECT_EQ(column->input()->replyName()->text(), comment("c1").author.name());
    // Cancelled in the thread and not in the input, so the strip has to follow the store's state.
    thread->cancelReply();
    EXPECT_FALSE(column->input()->replyStrip()->isVisibleTo(column));
}

TEST_F(CommentsColumnTest, TheReplyStripsCancelReachedByTabIsOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    open();
    column->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(column.data()));
    column->startReply(comment("c1"));
    // The strip's cancel is looked up by type, as a tool button inside the strip.
    auto* cancel = column->input()->replyStrip()->findChild<QToolButton*>();
    ASSERT_NE(cancel, nullptr);
    // The outline has to be in the accent colour once the focus comes by Tab, which keeps it apart
    // from the raised look under the pointer.
    EXPECT_TRUE(outlinedOnceTabbedTo(cancel, ViewTheme::current().colors().primary));
    // Space presses the focused button, so the cross works without a mouse and ends the reply.
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_FALSE(column->input()->replyStrip()->isVisibleTo(column));
}

// The strip quotes in the caption, bold name over plain text, at the text scale in force,
// also when the scale changes while the strip shows.
TEST(CommentInput, TheReplyStripsCaptionFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Runs when the test leaves by any path, also through a failed ASSERT, so the shared theme
    // does not keep a test's scale.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    CommentInput input;
    input.setQuote(FeedCommentQuote{QStringLiteral("c1"), QStringLiteral("Анна"), QStringLiteral("Привет")});
    // The second round goes back to the old scale, so the labels have to shrink again and not just
    // grow.
    for (const double scale : {1.6, before}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        const QFont caption = theme.styleFont(KitTextStyle::caption);
        for (const QLabel* label : {input.replyName(), input.replyText()}) {
            // Qt reports −1 for the size that was not used to set a font, so both pixel and point
            // sizes are compared; together they match however the caption is set.
            EXPECT_EQ(label->font().pixelSize(), caption.pixelSize());
            EXPECT_EQ(label->font().pointSizeF(), caption.pointSizeF());
        }
    }
    EXPECT_TRUE(input.replyName()->font().bold());
    EXPECT_FALSE(input.replyText()->font().bold());
}

// The strip's cancel cross grows with the text scale as the quote beside it does.
TEST(CommentInput, TheReplyStripsCancelCrossFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    CommentInput input;
    auto* cancel = input.replyStrip()->findChild<QToolButton*>();
    ASSERT_NE(cancel, nullptr);
    const auto crossHeight = [&] {
        // Drawn at a pixel ratio of 1, so the height is the same on a dense screen as on an
        // ordinary one.
        const QImage drawn = cancel->icon().pixmap(cancel->iconSize(), 1.0).toImage();
        return test::inkHeight(drawn, drawn.rect(), theme.colors().text);
    };
    theme.setTextScale(1.0);
    const int plain = crossHeight();
    theme.setTextScale(1.5);
    const int scaled = crossHeight();
    ASSERT_GT(plain, 0);
    // At 1.5 times the scale the cross must grow by a fifth at least; the margin leaves room for
    // rounding to whole pixels in a small symbol.
    EXPECT_GE(double(scaled), 1.2 * plain);
    // The icon's box keeps its 24 × 24, so the growth is in the drawn cross and not in the space
    // around it.
    EXPECT_EQ(cancel->iconSize(), QSize(24, 24));
}

// The cross has no font of its own: it is as tall as the symbol at body text's size.
TEST(CommentInput, TheReplyStripsCancelCrossIsSetAtBodySize)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    CommentInput input;
    auto* cancel = input.replyStrip()->findChild<QToolButton*>();
    ASSERT_NE(cancel, nullptr);
    const QImage drawn = cancel->icon().pixmap(cancel->iconSize(), 1.0).toImage();
    // The reference is the same symbol drawn at body size in the same box and colour, so equal ink
    // heights mean equal symbol sizes.
    const QImage body = KitIcons::drawnIcon(QStringLiteral("xmark"), KitFonts::baseSize(KitTextStyle::body),
                                            QSizeF(cancel->iconSize()), theme.colors().text)
                            .pixmap(cancel->iconSize(), 1.0)
                            .toImage();
    const int height = test::inkHeight(drawn, drawn.rect(), theme.colors().text);
    ASSERT_GT(height, 0);
    EXPECT_EQ(height, test::inkHeight(body, body.rect(), theme.colors().text));
}

// What the strip shows is the quote as written: a name or text that looks like markup is
// read out and drawn as those characters.
TEST(CommentInput, TheReplyStripShowsMarkupInTheQuoteAsText)
{
    CommentInput input;
    const QString name = QStringLiteral("<b>Анна</b>");
    const QString text = QStringLiteral("<i>Привет</i>");
    input.setQuote(FeedCommentQuote{QStringLiteral("c1"), name, text});
    input.resize(400, 200);
    input.show();
    QAccessibleInterface* nameItem = QAccessible::queryAccessibleInterface(input.replyName());
    QAccessibleInterface* textItem = QAccessible::queryAccessibleInterface(input.replyText());
    ASSERT_TRUE(nameItem && textItem);
    // A label that took the string for rich text would be read out without its tags, so the full
    // string shows that it is treated as plain text.
    EXPECT_EQ(nameItem->text(QAccessible::Name), name);
    EXPECT_EQ(textItem->text(QAccessible::Name), text);
}

TEST(GrowingTextEdit, GrowsToFourLinesThenScrollsAndShiftReturnBreaksTheLine)
{
    GrowingTextEdit field;
    int submits = 0;
    field.submit = [&] { ++submits; };
    field.show();
    // Taken while the field is empty, as the height of one line.
    const int one = field.height();
    // Six lines against a limit of four: the field grows, then stops, and the rest is reached by
    // scrolling.
    field.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    EXPECT_EQ(field.shownLines(), 4);
    EXPECT_GT(field.height(), one);
    field.clear();
    QTest::keyClick(&field, Qt::Key_A);
    // Shift with Return puts a line break into the text and must not call `submit`.
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_B);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(submits, 0);
    // Return alone submits and adds nothing. The field does not clear itself either: that is left
    // to whoever handles `submit`.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("a\nb"));
}

TEST(GrowingTextEdit, TheTextSitsSevenFromTheTopAndTenFromTheSide)
{
    GrowingTextEdit field;
    field.resize(300, field.height());
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // In an empty field the caret marks where the text starts. Its rectangle is in the viewport's
    // coordinates, so it is mapped to the field before the insets are measured.
    const QRect caret = field.cursorRect();
    const QPoint topLeft = field.viewport()->mapTo(&field, caret.topLeft());
    EXPECT_NEAR(topLeft.x(), 10, 1);
    EXPECT_NEAR(topLeft.y(), 7, 1);
    // One line high, with the same inset under it.
    EXPECT_NEAR(field.height() - (topLeft.y() + QFontMetricsF(field.font()).lineSpacing()), 7, 1.5);
}

// The comment field's text follows the text scale while the comments are open, and the
// field's height its lines in the new size; back at the old scale it is as it was.
TEST_F(CommentsColumnTest, TheCommentFieldFollowsTheTextScaleWhileOpen)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    open();
    GrowingTextEdit* field = column->input()->field();
    // Two lines stay below the limit of four, so the height can follow the font freely.
    field->setPlainText(QStringLiteral("Первая строка\nвторая"));
    const int height = field->height();
    const auto lineHeight = [&] { return QFontMetricsF(field->font()).lineSpacing(); };
    // Measured before the scale changes. The expected growth is twice the difference in line
    // height, since the frame around the text stays the same.
    const double line = lineHeight();
    for (const double scale : {1.6, before}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        EXPECT_EQ(field->font(), theme.styleFont(KitTextStyle::body));
        EXPECT_EQ(field->shownLines(), 2);
        // Two lines in the field's font and the same frame around them.
        EXPECT_NEAR(field->height() - height, 2 * (lineHeight() - line), 2);
    }
    // Exactly the first height, so changing the scale and going back leaves no remainder.
    EXPECT_EQ(field->height(), height);
}

// The field's hint goes once typing starts, and the send button is a painted circle:
// a screen reader needs both named.
TEST_F(CommentsColumnTest, TheCommentFieldAndItsSendButtonAreNamed)
{
    open();
    // The strip is shown as well, so the check for readable widgets covers its labels and its
    // cancel button too.
    column->input()->setQuote(FeedCommentQuote{QStringLiteral("c1"), QStringLiteral("Анна"), QStringLiteral("Привет")});
    QCoreApplication::processEvents();
    test::expectReadable(column->input());
    EXPECT_EQ(column->input()->field()->accessibleName(), QStringLiteral("Комментарий"));
    column->input()->field()->setPlainText(QStringLiteral("Согласен"));
    // Checked with text in the field, when the hint is gone and the name has to come from
    // somewhere else.
    EXPECT_EQ(column->input()->field()->accessibleName(), QStringLiteral("Комментарий"));
}

// The strip quotes the comment being answered on at most two lines, the second ending in «…»,
// and the whole of a short one; a narrower column cuts it again.
TEST_F(CommentsColumnTest, TheReplyStripQuotesTwoLinesAtMostAndEndsACutOneWithAnEllipsis)
{
    open();
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("слово ");
    CommentInput& input = *column->input();
    // The narrower round follows in the same column, so the quote has to be cut again for the
    // smaller width.
    for (const int width : {360, 300}) {
        column->resize(width, 700);
        input.setQuote(FeedCommentQuote{QStringLiteral("c1"), QStringLiteral("Анна"), longText});
        // The strip shows, takes its width, and the cut lines then take their height.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        // The label's text holds the cut lines with a line break between them, so splitting it
        // gives the lines as they are drawn.
        const QStringList lines = input.replyText()->text().split(u'\n');
        EXPECT_EQ(lines.size(), 2) << width;
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
        // Each cut line must fit the label's width; otherwise the label could wrap it or clip it.
        for (const QString& line : lines)
            EXPECT_LE(input.replyText()->fontMetrics().horizontalAdvance(line), input.replyText()->width());
        EXPECT_GE(input.replyText()->height(), 2 * input.replyText()->fontMetrics().height()) << width;
    }
    // A short quote after a long one: the ellipsis and the second line of the earlier quote must
    // not remain.
    input.setQuote(FeedCommentQuote{QStringLiteral("c1"), QStringLiteral("Анна"), QStringLiteral("Привет")});
    QCoreApplication::processEvents();
    EXPECT_EQ(input.replyText()->text(), QStringLiteral("Привет"));
}

// A live comment draws from its own row down and the post's card with its count, nothing of
// either out of view, and never the send button, whose state it leaves as it was.
TEST_F(CommentsColumnTest, ALiveCommentRepaintsFromItsRowDownAndNothingBelowTheView)
{
    open();
    const auto live = [&](const QString& id) {
        // Adds the comment to the thread as a live event would, then lets the resulting paints run
        // so the recorded regions are complete.
        thread->applyAdded(FeedComment::fromJSON(json(commentJSON(id.toUtf8().constData(), "a4").constData()), Date::now())
                               .value());
        QCoreApplication::processEvents();
    };
    CommentList* list = column->list();
    // Room for one more row without a scroll bar coming, which would move them all.
    column->resize(360, 1000);
    // Set up after the resize; the pending paints are then run and the regions emptied, so what is
    // recorded later comes from the live comment.
    PaintedRegion rows(list->viewport()), send(column->input()->sendButton());
    QCoreApplication::processEvents();
    rows.region = send.region = QRegion();
    live(QStringLiteral("c5"));
    const QRect added = list->itemRect(list->indexOf(QStringLiteral("c5"))).toAlignedRect();
    // Guards the check below: a row outside the viewport would not be painted and would prove
    // nothing.
    ASSERT_TRUE(list->viewport()->rect().intersects(added));
    EXPECT_TRUE(rows.region.contains(added));
    // One pixel is taken off the top and bottom of c1's row, because neighbouring rows may share
    // an edge that is painted with either.
    EXPECT_FALSE(rows.region.intersects(list->itemRect(list->indexOf(QStringLiteral("c1"))).toAlignedRect().adjusted(0, 1, 0, -1)));
    EXPECT_TRUE(send.region.isEmpty());

    // Makes the thread taller than the view, so that its middle can be shown with neither end in
    // sight.
    for (int i = 6; i < 40; ++i)
        live(QStringLiteral("c%1").arg(i));
    // Neither the post's card, whose count changes, nor the thread's end shows.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    rows.region = send.region = QRegion();
    // The post's count changes above the view and the new row is added below it, so nothing on
    // screen needs painting.
    live(QStringLiteral("c40"));
    EXPECT_TRUE(rows.region.isEmpty());
    EXPECT_TRUE(send.region.isEmpty());
    // The row is in the list although nothing was painted, so the empty region does not come from
    // a lost comment.
    EXPECT_EQ(list->rows().back().comment.comment.id, QStringLiteral("c40"));
}

// A live comment at the end of a long thread leaves the scroll bar's handle on its pixels: the
// bar is drawn again only once the handle moves.
TEST_F(CommentsColumnTest, ALiveCommentThatLeavesTheScrollHandleInPlaceDoesNotRedrawTheBar)
{
    open();
    const auto live = [&](int n) {
        const QByteArray id = "c" + QByteArray::number(n);
        thread->applyAdded(FeedComment::fromJSON(json(commentJSON(id.constData(), "a4").constData()), Date::now()).value());
    };
    // Brings the thread to 399 comments, so that one more changes the handle's size by less than
    // can be seen.
    for (int i = 5; i < 400; ++i)
        live(i);
    QScrollBar* bar = column->list()->verticalScrollBar();
    // A repaint of the rows paints whatever else of the window waits to be drawn.
    const auto drawNow = [&] { column->list()->viewport()->repaint(); };
    // The bar stands at its start, so an addition at the end does not move the handle; events and
    // paints are finished before the bar is watched.
    bar->setValue(0);
    QCoreApplication::processEvents();
    drawNow();
    ASSERT_TRUE(bar->isVisible());
    PaintedRegion drawn(bar);
    live(400);
    drawNow();
    EXPECT_TRUE(drawn.region.isEmpty());
    // The counterpart: moving the handle does paint the bar, which shows that the watcher works
    // and that the empty region above means something.
    bar->setValue(bar->maximum());
    drawNow();
    EXPECT_FALSE(drawn.region.isEmpty());
}

// Each publication while sending says so again: the spinner still turns.
TEST(SendCircle, KeepsTurningWhileTheSendingStateIsSaidAgain)
{
    SendCircle circle;
    circle.show();
    circle.setSending(true);
    const QImage first = circle.grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Says the state again before each look. If that restarted the animation, the picture
            // would keep falling back to its first frame and the wait would run out.
            circle.setSending(true);
            return circle.grab().toImage() != first;
        },
        3000));
}

// Escape from the field or the list steps back as the × would, the reply first: a started reply
// is dropped, then the column closes.
TEST_F(CommentsColumnTest, EscapeFromTheFieldOrTheListDropsTheReplyThenClosesTheColumn)
{
    open();
    column->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(column.data()));
    column->input()->field()->setFocus();
    column->startReply(comment("c1"));
    ASSERT_TRUE(column->input()->replyStrip()->isVisibleTo(column));
    // The reply takes the first Escape, so `closes` is still 0 after it; the next one finds no
    // reply and closes.
    QTest::keyClick(column->input()->field(), Qt::Key_Escape);
    EXPECT_FALSE(column->input()->replyStrip()->isVisibleTo(column));
    EXPECT_EQ(closes, 0);
    QTest::keyClick(column->input()->field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    // The close callback merely counts, so the column is still there and the list can be tried in
    // the same test.
    column->list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(column->list(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

// The quote's text and the plain «Ответить» button keep the text colour: neither is tinted nor
// dimmed to the secondary colour, which the row keeps for the age.
TEST(CommentRowLayout, TheQuoteTextAndTheReplyButtonAreDrawnInTheTextColour)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("Согласна");
    FeedCommentQuote quote;
    quote.id = QStringLiteral("c0");
    quote.authorName = QStringLiteral("Борис");
    quote.text = QStringLiteral("ШШШШШШШШШШШШ ШШШШШШШШШШ");
    const CommentRowLayout row({comment, quote}, 360);

    // Starts from the theme's colours and replaces four with plain ones, so that each pixel tells
    // which colour it was drawn in.
    KitColors colors = ViewTheme::current().colors();
    colors.text = QColor(255, 0, 0);
    colors.textSecondary = QColor(0, 255, 0);
    colors.primary = QColor(0, 0, 255);
    colors.background = QColor(255, 255, 255);
    // The row's height can be fractional; the cast cuts it down and the added pixel keeps the last
    // line of pixels inside the image.
    QImage image(QSize(360, int(row.height()) + 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    row.paint(painter, QPointF(0, 0), colors, {}, Date::now());
    painter.end();

    // Below the quote's author name: the lines of its text.
    const QRectF quoteText = row.quoteRect().adjusted(0, row.quoteRect().height() / 2, 0, 0);
    // Both boxes go through the same count: pixels in the text colour must be found, and none in
    // the secondary or the primary colour.
    for (const auto& [name, box] : std::vector<std::pair<const char*, QRectF>>{
             {"quote text", quoteText}, {"reply button", row.replyRect()}}) {
        int text = 0, other = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Letter edges blend with the light ground: in red text red stays high while green
                // and blue rise. The limits therefore count the solid parts of letters and let
                // pale edge pixels go uncounted.
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                    ++text;
                else if ((c.green() > 200 || c.blue() > 200) && c.red() < 120)
                    ++other;
            }
        EXPECT_GT(text, 0) << name;
        EXPECT_EQ(other, 0) << name;
    }
}

// A link in a comment takes the palette's readable tint, not the raw accent colour.
TEST(CommentRowLayout, LinksAreDrawnInThePalettesTint)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("https://example.org/ШШШШШШШШШШ");
    const CommentRowLayout row({comment, std::nullopt}, 360);

    KitColors colors = ViewTheme::current().colors();
    // Text is red and the raw accent green, so the link's tint, taken from the palette, can be
    // told from both.
    colors.text = QColor(255, 0, 0);
    colors.primary = QColor(0, 255, 0);
    const QColor tint = kitColor(colors.palette.systemTint());
    // Were the two colours equal, the counts below could not tell the tint from the accent.
    ASSERT_NE(tint.rgb(), colors.primary.rgb());
    QImage image(QSize(360, int(row.height()) + 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    row.paint(painter, QPointF(0, 0), colors, {}, Date::now());
    painter.end();

    // Allows less than 24 of difference in each channel, which takes in slight blending but keeps
    // distinct colours apart.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    };
    int tinted = 0, accent = 0;
    const QRectF box = row.textRect();
    for (int y = int(box.top()); y < int(box.bottom()); ++y)
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A true result adds one, so these are counts of pixels near each colour.
            tinted += near(c, tint);
            accent += near(c, colors.primary);
        }
    EXPECT_GT(tinted, 0);
    EXPECT_EQ(accent, 0);
}

// The checkbox is a plain button: its symbol keeps the text colour, picked or not, neither
// tinted with the accent nor dimmed to the secondary colour.
TEST(CommentRowLayout, TheSelectionMarkIsDrawnInTheTextColour)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("Согласна");
    KitColors colors = ViewTheme::current().colors();
    colors.text = QColor(255, 0, 0);
    colors.textSecondary = QColor(0, 255, 0);
    colors.primary = QColor(0, 0, 255);
    // Both states are drawn, since the symbol differs between them while the colour rule is the
    // same.
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        CommentRowLayout::Input input{comment, std::nullopt};
        input.selectionMode = true;
        input.selected = selected;
        const CommentRowLayout row(input, 360);
        QImage image(QSize(360, int(row.height()) + 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        row.paint(painter, QPointF(0, 0), colors, {}, Date::now());
        painter.end();
        int text = 0, other = 0;
        // The count is limited to the checkbox, because the row's age may well be in the secondary
        // colour elsewhere.
        const QRectF box = row.checkRect();
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                    ++text;
                else if ((c.green() > 200 || c.blue() > 200) && c.red() < 120)
                    ++other;
            }
        EXPECT_GT(text, 0);
        EXPECT_EQ(other, 0);
    }
}

// The checkbox stands outside the row's padded content: 10 from the row's top, where the
// avatar starts 8 from it.
TEST(CommentRowLayout, TheSelectionCheckboxSitsTenFromTheRowsTop)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("Согласна");
    CommentRowLayout::Input input{comment, std::nullopt};
    // Without the selection mode the row has no checkbox to measure.
    input.selectionMode = true;
    const CommentRowLayout row(input, 360);
    EXPECT_EQ(row.checkRect().top(), 10);
    EXPECT_EQ(row.checkRect().left(), 0);
}

// The checkbox and the reactions label carry no font of their own: both are body text,
// the check as large as its letters, and both grow with the text scale.
TEST(CommentRowLayout, TheCheckboxAndTheReactionsLabelAreBodyTextAtTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("Согласна");
    // Gives the reactions label a number to show, so its width depends on real text.
    comment.reactionsCount = 12;
    CommentRowLayout::Input input{comment, std::nullopt};
    input.selectionMode = true;
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        const QFont body = theme.styleFont(KitTextStyle::body);
        // Built anew for each scale, after the theme has changed, so its measures belong to that
        // scale.
        const CommentRowLayout row(input, 360);
        EXPECT_NEAR(row.checkRect().width(), KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale), 0.01);
        EXPECT_EQ(row.checkRect().height(), row.checkRect().width());
        // The label's width is its text in the body font plus 14 for the space around it.
        EXPECT_NEAR(row.reactionsRect().width(),
                    QFontMetricsF(body).horizontalAdvance(reactionChipText(comment)) + 14, 0.01);
    }
}

// The author's name is never cut: a name wider than the column wraps, and what follows
// it moves down by the lines it takes.
TEST(CommentRowLayout, ALongAuthorNameWrapsWhole)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.text = QStringLiteral("Согласна");
    // Copied before the names are set, so the two comments differ in the author's name alone and
    // so does the geometry.
    FeedComment longer = comment;
    comment.author.firstName = QStringLiteral("Анна");
    longer.author.firstName = QStringLiteral("Анна-Мария Александра Константиновна");
    longer.author.lastName = QStringLiteral("Преображенская-Воскресенская");
    // At 200 wide the short name takes one line, whose height serves as the unit for the long name
    // below.
    const CommentRowLayout shortRow({comment, std::nullopt}, 200);
    const CommentRowLayout longRow({longer, std::nullopt}, 200);
    const double line = shortRow.nameRect().height();
    EXPECT_GE(longRow.nameRect().height(), 2 * line);
    // The text moves down by exactly the extra lines of the name, so nothing overlaps and no gap
    // opens.
    EXPECT_DOUBLE_EQ(longRow.textRect().top() - shortRow.textRect().top(),
                     longRow.nameRect().height() - line);
    EXPECT_GT(longRow.height(), shortRow.height());
}

// The quoted author's name is not cut either: a long one wraps and the quote grows by its lines.
TEST(CommentRowLayout, AQuotedAuthorsLongNameWrapsWhole)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.author.id = QStringLiteral("u1");
    comment.author.firstName = QStringLiteral("Анна");
    comment.text = QStringLiteral("Согласна");
    FeedCommentQuote quote;
    quote.id = QStringLiteral("c0");
    quote.authorName = QStringLiteral("Борис");
    quote.text = QStringLiteral("Привет");
    // Same id and text as the short quote; the author's name is the one thing that can make it
    // taller.
    FeedCommentQuote longer = quote;
    longer.authorName = QStringLiteral("Анна-Мария Александра Константиновна Преображенская-Воскресенская");
    const CommentRowLayout shortRow({comment, quote}, 200);
    const CommentRowLayout longRow({comment, longer}, 200);
    // The caption font in bold, as the quoted name is set. Its height is one line, the least by
    // which a wrapped name must raise the quote.
    const QFont bold = [] {
        QFont f = KitFonts::font(KitFonts::baseSize(KitTextStyle::caption), QFont::Normal);
        f.setBold(true);
        return f;
    }();
    EXPECT_GE(longRow.quoteRect().height() - shortRow.quoteRect().height(), QFontMetricsF(bold).height());
    // The comment's own text starts below the quote, so it moves by precisely as much as the quote
    // grew.
    EXPECT_DOUBLE_EQ(longRow.textRect().top() - shortRow.textRect().top(),
                     longRow.quoteRect().height() - shortRow.quoteRect().height());
}
