// A channel post's text goes through the post text block: its source shows as a row, and
// clicking the row asks for its address.

#include "Channels/ChannelPostsView.h"
#include "FeedParts/MacPostText.h"
#include "FeedParts/MacPublicImage.h"
#include "Runtime/PublicImageLoader.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TextContrast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QCoro/QCoroTimer>

#include "ViewKit/KitIcons.h"
#include <gtest/gtest.h>

#include <climits>

using namespace qelt;

TEST(ChannelPostsView, APostsSourceIsARowThatOpensItsAddress)
{
    ChannelPostsView view(nullptr, [](const QString&) -> std::optional<QUrl> { return std::nullopt; });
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

// The cards on screen as a screen reader meets them: each named by its text and time, with
// its reactions, comments, source and videos inside it, each pressed as its click, and the
// older posts' button above them.
TEST(ChannelPostsView, AScreenReaderReadsEachPostWithItsButtons)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 900);
    Post first;
    first.id = QStringLiteral("p1");
    first.text = QStringLiteral("Пироги готовы\nИсточник: https://example.org/story");
    first.commentsCount = 4;
    Post second;
    second.id = QStringLiteral("p2");
    second.text = QStringLiteral("Видео с праздника");
    second.media = JSONValue::fromData(R"([{"url": "https://example.org/v.mp4", "kind": "video"}])");
    view.setPosts({first, second}, true, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.verticalScrollBar()->setValue(0);
    test::expectReadable(&view);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(list->text(QAccessible::Name), QStringLiteral("Публикации канала"));
    QAccessibleInterface* older = test::findAccessible(&view, QAccessible::Button, QStringLiteral("Загрузить предыдущие"));
    ASSERT_TRUE(older) << test::dumpAccessibleTree(&view).toStdString();
    QSignalSpy olderAsked(&view, &ChannelPostsView::loadOlderRequested);
    older->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(olderAsked.count(), 1);

    std::vector<QAccessibleInterface*> posts;
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            posts.push_back(list->child(i));
    ASSERT_EQ(posts.size(), 2u) << test::dumpAccessibleTree(&view).toStdString();
    EXPECT_TRUE(posts[0]->text(QAccessible::Name).startsWith(QStringLiteral("Пироги готовы, ")));
    const auto part = [](QAccessibleInterface* post, const QString& prefix) -> QAccessibleInterface* {
        for (int i = 0; i < post->childCount(); ++i)
            if (post->child(i)->text(QAccessible::Name).startsWith(prefix))
                return post->child(i);
        return nullptr;
    };
    QAccessibleInterface* comments = part(posts[0], QStringLiteral("Комментарии: 4"));
    ASSERT_TRUE(comments);
    EXPECT_TRUE(posts[0]->rect().contains(comments->rect()));
    QSignalSpy commentsAsked(&view, &ChannelPostsView::commentsRequested);
    comments->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(commentsAsked.count(), 1);
    EXPECT_EQ(commentsAsked.at(0).at(0).toString(), QStringLiteral("p1"));
    QSignalSpy reactionAsked(&view, &ChannelPostsView::reactionMenuRequested);
    part(posts[0], QStringLiteral("Реакции"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reactionAsked.count(), 1);
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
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
    posts[1]->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toString(), QStringLiteral("p2"));
}

// A keyboard user reaches the posts by Tab, starting on the newest on screen, steps with the
// arrows, opens the comments with Return and the post's menu with the menu key, also as the
// window system sends it (a keyboard's menu at the view's middle, where another post is).
TEST(ChannelPostsView, TabReachesTheNewestPostTheArrowsStepAndTheMenuKeyOpensTheMenuOfThePostTheyAreOn)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 500);
    std::vector<Post> posts;
    for (int i = 0; i < 12; ++i) {
        Post post;
        post.id = QStringLiteral("p%1").arg(i);
        post.text = QStringLiteral("Публикация %1").arg(i);
        posts.push_back(post);
    }
    view.setPosts(posts, true, false);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.scrollToLatest();
    EXPECT_EQ(view.focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    view.clearFocus();
    view.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view.keyPost(), std::optional<QString>(QStringLiteral("p11")));
    QTest::keyClick(&view, Qt::Key_Up);
    ASSERT_EQ(view.keyPost(), std::optional<QString>(QStringLiteral("p10")));
    // Outlined in the accent; a screen reader hears it focused.
    const QRect card = view.cardRect(QStringLiteral("p10")).value().translated(0, -view.verticalScrollBar()->value());
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(QPoint(card.left() + 1, card.center().y()) * image.devicePixelRatio()),
              ViewTheme::current().colors().primary);
    QAccessibleInterface* item = nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name).startsWith(QStringLiteral("Публикация 10, ")))
            item = list->child(i);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->state().focused);

    QSignalSpy comments(&view, &ChannelPostsView::commentsRequested);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(comments.count(), 1);
    EXPECT_EQ(comments.at(0).at(0).toString(), QStringLiteral("p10"));

    QSignalSpy keyboardMenu(&view, &ChannelPostsView::keyboardMenuRequested);
    QSignalSpy pointerMenu(&view, &ChannelPostsView::contextMenuRequested);
    const QPoint middle = view.rect().center();
    ASSERT_NE(view.postAt(view.viewport()->mapFrom(&view, middle)), std::optional<QString>(QStringLiteral("p10")));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, middle, view.mapToGlobal(middle));
    QApplication::sendEvent(&view, &menuKey);
    ASSERT_EQ(keyboardMenu.count(), 1);
    EXPECT_EQ(keyboardMenu.at(0).at(0).toString(), QStringLiteral("p10"));
    EXPECT_EQ(pointerMenu.count(), 0);

    // Up past the first post asks for the older ones.
    QSignalSpy older(&view, &ChannelPostsView::loadOlderRequested);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.keyPost(), std::optional<QString>(QStringLiteral("p0")));
    EXPECT_EQ(older.count(), 1);

    // A click ends it: the arrows scroll as before.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(view.keyPost());
}

// A reader at the latest post keeps it in view when the window narrows and the cards grow
// taller; a newer post scrolls the list for nobody, so the cards on screen stay where they were.
TEST(ChannelPostsView, TheLatestPostStaysInViewAcrossAResizeAndANewerPostScrollsNothing)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(700, 500);
    std::vector<Post> posts;
    for (int i = 0; i < 8; ++i) {
        Post post;
        post.id = QStringLiteral("p%1").arg(i);
        post.text = QStringLiteral("Напоминание: в субботу празднуем день рождения мамы на даче, приезжайте к обеду %1").arg(i);
        posts.push_back(post);
    }
    view.setPosts(posts, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollToLatest();
    QScrollBar* bar = view.verticalScrollBar();
    const int wide = bar->maximum();
    view.resize(300, 500);
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), wide);
    EXPECT_EQ(bar->value(), bar->maximum());

    Post newer;
    newer.id = QStringLiteral("p8");
    newer.text = QStringLiteral("Завтра едем за грибами.");
    posts.push_back(newer);
    // A newer post scrolls nothing, also for a reader at the latest: the cards on screen stay.
    const int atLatest = bar->value();
    const int p7 = view.cardRect(QStringLiteral("p7")).value().top() - bar->value();
    view.setPosts(posts, false, true);
    EXPECT_EQ(bar->value(), atLatest);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(view.cardRect(QStringLiteral("p7")).value().top() - bar->value(), p7);

    // Scrolled up: the cards on screen stay where they are.
    bar->setValue(bar->maximum() / 2);
    const int top = view.cardRect(QStringLiteral("p3")).value().top() - bar->value();
    Post newest;
    newest.id = QStringLiteral("p9");
    newest.text = QStringLiteral("Ещё одна публикация");
    posts.push_back(newest);
    view.setPosts(posts, false, true);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(view.cardRect(QStringLiteral("p3")).value().top() - bar->value(), top);
}

// A post's photo tile spins while the photo loads and shows the photo mark once it failed;
// the photo is not asked again while the tile stays on screen, and is when it comes back.
TEST(ChannelPostsView, APhotoTileShowsItsLoadAndFailureAndAsksAgainWhenBackOnScreen)
{
    int downloads = 0;
    PublicImagePorts ports;
    ports.session = [] { return APIRequestSession{}; };
    ports.isCurrent = [](const APIRequestSession&) { return true; };
    ports.cachedBytes = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    ports.storeBytes = [](const QUrl&, const QByteArray&) {};
    ports.fetch = [&downloads](QUrl) -> QCoro::Task<QByteArray> {
        ++downloads;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300);
        co_await qCoro(timer).waitForTimeout();
        throw std::runtime_error("404");
    };
    PublicThumbnailCache cache;
    PublicImageLoader loader(ports, &cache);
    ChannelPostsView view(&loader, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 400);
    std::vector<Post> posts;
    for (int i = 0; i < 6; ++i) {
        Post post;
        post.id = QStringLiteral("p%1").arg(i);
        post.text = QStringLiteral("Пост %1").arg(i);
        if (i == 0)
            post.media = JSONValue::fromData(R"([{"url": "https://example.org/dacha.jpg", "kind": "image"}])");
        posts.push_back(post);
    }
    view.setPosts(posts, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.verticalScrollBar()->setValue(0);
    const std::vector<QRect> tiles = view.tileRects(QStringLiteral("p0"));
    ASSERT_EQ(tiles.size(), 1u);
    const QRect tile = tiles[0].translated(view.toViewport(QPoint()));
    // Whether the middle of the tile, where a spinner or a mark would lie, has one colour.
    const auto uniform = [](const QImage& shot, const QRect& rect) {
        const QRect inside(rect.center() - QPoint(20, 20), QSize(40, 40));
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixel(x, y) != shot.pixel(inside.topLeft()))
                    return false;
        return true;
    };
    const QUrl url(QStringLiteral("https://example.org/dacha.jpg"));
    QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(view.pictureTiles().state(url), MacPublicImage::State::loading);
    EXPECT_TRUE(view.pictureTiles().isSpinning());
    EXPECT_FALSE(uniform(shot, tile)) << "a spinner turns on the plate";
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.loadsRunning() == 0; }, 10'000));
    for (int paint = 0; paint < 3; ++paint)
        shot = view.viewport()->grab().toImage();
    EXPECT_EQ(view.pictureTiles().state(url), MacPublicImage::State::failed);
    EXPECT_FALSE(uniform(shot, tile)) << "the photo mark lies on the plate";
    EXPECT_EQ(downloads, 1);

    ASSERT_GT(view.verticalScrollBar()->maximum(), tiles[0].bottom());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->grab();
    view.verticalScrollBar()->setValue(0);
    view.viewport()->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.loadsRunning() == 0; }, 10'000));
    EXPECT_EQ(downloads, 2);
}

// A post's text is selected as text is: a drag selects what it passes (and opens no link it
// began on), a double click a word, Ctrl+C copies it, and a click elsewhere lets it go.
TEST(ChannelPostsView, APostsTextIsSelectedByDragOrDoubleClickAndCopied)
{
    ChannelPostsView view(nullptr, [](const QString&) -> std::optional<QUrl> { return std::nullopt; });
    view.resize(600, 400);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Пироги готовы https://example.org/a");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
    const std::optional<QRect> card = view.cardRect(QStringLiteral("p1"));
    ASSERT_TRUE(card);
    const QPoint text = view.toViewport(card->topLeft() + QPoint(ChannelPostsView::kCardPadding, ChannelPostsView::kCardPadding));
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body));
    const auto at = [&](const QString& before) {
        return text + QPointF(metrics.horizontalAdvance(before), metrics.height() / 2).toPoint();
    };

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(QString()) + QPoint(1, 0));
    QTest::mouseMove(view.viewport(), at(QStringLiteral("Пироги")) + QPoint(1, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(QStringLiteral("Пироги")) + QPoint(1, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("Пироги"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Пироги"));

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(QStringLiteral("Пироги го")));
    EXPECT_EQ(view.selectedText(), QStringLiteral("готовы"));

    // Dragged from inside the link across it: a selection, not a click of the link.
    const QPoint inLink = at(QStringLiteral("Пироги готовы https"));
    const QPoint past = at(QStringLiteral("Пироги готовы https://example.org/a")) + QPoint(2, 0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, inLink);
    QTest::mouseMove(view.viewport(), past);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, past);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(view.selectedText().endsWith(QStringLiteral("example.org/a"))) << view.selectedText().toStdString();
    // A click on the link opens it and ends the selection, also when the pointer wobbles.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, inLink);
    QTest::mouseMove(view.viewport(), inLink + QPoint(5, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, inLink + QPoint(5, 0));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(view.selectedText().isEmpty());
}

// A video tile's play glyph stands out of its shade, light and dark.
TEST(ChannelPostsView, AVideosPlayGlyphStandsOutLightAndDark)
{
    const KitColors saved = ViewTheme::current().colors();
    for (const Palette& palette : {Palette::lightDefault(), Palette::darkDefault()}) {
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
        view.resize(600, 700);
        Post post;
        post.id = QStringLiteral("p1");
        post.text = QStringLiteral("Видео с праздника");
        post.media = JSONValue::fromData(R"([{"url": "https://example.org/v.mp4", "kind": "video"}])");
        view.setPosts({post}, false, false);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* video = test::findAccessible(&view, QAccessible::Button, QStringLiteral("Видео"));
        ASSERT_TRUE(video) << test::dumpAccessibleTree(&view).toStdString();
        const QRect tile(view.viewport()->mapFromGlobal(video->rect().topLeft()), video->rect().size());
        const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb shade = image.pixel(tile.left() + 4, tile.top() + 4);
        double best = 1;
        for (int y = tile.top(); y < tile.bottom(); y += 2)
            for (int x = tile.left(); x < tile.right(); x += 2)
                best = std::max(best, test::contrastRatio(image.pixel(x, y), shade));
        EXPECT_GE(best, 3.0) << (palette.isDark() ? "dark" : "light");
    }
    ViewTheme::current().setColors(saved);
}

// The play glyph is the symbol at the large-title text size, not larger.
TEST(ChannelPostsView, AVideosPlayGlyphIsTheLargeTitleSize)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 700);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Видео с праздника");
    post.media = JSONValue::fromData(R"([{"url": "https://example.org/v.mp4", "kind": "video"}])");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* video = test::findAccessible(&view, QAccessible::Button, QStringLiteral("Видео"));
    ASSERT_TRUE(video);
    const QRect tile(view.viewport()->mapFromGlobal(video->rect().topLeft()), video->rect().size());
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = image.devicePixelRatio();
    const QRgb shade = image.pixel(int((tile.left() + 4) * dpr), int((tile.top() + 4) * dpr));
    int top = INT_MAX, bottom = INT_MIN;
    for (int y = int(tile.top() * dpr); y < int(tile.bottom() * dpr); ++y)
        for (int x = int(tile.left() * dpr); x < int(tile.right() * dpr); ++x)
            if (image.pixel(x, y) != shade) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LE(top, bottom);
    const double glyph = (bottom - top + 1) / dpr;
    // The large title is 26 logical pixels at the user's text scale.
    const double symbol = KitIcons::boxFor(26 * ViewTheme::current().textScale());
    // The circle fills 20 of its box's 24 units; the edge's antialiasing adds a pixel.
    EXPECT_LE(glyph, symbol * 20 / 24 + 1.5) << glyph;
    EXPECT_GE(glyph, symbol * 20 / 24 - 1.5) << glyph;
}

// The comment count's bubble grows with the text scale as the count does: at twice the
// scale its ink spans about twice as many rows.
TEST(ChannelPostsView, TheCommentBubbleFollowsTheTextScale)
{
    ChannelPostsView view(nullptr, [](const QString&) -> std::optional<QUrl> { return std::nullopt; });
    view.resize(600, 700);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Пироги готовы");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto bubbleRows = [&] {
        const QRect button = *view.commentsRect(QStringLiteral("p1"));
        const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = image.devicePixelRatio();
        const QRect at(view.toViewport(button.topLeft()), button.size());
        // The bubble's column, left of the count: the rows its ink in the text's colour spans.
        const QColor ink = theme.colors().text;
        const int x0 = int((at.left() + 8) * dpr);
        int top = INT_MAX, bottom = INT_MIN;
        for (int y = int(at.top() * dpr); y <= int(at.bottom() * dpr); ++y)
            for (int x = x0; x < x0 + int(8 * dpr); ++x)
                if (const QColor c(image.pixel(x, y)); std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                        + std::abs(c.blue() - ink.blue()) < 150) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const int rows = top <= bottom ? bottom - top + 1 : 0;
        return rows / dpr;
    };
    theme.setTextScale(1);
    const double plain = bubbleRows();
    ASSERT_GT(plain, 6);
    theme.setTextScale(2);
    EXPECT_GE(bubbleRows(), plain * 1.7);
}

// A video's tile is its shade edge to edge; only photos are rounded.
TEST(ChannelPostsView, AVideosTileIsSquareCornered)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 700);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Видео с праздника");
    post.media = JSONValue::fromData(R"([{"url": "https://example.org/v.mp4", "kind": "video"}])");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* video = test::findAccessible(&view, QAccessible::Button, QStringLiteral("Видео"));
    ASSERT_TRUE(video);
    const QRect tile(view.viewport()->mapFromGlobal(video->rect().topLeft()), video->rect().size());
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb shade = image.pixel(tile.left() + 6, tile.top() + 6);
    for (const QPoint corner : {tile.topLeft(), QPoint(tile.right(), tile.top()), QPoint(tile.left(), tile.bottom()),
                                tile.bottomRight()})
        EXPECT_EQ(image.pixel(corner), shade) << corner.x() << "," << corner.y();
}

// A web link written in a post's text is a link to a screen reader, pressed as its click.
// A post text's links are in the theme's tint; a light theme on a dark ground tells it from
// the feed's other readable colour.
TEST(ChannelPostsView, ALinkInAPostsTextIsInTheThemesTint)
{
    const KitColors saved = ViewTheme::current().colors();
    Palette palette = Palette::lightDefault();
    palette.background = RGBAColor::make(0.1, 0.1, 0.1);
    ViewTheme::current().setColors(KitColors::fromPalette(palette));
    const QColor tint = kitColor(palette.systemTint());
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 700);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Подробности: https://example.org/dacha и на даче");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    int underline = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            underline += image.pixelColor(x, y).rgb() == tint.rgb();
    EXPECT_GT(underline, 20);
    ViewTheme::current().setColors(saved);
}

TEST(ChannelPostsView, ALinkInAPostsTextIsALink)
{
    ChannelPostsView view(nullptr, [](const QString& reference) -> std::optional<QUrl> { return QUrl(reference); });
    view.resize(600, 700);
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("Подробности: https://example.org/dacha и на даче");
    view.setPosts({post}, false, false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::expectReadable(&view);
    QAccessibleInterface* link = test::findAccessible(&view, QAccessible::Link, QStringLiteral("https://example.org/dacha"));
    ASSERT_TRUE(link) << test::dumpAccessibleTree(&view).toStdString();
    QSignalSpy opened(&view, &ChannelPostsView::linkActivated);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/dacha")));
    // Where it is said to be, a click opens it too.
    const QRect box = link->rect();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.viewport()->mapFromGlobal(box.center()));
    EXPECT_EQ(opened.count(), 2);
}
