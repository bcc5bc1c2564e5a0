// A channel post's text goes through the post text block: its source shows as a row, and
// clicking the row asks for its address.

#include "Channels/ChannelPostsView.h"
#include "FeedParts/MacPostText.h"
#include "Harness/AccessibleTree.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;

// Follows a click from the viewport to linkActivated. The second callback resolves nothing here,
// so the row's address has to come from the post's text itself.
TEST(ChannelPostsView, APostsSourceIsARowThatOpensItsAddress)
{
    ChannelPostsView view([](const QUrl&) { return QImage(); },
                          [](const QString&) -> std::optional<QUrl> { return std::nullopt; });
    view.resize(600, 400);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Источник: https://example.org/story");
    view.setPosts({post}, false, false);
    view.show();
    // The card's rectangle is read only once the window is exposed, when the view has its real
    // size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Empty when the view has no card for that id, so it is checked before it is dereferenced.
    const std::optional<QRect> card = view.cardRect(QStringLiteral("p1"));
    ASSERT_TRUE(card);
    // The block starts inside the card's padding and holds the row alone.
    EXPECT_GE(card->height(), 2 * ChannelPostsView::kCardPadding + int(MacPostText::rowMinHeight));
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
    // The card's rectangle is in content coordinates, while a click needs viewport ones, so the
    // scroll offset is taken off: scrolled down by 50, the same row lies 50 higher. The 30 and 20
    // past the padding land inside the row rather than on its edge.
    const QPoint inRow = card->topLeft() + QPoint(ChannelPostsView::kCardPadding + 30, ChannelPostsView::kCardPadding + 20)
        - QPoint(0, view.verticalScrollBar()->value());
    // A scroll area gets its mouse events through its viewport, so the click goes there and not to
    // the view.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, inRow);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/story")));
}

// The cards on screen as a screen reader meets them: each named by its text and time, with
// its reactions, comments, source and videos inside it, each pressed as its click, and the
// older posts' button above them.
TEST(ChannelPostsView, AScreenReaderReadsEachPostWithItsButtons)
{
    ChannelPostsView view([](const QUrl&) { return QImage(); },
                          [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    // Taller than in the test above, as two cards and the button for older posts have to fit.
    view.resize(600, 900);
    Post first;
    first.id = QStringLiteral("p1");
    first.text = QStringLiteral("Пироги готовы\nИсточник: https://example.org/story");
    first.commentsCount = 4;
    Post second;
    second.id = QStringLiteral("p2");
    second.text = QStringLiteral("Видео с праздника");
    second.media = JSONValue::fromData(R"([{"url": "https://example.org/v.mp4", "kind": "video"}])");
    // The first flag is true here, and the button for older posts is expected below; the test
    // above passes false.
    view.setPosts({first, second}, true, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Back to the top, so that the older posts' button and the first card are in view before the
    // tree is read.
    view.verticalScrollBar()->setValue(0);
    test::expectReadable(&view);
    // Qt's accessibility cache owns these interfaces, so the test keeps plain pointers and deletes
    // none.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(list->text(QAccessible::Name), QStringLiteral("Публикации канала"));
    QAccessibleInterface* older = test::findAccessible(&view, QAccessible::Button, QStringLiteral("Загрузить предыдущие"));
    ASSERT_TRUE(older) << test::dumpAccessibleTree(&view).toStdString();
    QSignalSpy olderAsked(&view, &ChannelPostsView::loadOlderRequested);
    older->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(olderAsked.count(), 1);

    std::vector<QAccessibleInterface*> posts;
    // The list's children also include the button for older posts, so posts are picked by their
    // role and not by position.
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            posts.push_back(list->child(i));
    ASSERT_EQ(posts.size(), 2u) << test::dumpAccessibleTree(&view).toStdString();
    // The name goes from the post's first line straight to the comma before the time: the source
    // line is not read as part of it, being a link of its own.
    EXPECT_TRUE(posts[0]->text(QAccessible::Name).startsWith(QStringLiteral("Пироги готовы, ")));
    // Looks through a post's direct children only and matches the start of the name, so text after
    // the prefix doesn't matter. Gives nullptr when nothing matches.
    const auto part = [](QAccessibleInterface* post, const QString& prefix) -> QAccessibleInterface* {
        for (int i = 0; i < post->childCount(); ++i)
            if (post->child(i)->text(QAccessible::Name).startsWith(prefix))
                return post->child(i);
        return nullptr;
    };
    QAccessibleInterface* comments = part(posts[0], QStringLiteral("Комментарии: 4"));
    ASSERT_TRUE(comments);
    // The button's area has to lie within its post's, as a screen reader uses these rectangles to
    // place its focus.
    EXPECT_TRUE(posts[0]->rect().contains(comments->rect()));
    QSignalSpy commentsAsked(&view, &ChannelPostsView::commentsRequested);
    comments->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(commentsAsked.count(), 1);
    EXPECT_EQ(commentsAsked.at(0).at(0).toString(), QStringLiteral("p1"));
    QSignalSpy reactionAsked(&view, &ChannelPostsView::reactionMenuRequested);
    part(posts[0], QStringLiteral("Реакции"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reactionAsked.count(), 1);
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
    // Found by role alone, within the first post, so the link's wording is left open.
    QAccessibleInterface* source = test::findAccessible(posts[0], QAccessible::Link);
    ASSERT_TRUE(source);
    source->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/story")));

    QSignalSpy played(&view, &ChannelPostsView::videoRequested);
    QAccessibleInterface* video = part(posts[1], QStringLiteral("Видео"));
    ASSERT_TRUE(video) << test::dumpAccessibleTree(&view).toStdString();
    video->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/v.mp4")));
    QSignalSpy menu(&view, &ChannelPostsView::contextMenuRequested);
    // The menu is asked for on the post itself, not on one of its parts, and the signal carries
    // that post's id.
    posts[1]->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toString(), QStringLiteral("p2"));
}
