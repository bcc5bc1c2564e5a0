// The comments panel of a status: its states, sending with the draft kept or cleared,
// the row menu, copying, confirmed deletion, reporting and the safety centre's hiding.

#include "StatusViewFixture.h"

#include "FeedParts/CommentInput.h"
#include "SafetyStores/SafetyTexts.h"
#include "Statuses/StatusTexts.h"
#include "StatusesPane/StatusCommentsPanel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/InkHeight.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::Sent;

// Each test scripts the server's answers, builds the panel over a status's comment model and then
// checks the rows, draft, toast or requests that result. SetUp leaves two comments and a model
// ready, but the panel is made only when the test calls makePanel, so a test can first change the
// answer, the text scale or the model. Tests that need rows then wait until the model stops
// loading. The panel is declared after the model and so is destroyed before it.
class StatusCommentsPanelTest : public test::StatusViewTest {
protected:
    // The order matters to the tests: index 0 is c1, written by someone else, and index 1 is c2,
    // the signed-in user's own comment.
    void SetUp() override
    {
        StatusViewTest::SetUp();
        answer(path, 200,
               "[" + commentJSON("c1", "sergey", "Первый") + "," + commentJSON("c2", user.toUtf8().constData(), "Мой")
                   + "]");
        comments = commentsOf(QStringLiteral("s1"));
    }
    // The ASSERT ends only this helper, not the test that called it, because it returns from
    // makePanel alone.
    void makePanel()
    {
        panel = std::make_unique<StatusCommentsPanel>(*comments, users.user()->id, safety, [this] { ++closes; });
        // Read before the window is shown: waiting for exposure runs the event loop, in which the
        // load could finish and change the page.
        shownFirst = panel->content()->currentIndex();
        panel->resize(320, 500);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // Ids in row order, so comparing against a list checks the order as well as which comments are
    // shown.
    std::vector<QString> shownIds() const
    {
        std::vector<QString> ids;
        for (const auto& row : panel->list()->rows())
            ids.push_back(row.comment.id);
        return ids;
    }

    const QString path = QStringLiteral("/statuses/s1/comments");
    std::unique_ptr<StatusThreadModel> comments;
    std::unique_ptr<StatusCommentsPanel> panel;
    int closes = 0;
    // -1 is no page's index, so a test that reads this without calling makePanel cannot mistake it
    // for the spinner's page 0.
    int shownFirst = -1;
};

// The pages of content() are 0 for the spinner, 1 for the empty text and 2 for the list.
TEST_F(StatusCommentsPanelTest, TheSpinnerShowsUntilTheLoadThenTheRowsOrTheEmptyText)
{
    makePanel();
    EXPECT_EQ(shownFirst, 0);
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    EXPECT_EQ(panel->content()->currentIndex(), 2);
    EXPECT_EQ(shownIds(), (std::vector<QString>{"c1", "c2"}));
    // The user's own comment has its delete button, the other's none.
    EXPECT_TRUE(panel->list()->deleteRect(0).isEmpty());
    EXPECT_FALSE(panel->list()->deleteRect(1).isEmpty());

    // Everything hidden by the safety centre reads as no comments at all.
    hiddenIds = {QStringLiteral("c1")};
    // The two comments go by different routes: c1 by its own id, c2 through its author. Dropping
    // either line would leave one row and keep page 2.
    blocked = {user};
    // Called after both sets are filled, so the panel goes by the final state.
    hiddenChanged();
    EXPECT_TRUE(shownIds().empty());
    EXPECT_EQ(panel->content()->currentIndex(), 1);
    EXPECT_EQ(panel->emptyLabel()->text(), StatusTexts::noComments);
    EXPECT_EQ(panel->visibleComments().size(), 0u);
}

// The panel's symbols stay at 13 points whatever the text scale: the trash's ink is as high at
// 1.5 as at 1.0 within the button's 26 points, and so is the send button's paper plane, while
// the discussions' send button (no such rule) grows with the text.
TEST_F(StatusCommentsPanelTest, ThePanelsSymbolsKeepTheirSizeAtEveryTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The scale is fixed before the panel exists, so the base measurements do not depend on what
    // was in force before.
    theme.setTextScale(1.0);
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    StatusCommentList* list = panel->list();
    // Draws the list into an image and measures the trash's ink inside its button. Pending events
    // run first so that a changed scale has taken effect. The empty render flags leave out the
    // widget's own background, which is why the image is filled with the theme's background
    // beforehand.
    const auto trashHeight = [&] {
        QApplication::processEvents();
        // Row 1 is the user's own comment; row 0 has an empty delete rectangle and nothing to
        // measure.
        const QRect button = list->deleteRect(1);
        const QColor ink = theme.colors().textSecondary;
        QImage drawn(list->viewport()->size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().background);
        list->viewport()->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        return test::inkHeight(drawn, button, ink);
    };
    const int base = trashHeight();
    const double plane = panel->sendButton()->symbolSide();
    // The control for this test: it lives through the same change of scale, so its growth shows
    // that the new scale really took effect while the panel's symbols stayed put.
    SendCircle discussion;
    const double discussionPlane = discussion.symbolSide();
    theme.setTextScale(1.5);
    const int large = trashHeight();
    const int button = list->deleteRect(1).width();
    const double largePlane = panel->sendButton()->symbolSide();
    const double largeDiscussionPlane = discussion.symbolSide();
    // Everything is measured before the scale is put back and checked after it, so the early
    // return of a failed ASSERT_GT cannot leave 1.5 in force for later tests.
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    // One pixel of tolerance allows for rounding in drawing; a symbol that followed the scale
    // would be half as high again.
    EXPECT_NEAR(large, base, 1) << base << " -> " << large;
    EXPECT_EQ(button, 26);
    EXPECT_DOUBLE_EQ(largePlane, plane);
    EXPECT_DOUBLE_EQ(plane, KitIcons::boxFor(13));
    EXPECT_DOUBLE_EQ(largeDiscussionPlane, 1.5 * discussionPlane);
}

// The header's title and the empty text take a text size changed while the panel is open.
TEST_F(StatusCommentsPanelTest, TheTitleAndTheEmptyTextFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    makePanel();
    QLabel* title = nullptr;
    // The title is recognised by its text among all the panel's labels; if several matched, the
    // last would be taken.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == StatusTexts::comments)
            title = label;
    ASSERT_TRUE(title);
    theme.setTextScale(1.5);
    const QFont headline = theme.styleFont(KitTextStyle::headline), body = theme.styleFont(KitTextStyle::body);
    // Copies, not references: restoring the scale below would otherwise change the fonts before
    // they are compared.
    const QFont titleFont = title->font(), emptyFont = panel->emptyLabel()->font();
    theme.setTextScale(before);
    EXPECT_DOUBLE_EQ(titleFont.pointSizeF(), headline.pointSizeF());
    EXPECT_EQ(titleFont.weight(), headline.weight());
    EXPECT_DOUBLE_EQ(emptyFont.pointSizeF(), body.pointSizeF());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), theme.colors().text);
}

// The empty text stays in the secondary colour of the theme in force.
TEST_F(StatusCommentsPanelTest, TheEmptyTextTakesTheNewThemesSecondaryColour)
{
    makePanel();
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.textSecondary = QColor(0x3c, 0x5a, 0x78);
    theme.setColors(other);
    // Checked with no wait in between, so the label must take the colour before setColors returns.
    EXPECT_EQ(panel->emptyLabel()->palette().color(QPalette::WindowText), other.textSecondary);
    theme.setColors(before);
    EXPECT_EQ(panel->emptyLabel()->palette().color(QPalette::WindowText), before.textSecondary);
}

// The comment field and the reply's cancel cross are in the colours of the theme in force.
TEST(CommentInput, TheFieldAndTheReplysCrossTakeTheNewThemesColours)
{
    CommentInput input;
    KitToolButton* cross = nullptr;
    for (auto* button : input.findChildren<KitToolButton*>())
        if (button->accessibleName() == u"Отмена")
            cross = button;
    ASSERT_NE(cross, nullptr);
    // QIcon has no comparison by content, so both icons are rendered at 16 by 16 with a pixel
    // ratio of 1 and compared as images.
    auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.text = QColor(0x2d, 0x4b, 0x69);
    other.background = QColor(0x69, 0x4b, 0x2d);
    theme.setColors(other);
    EXPECT_EQ(drawn(cross->icon()),
              drawn(KitIcons::drawnIcon(QStringLiteral("xmark"), KitFonts::baseSize(KitTextStyle::body), QSizeF(16, 16),
                                        other.text)));
    // The style sheet must name colours with their alpha first: the opaque text colour here is
    // looked for as "#ff2d4b69".
    for (const QColor& colour : {other.background, other.text})
        EXPECT_TRUE(input.field()->styleSheet().contains(colour.name(QColor::HexArgb))) << colour.name().toStdString();
    theme.setColors(before);
    EXPECT_TRUE(input.field()->styleSheet().contains(before.background.name(QColor::HexArgb)));
}

TEST_F(StatusCommentsPanelTest, ReturnSendsTheDraftAsTypedAndClearsItOnlyWhenUnchanged)
{
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    // The same path serves the list and the sending, so this single comment may replace the list's
    // answer only after the load has finished.
    answer(path, 200, commentJSON("c3", user.toUtf8().constData(), "Привет"));
    panel->setDraft(QStringLiteral("  Привет  "));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    // Both conditions are needed: the count alone can be reached while the answer is still on its
    // way, and isSending alone is also false before anything was sent.
    ASSERT_TRUE(test::settled([&] { return sentTo(path, HTTPMethod::Post) == 1 && !comments->isSending(); }));
    EXPECT_EQ(panel->draft(), "");
    ASSERT_EQ(shownIds().size(), 3u);
    EXPECT_EQ(shownIds().back(), "c3");

    // A draft typed while the send runs stays.
    answer(path, 200, commentJSON("c4", user.toUtf8().constData(), "Ещё"));
    panel->setDraft(QStringLiteral("Ещё"));
    // Changes the draft between the request and its answer. When the answer comes, the field holds
    // "Новое" and not the "Ещё" that was sent, so it must not be cleared.
    beforeAnswer = [&] { panel->setDraft(QStringLiteral("Новое")); };
    panel->send();
    ASSERT_TRUE(test::settled([&] { return sentTo(path, HTTPMethod::Post) == 2 && !comments->isSending(); }));
    EXPECT_EQ(panel->draft(), "Новое");
}

// A new last comment is brought to the list's bottom edge: its row, not the padding after it.
TEST_F(StatusCommentsPanelTest, ANewLastCommentLiesAtTheListsBottomEdge)
{
    QByteArray many = "[";
    // Ids run from c10 to c39. Thirty rows are more than the panel's 500 pixels can show, so the
    // list has something to scroll.
    for (int i = 0; i < 30; ++i)
        many += (i ? "," : "") + commentJSON(QByteArray("c" + QByteArray::number(i + 10)).constData(), "sergey", "Строка");
    answer(path, 200, many + "]");
    comments = commentsOf(QStringLiteral("s1"));
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    StatusCommentList* list = panel->list();
    // The list starts at the top, so any later movement comes from the new comment.
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    answer(path, 200, commentJSON("c99", user.toUtf8().constData(), "Новый"));
    panel->setDraft(QStringLiteral("Новый"));
    panel->send();
    ASSERT_TRUE(test::settled([&] { return shownIds().size() == 31u; }));
    // Gives the scrolling time to come to rest before positions are read.
    QTest::qWait(300);
    const int last = list->count() - 1;
    // The maximum would also bring the padding into view and lift the last row off the edge, so
    // the value has to stop short of it.
    EXPECT_LT(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_NEAR(list->itemRect(last).bottom(), list->viewport()->height(), 1.0);
}

TEST_F(StatusCommentsPanelTest, AFailedSendKeepsTheDraftAndShowsTheStoresText)
{
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    // The server's own message differs from the expected toast, which shows that the panel does
    // not pass it on.
    answer(path, 500, R"({"message": "нет"})");
    panel->setDraft(QStringLiteral("Текст"));
    panel->send();
    ASSERT_TRUE(test::settled([&] { return panel->toast()->message().has_value(); }));
    EXPECT_EQ(*panel->toast()->message(), StatusTexts::commentSendFailed);
    EXPECT_EQ(panel->draft(), "Текст");
}

TEST_F(StatusCommentsPanelTest, ABlankDraftSendsNothing)
{
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    panel->setDraft(QStringLiteral(" \n "));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    // The condition is never true, so this only runs the event loop up to its limit of 20, giving
    // a request sent by mistake the chance to be counted.
    test::settled([] { return false; }, 20);
    EXPECT_EQ(sentTo(path, HTTPMethod::Post), 0);
    EXPECT_EQ(panel->draft(), " \n ");
}

TEST(StatusCommentEntriesTest, CopyAlwaysReportForOthersDeleteWhenAllowed)
{
    using E = StatusCommentEntry;
    // The vectors are compared whole, so the order of the menu's entries is fixed too: copy first,
    // delete last.
    const struct {
        bool mine, canDelete;
        std::vector<E> entries;
    } cases[] = {
        {false, false, {E::copy, E::report}},
        {false, true, {E::copy, E::report, E::delete_}},
        {true, true, {E::copy, E::delete_}},
        {true, false, {E::copy}},
    };
    for (const auto& c : cases) {
        // The trace reads as two digits, mine and then canDelete: "01" is another's comment that
        // may be deleted.
        SCOPED_TRACE(std::to_string(c.mine) + std::to_string(c.canDelete));
        EXPECT_EQ(statusCommentEntries(c.mine, c.canDelete), c.entries);
    }
}

TEST_F(StatusCommentsPanelTest, CopyPutsTheTextOnTheClipboardUnchanged)
{
    makePanel();
    StatusComment comment;
    // The outer spaces and the line break would be lost if the text were trimmed or simplified on
    // its way to the clipboard.
    comment.text = QStringLiteral("  две\nстроки  ");
    panel->copy(comment);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), comment.text);
}

TEST_F(StatusCommentsPanelTest, DeletingAsksFirstAndKeepsTheCommentWhenTheServerRefuses)
{
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    // A copy, taken from index 1, so that it can be used for both rounds whatever happens to the
    // model's items.
    const StatusComment mine = comments->items()[1];
    const QString deletePath = "/statuses/comments/" + mine.id;
    answer(deletePath, 404, R"({"message": "нет"})");
    panel->askDelete(mine);
    // askDelete returns with the box still open, so the test can inspect it and see that no
    // request has gone out yet.
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Удалить комментарий?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Его больше никто не увидит."));
    EXPECT_EQ(sentTo(deletePath, HTTPMethod::Delete), 0);
    buttonOf(box, StatusCommentsTexts::confirmDelete)->click();
    ASSERT_TRUE(test::settled([&] { return panel->toast()->message().has_value(); }));
    EXPECT_EQ(*panel->toast()->message(), StatusTexts::alreadyGone);
    // The 404 brings a toast, but both rows stay.
    EXPECT_EQ(shownIds().size(), 2u);

    // "Отмена" sends nothing.
    panel->askDelete(mine);
    box = openBox();
    ASSERT_NE(box, nullptr);
    buttonOf(box, StatusTexts::cancel)->click();
    test::settled([] { return false; }, 20);
    // The 1 is the request from the first round; a cancel that still deleted would make it 2.
    EXPECT_EQ(sentTo(deletePath, HTTPMethod::Delete), 1);
}

TEST_F(StatusCommentsPanelTest, AReportSentHidesTheCommentAndSaysSo)
{
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    const StatusComment other = comments->items()[0];
    panel->report(other);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, ReportTargetType::comment);
    EXPECT_EQ(reports[0].id, "c1");
    EXPECT_EQ(reports[0].authorId, "sergey");
    // A sheet closed without sending says nothing.
    reportClosed(false);
    EXPECT_FALSE(panel->toast()->message());
    panel->report(other);
    // hiddenChanged is not called this time: c1 has to be gone once reportClosed(true) has
    // returned.
    hiddenIds = {QStringLiteral("c1")};
    reportClosed(true);
    EXPECT_EQ(panel->toast()->message(), SafetyTexts::sent);
    EXPECT_EQ(shownIds(), (std::vector<QString>{"c2"}));
}

TEST_F(StatusCommentsPanelTest, OnlyWebMailAndPhoneLinksAreOpened)
{
    makePanel();
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true}, {"mailto:a@b.ru", true},
        {"tel:+79990000000", true},      {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"vamo://chat/1", false},        {"smb://host/share", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each link, so the count is 0 or 1 for that link alone and does not add up
        // over the table.
        opened.clear();
        panel->openLink(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
}

// A comment's text is selected with the pointer and copied with Ctrl+C; a click stays a click.
TEST_F(StatusCommentsPanelTest, TheTextIsSelectedWithThePointerAndAClickStillOpensALink)
{
    // Replaces the answer from SetUp before the panel is made. The second comment is nothing but a
    // link, so a point near its start lies on the link.
    answer(path, 200,
           "[" + commentJSON("c1", "sergey", "Первый второй") + "," + commentJSON("c2", "sergey", "https://example.org/x")
               + "]");
    makePanel();
    ASSERT_TRUE(test::settled([&] { return !comments->isLoading(); }));
    StatusCommentList* list = panel->list();
    ASSERT_EQ(list->rows().size(), 2u);
    QWidget* viewport = list->viewport();
    // Sends one left-button event straight to the viewport at a point in its coordinates. The held
    // buttons are passed separately because a release must report none held.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const QPointF first = list->textOrigin(0) + QPointF(4, 6);

    // Press, release, double click, release is the order in which Qt delivers a double click. It
    // selects the word under the pointer without the space after it.
    send(QEvent::MouseButtonPress, first, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, first, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, first, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, first, Qt::NoButton);
    EXPECT_EQ(list->selectedText(), QStringLiteral("Первый"));
    // Emptied first, so that text left by an earlier copy cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Первый"));

    // A drag from the start to the far end of the line takes the whole line.
    send(QEvent::MouseButtonPress, list->textOrigin(0) + QPointF(0, 6), Qt::LeftButton);
    // 250 pixels is beyond the end of this short text, so the selection has to stop at its last
    // character.
    send(QEvent::MouseMove, list->textOrigin(0) + QPointF(250, 6), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, list->textOrigin(0) + QPointF(250, 6), Qt::NoButton);
    EXPECT_EQ(list->selectedText(), QStringLiteral("Первый второй"));

    // A press and release on a link, without a drag, opens it and selects nothing.
    opened.clear();
    const QPointF link = list->textOrigin(1) + QPointF(6, 6);
    send(QEvent::MouseButtonPress, link, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, link, Qt::NoButton);
    // The drag above left a selection in the first row, so this also shows that a plain click
    // clears it.
    EXPECT_TRUE(list->selectedText().isEmpty());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(StatusCommentsPanelTest, TheCloseButtonRunsTheHostsClose)
{
    makePanel();
    panel->closeButton()->click();
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace qelt
