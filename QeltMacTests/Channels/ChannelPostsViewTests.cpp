// A channel post's text goes through the post text block: its source shows as a row, and
// clicking the row asks for its address.

#include "Channels/ChannelPostsView.h"
#include "FeedParts/MacPostText.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::optional<QRect> card = view.cardRect(QStringLiteral("p1"));
    ASSERT_TRUE(card);
    // The block starts inside the card's padding and holds the row alone.
    EXPECT_GE(card->height(), 2 * ChannelPostsView::kCardPadding + int(MacPostText::rowMinHeight));
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
    const QPoint inRow = card->topLeft() + QPoint(ChannelPostsView::kCardPadding + 30, ChannelPostsView::kCardPadding + 20)
        - QPoint(0, view.verticalScrollBar()->value());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, inRow);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/story")));
}
