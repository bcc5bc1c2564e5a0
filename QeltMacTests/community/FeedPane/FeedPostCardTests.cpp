/*
 * Checks a post card from its data to its use: the menu entries computed from a card's input, the
 * geometry and hit parts of its layout, its painted pixels, and a live list driven by mouse, keys
 * and accessibility actions. The tests build a FeedPostCardInput around the post() helper, then
 * either lay it out at a fixed width or hand it to a list through setCards. The list's callbacks
 * write to local variables of the test, which are declared before the list so that they outlive
 * it. Painting tests draw into a QImage and look for a theme colour there. Tests that change the
 * shared theme's text scale must put it back, since later tests measure with the same theme.
 */
#include "FeedViewFixture.h"

#include "Channels/ChannelLinks.h"
#include "FeedParts/FeedPostCard.h"
#include "FeedParts/FeedPostList.h"
#include "Feed/FeedPresentation.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The media is JSON text, where "null" means none, and the text is UTF-8. The id is p1 each time,
// so a test that fills a list with several cards must give each its own id, as the list finds
// cards by it.
Post post(const char* media = "null", const char* text = "Текст")
{
    Post value;
    value.id = QStringLiteral("p1");
    value.author.id = QStringLiteral("a1");
    value.author.firstName = QStringLiteral("Анна");
    value.text = QString::fromUtf8(text);
    value.media = json(media);
    return value;
}

// Menus are compared by their titles, in order, so a mismatch prints readable names and a changed
// order fails too.
std::vector<QString> titles(const std::vector<FeedCardEntry>& entries)
{
    std::vector<QString> out;
    for (FeedCardEntry entry : entries)
        out.push_back(title(entry));
    return out;
}

} // namespace

TEST(FeedPostCard, MenusFollowTheRightsAndTheMedia)
{
    const QString save = FeedCardTexts::saveMedia, copy = FeedCardTexts::copyText, comments = QStringLiteral("Комментарии"),
                  report = QStringLiteral("Пожаловаться"), remove = QStringLiteral("Удалить");
    struct Case {
        const char* media;
        bool canDelete, canReport;
        std::vector<QString> context, actions;
    };
    // The context menu holds what the media, the text and the rights allow; the actions menu holds
    // only what the rights allow. In the third row a picture with the right to report gives save,
    // copy, comments and report in the first and report alone in the second.
    const Case cases[] = {
        {"null", false, false, {copy, comments}, {}},
        {"null", true, true, {copy, comments, report, remove}, {report, remove}},
        {R"([{"url": "/uploads/a.jpg"}])", false, true, {save, copy, comments, report}, {report}},
        // A video alone offers saving, though it makes no collage.
        {R"([{"kind": "video", "url": "/uploads/v.mp4"}])", true, false, {save, copy, comments, remove}, {remove}},
    };
    // The media string is printed on failure, as it tells which row failed.
    for (const Case& c : cases) {
        FeedPostCardInput input;
        input.post = post(c.media);
        input.canDelete = c.canDelete;
        input.canReport = c.canReport;
        EXPECT_EQ(titles(feedCardContextEntries(input)), c.context) << c.media;
        EXPECT_EQ(titles(feedCardActionEntries(input)), c.actions) << c.media;
    }
}

TEST(FeedPostCard, LaysOutOnlyWhatThePostHasAndTakesClicksOnlyWhereGiven)
{
    FeedPostCardInput input;
    // A video alone makes no collage and the text is empty, so both areas must be missing. With
    // neither right granted there is no actions menu, and its rectangle is null.
    input.post = post(R"([{"kind": "video", "url": "/v.mp4"}])", "");
    const FeedPostCardLayout bare(input, 500);
    EXPECT_FALSE(bare.hasText());
    EXPECT_TRUE(bare.collageRect().isNull());
    EXPECT_TRUE(bare.menuRect().isNull());
    // Without an author action neither the avatar nor the name answers, and the name has no tooltip.
    EXPECT_EQ(bare.hit(bare.avatarRect().center()).part, FeedPostCardLayout::Part::none);
    EXPECT_TRUE(bare.nameTooltip().isEmpty());
    EXPECT_EQ(bare.hit(bare.likeRect().center()).part, FeedPostCardLayout::Part::like);
    EXPECT_GE(bare.likeRect().width(), FeedPostCardLayout::buttonMinWidth);
    EXPECT_GE(bare.likeRect().height(), FeedPostCardLayout::buttonHeight);

    // The input is reused for a second layout, while the first one stays as it was made and serves
    // for the height comparison at the end.
    input.post = post(R"([{"url": "/a.jpg"}, {"url": "/b.jpg"}])", "Смотрите https://example.org/x");
    input.hasAuthorAction = true;
    input.canReport = true;
    const FeedPostCardLayout full(input, 500);
    EXPECT_TRUE(full.hasText());
    EXPECT_EQ(full.collage().tiles.size(), 2u);
    EXPECT_EQ(full.hit(full.avatarRect().center()).part, FeedPostCardLayout::Part::author);
    EXPECT_EQ(full.nameTooltip(), FeedCardTexts::openCard);
    EXPECT_EQ(full.hit(full.menuRect().center()).part, FeedPostCardLayout::Part::menu);
    // Five points in from the collage's corner lies within the first tile, hence index 0. Had the
    // collage no tiles, the assertion on their number above would report it first.
    const FeedPostCardLayout::Hit photo = full.hit(full.collageRect().topLeft() + QPointF(5, 5));
    EXPECT_EQ(photo.part, FeedPostCardLayout::Part::photo);
    EXPECT_EQ(photo.photoIndex, 0);
    EXPECT_GT(full.height(), bare.height());
}

TEST(FeedPostList, AsksForTheNextPageWhenTheLastCardShowsAndKeepsUnchangedLayouts)
{
    int nextPage = 0;
    FeedPostList::Actions actions;
    actions.reachedLast = [&] { ++nextPage; };
    FeedPostList list(actions);
    // At 400 high the view holds only a few of the thirty cards, so the last one is out of sight
    // until the test scrolls to it. The width of 900 is more than the column takes, which is why
    // the column stops at its maximum.
    list.resize(900, 400);
    list.show();
    std::vector<FeedPostCardInput> cards;
    for (int i = 0; i < 30; ++i) {
        FeedPostCardInput card;
        card.post = post();
        card.post.id = QStringLiteral("p%1").arg(i);
        cards.push_back(card);
    }
    list.setCards(cards);
    EXPECT_EQ(nextPage, 0);
    EXPECT_EQ(list.columnWidth(), FeedPostList::maxWidth);
    // The counter only grows, so the test compares it with a remembered value rather than an
    // absolute one.
    const int made = list.layoutsMade();
    // A republished list with one changed card lays out only that card.
    cards[3].post.reactionsCount = 5;
    list.setCards(cards);
    EXPECT_EQ(list.layoutsMade(), made + 1);
    list.scrollToItem(29, PaintedColumn::Anchor::bottom);
    // Pending events are run before the count is read, so that a call made from the event loop is
    // counted as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(nextPage, 1);
    // Shown again without scrolling away: no second call.
    list.setCards(cards);
    QCoreApplication::processEvents();
    EXPECT_EQ(nextPage, 1);
    // The spinner row below the cards shows only while a page loads.
    const int count = list.count();
    list.setLoadingMore(true);
    // The spinner is a row of the list, so count() is one more than the rows of posts while a page
    // loads. Code that walks the rows must not take the last one for a post then.
    EXPECT_EQ(list.count(), count + 1);
    list.setLoadingMore(false);
    EXPECT_EQ(list.count(), count);
}

TEST(FeedPostList, TabReachesTheFirstPostTheArrowsStepReturnOpensCommentsAndTheMenuKeyLikes)
{
    QStringList commented, liked;
    FeedPostList::Actions actions;
    actions.comments = [&](const QString& id) { commented << id; };
    actions.like = [&](const QString& id) { liked << id; };
    actions.author = [](const QString&) {};
    actions.entry = [](const QString&, FeedCardEntry) {};
    FeedPostList list(actions);
    list.resize(900, 400);
    std::vector<FeedPostCardInput> cards;
    for (int i = 0; i < 30; ++i) {
        FeedPostCardInput card;
        card.post = post();
        card.post.id = QStringLiteral("p%1").arg(i);
        // These two flags put the open-card and report entries into the menu expected below.
        card.hasAuthorAction = true;
        card.canReport = true;
        cards.push_back(card);
    }
    list.setCards(cards);
    list.show();
    list.activateWindow();
    // Keyboard focus is only given in an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    EXPECT_EQ(list.focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    // Scrolled a little, the first card whose top shows is where the keys start.
    list.verticalScrollBar()->setValue(int(list.cardRect(u"p2"_qs).top()) - 4);
    // Focus is dropped first so that the next line is a real change of focus with the Tab reason.
    // The scroll left the top of p2 about 4 pixels below the viewport's edge and the top of p1
    // above it, so the keys start at p2.
    list.clearFocus();
    list.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list.keyPost(), u"p2"_qs);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.keyPost(), u"p1"_qs);
    // Stepped into view again, and outlined in the accent.
    EXPECT_GE(list.cardRect(u"p1"_qs).top(), 0);
    const QRectF card = list.cardRect(u"p1"_qs);
    const QImage image = list.viewport()->grab().toImage();
    // The sample lies one pixel inside the card's left edge at half its height, on the outline.
    // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, x = 1
    // becomes 2.
    EXPECT_EQ(image.pixelColor(QPoint(int(card.left()) + 1, int(card.center().y())) * image.devicePixelRatio()),
              ViewTheme::current().colors().primary);

    // Eight steps down from p1 end at p9, which lies beyond the first screenful, so the list has
    // to scroll along and show that card whole.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.keyPost(), u"p9"_qs);
    const QRectF ninth = list.cardRect(u"p9"_qs);
    EXPECT_GE(ninth.top(), 0);
    EXPECT_LE(ninth.bottom(), list.viewport()->height());

    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Space);
    // Return and Space each open the comments, hence the same id twice.
    EXPECT_EQ(commented, QStringList({u"p9"_qs, u"p9"_qs}));

    // The menu key's menu offers what a click finds on the card before its context entries.
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    // The menu must be open without a loop of its own: keyClick has already returned, and the test
    // goes on to send the popup its keys.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    QStringList titles;
    // Separators are actions too, with no title to compare, so they are skipped. Saving is not
    // offered, as the posts have no media.
    for (QAction* action : popup->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({FeedCardTexts::like, FeedCardTexts::openCard, FeedCardTexts::copyText,
                                   u"Комментарии"_qs, FeedCardTexts::report}));
    // Nothing is highlighted when the menu opens, so the first Down lands on the like, and Return
    // chooses it for p9.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(liked, QStringList({u"p9"_qs}));

    // A click ends it: the arrows scroll as before.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(list.keyPost());
    // With no key post, Down belongs to the scroll bar again. The position is remembered because
    // the view is already scrolled down to p9.
    const int scrolled = list.verticalScrollBar()->value();
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_FALSE(list.keyPost());
    EXPECT_GT(list.verticalScrollBar()->value(), scrolled);
}

TEST(FeedPostList, TheMenuKeyAsTheWindowSystemSendsItOpensTheMenuOfThePostTheArrowsAreOn)
{
    QStringList liked;
    int entries = 0;
    FeedPostList::Actions actions;
    actions.like = [&](const QString& id) { liked << id; };
    actions.entry = [&](const QString&, FeedCardEntry) { ++entries; };
    FeedPostList list(actions);
    list.resize(900, 700);
    std::vector<FeedPostCardInput> cards;
    for (int i = 0; i < 12; ++i) {
        FeedPostCardInput card;
        card.post = post();
        card.post.id = QStringLiteral("p%1").arg(i);
        cards.push_back(card);
    }
    list.setCards(cards);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.clearFocus();
    list.setFocus(Qt::TabFocusReason);
    // The list is not scrolled, so the keys start at the first post.
    ASSERT_EQ(list.keyPost(), u"p0"_qs);
    // The window sends the key as a keyboard's menu event at the middle of the view, where
    // another post is.
    const QPoint middle = list.rect().center();
    // The test means something only if the point in the event lies below p0: a menu chosen by
    // position would then belong to another post. Card rectangles are in viewport coordinates, so
    // the middle of the list is mapped to them before comparing.
    ASSERT_LT(list.cardRect(u"p0"_qs).bottom(), list.viewport()->mapFrom(&list, middle).y());
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, middle, list.mapToGlobal(middle));
    // A menu run in a loop of its own (the one of the post under the point) is closed unchosen.
    QTimer unblock;
    unblock.setSingleShot(true);
    QObject::connect(&unblock, &QTimer::timeout, [] {
        if (QWidget* open = QApplication::activePopupWidget())
            open->close();
    });
    // A zero timer fires only once an event loop runs. The event below is sent directly, so a menu
    // that opens without blocking is still there on the next line, while one run in a nested loop
    // would be closed by the timer and leave no popup to find.
    unblock.start(0);
    QApplication::sendEvent(&list, &menuKey);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    // The keyboard's menu, with the like first, and of the post the keys are on.
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions().first()->text(), FeedCardTexts::like);
    // Triggering an action directly does not close its menu, so the menu is closed by hand
    // afterwards.
    popup->actions().first()->trigger();
    popup->close();
    EXPECT_EQ(liked, QStringList{u"p0"_qs});
    // The like has its own callback and must not be reported as a card entry too.
    EXPECT_EQ(entries, 0);
}

TEST(FeedPostList, AScreenReaderReadsEachCardOnScreenFollowsTheKeysAndPressesIt)
{
    QStringList commented;
    FeedPostList::Actions actions;
    actions.comments = [&](const QString& id) { commented << id; };
    FeedPostList list(actions);
    list.resize(900, 800);
    std::vector<FeedPostCardInput> cards;
    for (int i = 0; i < 20; ++i) {
        FeedPostCardInput card;
        // Only p0 has photos and counts. The other posts differ from each other only in their ids,
        // so a name that mentions likes can come from p0 alone.
        card.post = post(i == 0 ? R"([{"url": "/a.jpg"}, {"url": "/b.jpg"}])" : "null", "Едем на дачу");
        card.post.id = QStringLiteral("p%1").arg(i);
        card.post.reactionsCount = i == 0 ? 3 : 0;
        card.post.commentsCount = i == 0 ? 1 : 0;
        cards.push_back(card);
    }
    list.setCards(cards);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    expectReadable(&list);

    const auto [first, last] = list.visibleRange();
    const QStringList names = accessibleNames(&list, QAccessible::ListItem);
    // Both ends of the range are included: cards 0 to 3 visible means 3 - 0 + 1 = 4 items. Cards
    // out of view must not appear as items.
    ASSERT_EQ(names.size(), last - first + 1);
    ASSERT_GE(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith(u"Анна"_qs)) << names[0].toStdString();
    for (const QString& part : {u"Едем на дачу"_qs, u"фото: 2"_qs, u"нравится: 3"_qs, u"комментарии: 1"_qs})
        EXPECT_TRUE(names[0].contains(part)) << names[0].toStdString();
    // A count of zero is left out of the spoken name rather than read as zero.
    EXPECT_FALSE(names[1].contains(u"нравится"_qs)) << names[1].toStdString();
    // Each item lies where its card is drawn.
    QAccessibleInterface* item = findAccessible(&list, QAccessible::ListItem, names[1]);
    ASSERT_TRUE(item);
    // Accessible rectangles are in whole screen pixels. The card's rectangle is widened outwards
    // to whole pixels and then moved to the screen; the comparison is exact, so rounding it
    // another way could fail by a pixel. As the later cards read alike, this check also shows that
    // the item found is the one of p1.
    const QRect drawn = list.cardRect(u"p1"_qs).toAlignedRect();
    EXPECT_EQ(item->rect(), QRect(list.viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));

    // The item the keys are on says so; its press opens the comments as Return does.
    list.clearFocus();
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.keyPost(), u"p1"_qs);
    // The item was fetched before the keys moved, so its state has to be read from the list at the
    // time of asking, not kept from when it was made.
    EXPECT_TRUE(item->state().focused);
    EXPECT_FALSE(findAccessible(&list, QAccessible::ListItem, names[0])->state().focused);
    ASSERT_TRUE(item->actionInterface());
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(commented, QStringList{u"p1"_qs});
}

// A card's like and comments are buttons of their own inside it, where they are drawn, pressed as
// their clicks; the like reads checked once liked.
TEST(FeedPostList, ACardsLikeAndCommentsAreButtonsOfTheirOwn)
{
    QStringList liked, commented;
    FeedPostList::Actions actions;
    actions.like = [&](const QString& id) { liked << id; };
    actions.comments = [&](const QString& id) { commented << id; };
    FeedPostList list(actions);
    list.resize(900, 800);
    FeedPostCardInput card;
    card.post = post("null", "Едем на дачу");
    card.post.id = u"p0"_qs;
    card.post.reactionsCount = 3;
    card.post.commentsCount = 1;
    list.setCards({card});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    expectReadable(&list);
    QAccessibleInterface* item = findAccessible(&list, QAccessible::ListItem, accessibleNames(&list, QAccessible::ListItem).value(0));
    ASSERT_TRUE(item);
    // The search starts at the card's item, not at the list, so it finds the buttons only if they
    // are inside the card.
    QAccessibleInterface* like = findAccessible(item, QAccessible::Button, u"Нравится"_qs);
    QAccessibleInterface* comments = findAccessible(item, QAccessible::Button, u"Комментарии"_qs);
    ASSERT_TRUE(like && comments) << dumpAccessibleTree(&list).toStdString();
    const FeedPostCardLayout* layout = list.layoutOf(u"p0"_qs);
    ASSERT_TRUE(layout);
    // The like's rectangle is relative to the card, so the card's place in the viewport is added
    // before rounding and mapping to the screen.
    const QRect drawn = layout->likeRect().translated(list.cardRect(u"p0"_qs).topLeft()).toAlignedRect();
    EXPECT_EQ(like->rect(), QRect(list.viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
    like->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    comments->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(liked, QStringList{u"p0"_qs});
    EXPECT_EQ(commented, QStringList{u"p0"_qs});
}

TEST(FeedPostList, OffersReactionsOnlyWithAReactionAction)
{
    FeedPostList list({});
    FeedPostCardInput card;
    card.post = post();
    list.setCards({card});
    // Without the flag the caller gets a null pointer, not an empty menu, and has to check for it.
    EXPECT_EQ(list.reactionsMenu(QStringLiteral("p1")), nullptr);
    card.hasReactions = true;
    // The list was given a copy of the card, so the changed flag reaches it only through another
    // setCards.
    list.setCards({card});
    const std::unique_ptr<QMenu> menu = list.reactionsMenu(QStringLiteral("p1"));
    ASSERT_NE(menu, nullptr);
    // The size is asserted before front() and back() are read, as both need a menu that is not
    // empty.
    ASSERT_EQ(menu->actions().size(), 9);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("👍"));
    EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("👎"));
}

TEST(FeedPostCard, ShowsSourcesAsRowsAndServiceLinksAsCardsApartFromTheText)
{
    FeedPostCardInput input;
    input.post = post("null", "");
    // Three lines, each with its own fate: the first stays as text, the service link becomes a
    // card with a button, and the source becomes a row. Only the first is left in shownText().
    input.post.text = QStringLiteral("Новости семьи\nhttps://") + ChannelLinks::webHost()
        + QStringLiteral("/api/channels/link/news\nИсточник: https://example.org/story");
    const FeedPostCardLayout card(input, 500);
    EXPECT_EQ(card.shownText(), QStringLiteral("Новости семьи"));
    ASSERT_NE(card.postText(), nullptr);
    const MacPostText& text = *card.postText();
    ASSERT_EQ(text.sourceRows().size(), 1u);
    EXPECT_EQ(text.sourceRows()[0].url, QUrl(QStringLiteral("https://example.org/story")));
    ASSERT_EQ(text.linkCards().size(), 1u);
    EXPECT_EQ(text.linkCards()[0].title, QStringLiteral("Новости семьи"));
    EXPECT_EQ(text.linkCards()[0].button, QStringLiteral("Открыть канал"));
    // Rows and link cards are placed relative to the text block, while hit() and toolTipAt() take
    // points of the card, so the text's corner is added to each.
    const QPointF at = card.textRect().topLeft();
    const FeedPostCardLayout::Hit row = card.hit(text.sourceRows()[0].rect.center() + at);
    EXPECT_EQ(row.part, FeedPostCardLayout::Part::link);
    EXPECT_EQ(row.url, QUrl(QStringLiteral("https://example.org/story")));
    EXPECT_EQ(card.toolTipAt(text.sourceRows()[0].rect.center() + at), QStringLiteral("example.org"));
    EXPECT_EQ(card.hit(text.linkCards()[0].rect.center() + at).url, text.linkCards()[0].url);
    // A count that changes keeps all of it.
    input.post.reactionsCount = 4;
    // The previous layout is passed in, and with the same text and width its text object is taken
    // over. The comparison is of pointers, so an equal but newly built text would fail.
    const FeedPostCardLayout again(input, 500, &card);
    EXPECT_EQ(again.postText(), card.postText());
    EXPECT_EQ(again.height(), card.height());
}

// The text's links are in the theme's tint, the primary made readable as the application's
// controls have it; a light theme on a dark ground tells it from the other readable colour.
TEST(FeedPostCard, TheTextsLinksAreInTheThemesTint)
{
    Palette palette = Palette::lightDefault();
    palette.background = RGBAColor::make(0.1, 0.1, 0.1);
    const QColor tint = kitColor(palette.systemTint());
    // If the two colours were the same, finding the tint in the image would not tell which of them
    // was used, so their difference is a condition of the test.
    ASSERT_NE(tint.rgb(), kitColor(FeedPresentation::linkColor(palette)).rgb());
    FeedPostCardInput input;
    input.post = post("null", "Вот https://example.org/a");
    const FeedPostCardLayout card(input, 500);
    QImage image(500, int(card.height()) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        card.paint(painter, {}, KitColors::fromPalette(palette), [](const QUrl&) { return QImage(); }, Date::now());
    }
    int underline = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            underline += image.pixelColor(x, y).rgb() == tint.rgb();
    // Only exact matches are counted. Smoothed glyph edges blend with the white ground and drop
    // out, so the threshold is kept low.
    EXPECT_GT(underline, 20);
}

// A long name is not cut: it wraps to the lines it needs beside the actions menu, and the
// card (and the list's row for it) grows by those lines.
TEST(FeedPostCard, ALongNameWrapsAndTheCardGrowsWithIt)
{
    const KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    const QFontMetricsF nameLine(ViewTheme::current().styleFont(KitTextStyle::body, QFont::Bold));
    FeedPostCardInput input;
    input.post = post();
    input.canReport = true;
    // At 320 wide the long name cannot fit on one line beside the menu, while the short one does.
    const FeedPostCardLayout shortName(input, 320);
    input.post.author.firstName = QStringLiteral("Анна-Мария Константиновна");
    input.post.author.lastName = QStringLiteral("Римская-Корсакова-Старовойтова");
    const FeedPostCardLayout longName(input, 320);
    // The card has to grow by at least one line; one point is allowed for rounding.
    EXPECT_GE(longName.height() - shortName.height(), nameLine.height() - 1);
    EXPECT_LE(longName.nameRect().right(), longName.menuRect().left() - 12);
    EXPECT_GT(longName.textRect().top(), shortName.textRect().top());

    // The cast drops the fraction of the height, so one row is added: a card 120.6 high needs 121
    // rows.
    QImage image(320, int(longName.height()) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(colors.background);
    {
        QPainter painter(&image);
        longName.paint(painter, {}, colors, [](const QUrl&) { return QImage(); }, Date::now());
    }
    // The name's ink, above the age, spans more than one line.
    const QRect nameArea = longName.nameRect().toAlignedRect().adjusted(0, 0, 0, -int(nameLine.height()));
    // The name's rectangle includes the line with the age, which was cut off above. The ink of a
    // single line cannot be higher than one line, so more than one and a half proves the wrapping.
    EXPECT_GT(test::inkHeight(image, nameArea, colors.text), 1.5 * nameLine.height());

    FeedPostList list({});
    list.resize(320, 400);
    input.post = post();
    list.setCards({input});
    // The height is copied before the cards are replaced. The id stays the same, so both
    // measurements are of the same post's row.
    const double before = list.cardRect(input.post.id).height();
    input.post.author.firstName = QStringLiteral("Анна-Мария Константиновна");
    input.post.author.lastName = QStringLiteral("Римская-Корсакова-Старовойтова");
    list.setCards({input});
    EXPECT_GE(list.cardRect(input.post.id).height() - before, nameLine.height() - 1);
}

// The like and comments symbols are set in the body text: they grow with the text scale,
// as the counts beside them do.
TEST(FeedPostCard, TheCountSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const Palette palette = Palette::lightDefault();
    const KitColors colors = KitColors::fromPalette(palette);
    // The painted height of the filled heart, in the danger colour.
    const auto heartHeight = [&](double scale) {
        // The scale is set before the layout is built, since a layout is measured with the fonts
        // the theme has at that moment.
        theme.setTextScale(scale);
        FeedPostCardInput input;
        input.post = post("null", "");
        // The post must carry a reaction of the reader's own, or the heart would not be filled in
        // the danger colour and there would be nothing to measure.
        input.post.myReaction = QStringLiteral("fire");
        const FeedPostCardLayout card(input, 500);
        QImage image(500, int(card.height()) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            card.paint(painter, {}, colors, [](const QUrl&) { return QImage(); }, Date::now());
        }
        const QRect like = card.likeRect().toAlignedRect();
        return test::inkedRows(like, [&](int x, int y) { return image.pixelColor(x, y).rgb() == colors.danger.rgb(); });
    };
    const int plain = heartHeight(1.0);
    const int large = heartHeight(2.0);
    // The scale is put back before the assertion below, because a failed ASSERT leaves the test at
    // once and would leave the larger scale behind.
    theme.setTextScale(before);
    ASSERT_GT(plain, 5);
    // The tolerance allows for whole pixel rows: with a plain heart of 16 rows, a large one of 28
    // to 36 passes.
    EXPECT_NEAR(double(large) / plain, 2.0, 0.25);
}

// The actions menu's symbol is a 15-point one: it grows with the text scale, while its frame
// stays 28 square.
TEST(FeedPostCard, TheActionsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The guard restores the scale however the test ends, including an early return from the
    // ASSERT below.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    // The painted width of the dots, around the frame (a larger symbol may reach past it).
    const auto dotsWidth = [&](double scale) {
        theme.setTextScale(scale);
        FeedPostCardInput input;
        input.post = post("null", "");
        input.canReport = true;
        const FeedPostCardLayout card(input, 500);
        // EXPECT is used here because ASSERT needs a function that returns nothing, and this
        // lambda returns a width.
        EXPECT_EQ(card.menuRect().size(), QSizeF(28, 28));
        QImage image(500, int(card.height()) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            card.paint(painter, {}, colors, [](const QUrl&) { return QImage(); }, Date::now());
        }
        // The area reaches ten points past the frame for the larger symbol, and is then cut to the
        // image so that no pixel outside it is read.
        const QRect area = card.menuRect().adjusted(-10, -10, 10, 10).toAlignedRect() & image.rect();
        int left = -1, right = -1;
        // Goes column by column and leaves a column at its first match: left keeps the first
        // matching column and right the last. Matches from 470 to 484 give a width of 15, with the
        // gaps between the dots included.
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (test::nearColour(image.pixelColor(x, y), colors.textSecondary)) {
                    if (left < 0)
                        left = x;
                    right = x;
                    break;
                }
        // Without this check, finding nothing would give -1 - -1 + 1 = 1, a width that was never
        // painted.
        return left < 0 ? 0 : right - left + 1;
    };
    const int plain = dotsWidth(1.0);
    const int large = dotsWidth(2.0);
    ASSERT_GT(plain, 8);
    EXPECT_NEAR(double(large) / plain, 2.0, 0.3);
}

// A post's text is selected as text is: a drag selects what it passes (and opens no link it
// began on), a double click a word, Ctrl+C copies it, and a click elsewhere lets it go.
TEST(FeedPostList, APostsTextIsSelectedByDragOrDoubleClickAndCopied)
{
    QStringList opened;
    FeedPostList::Actions actions;
    actions.openLink = [&](const QUrl& url) { opened << url.toString(); };
    FeedPostList list(actions);
    list.resize(600, 500);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    FeedPostCardInput card;
    card.post = post("null", "Пироги готовы https://example.org/a");
    list.setCards({card});
    const FeedPostCardLayout* layout = list.layoutOf(QStringLiteral("p1"));
    ASSERT_TRUE(layout && layout->hasText());
    // Where the text starts in the viewport: the card's corner plus the text's offset within the
    // card.
    const QPointF text = list.cardRect(QStringLiteral("p1")).topLeft() + layout->textRect().topLeft();
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body));
    const double middle = metrics.height() / 2;
    // Gives the point on the first line just after the given words, measured in the body font the
    // text is set in. It holds only while the text stays on one line, as it does at this width.
    const auto at = [&](const QString& before) { return (text + QPointF(metrics.horizontalAdvance(before), middle)).toPoint(); };

    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at(QString()) + QPoint(1, 0));
    // One pixel past the end of the word puts the pointer beyond its last letter but short of the
    // next word, so the selection ends without the space.
    QTest::mouseMove(list.viewport(), at(QStringLiteral("Пироги")) + QPoint(1, 0));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at(QStringLiteral("Пироги")) + QPoint(1, 0));
    EXPECT_EQ(list.selectedText(), QStringLiteral("Пироги"));
    // The clipboard is emptied first, so that text left from elsewhere cannot pass for the copied
    // word.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Пироги"));

    // The point falls after the second letter of the next word, and the whole word must be
    // selected from there.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at(QStringLiteral("Пироги го")));
    EXPECT_EQ(list.selectedText(), QStringLiteral("готовы"));

    // Dragged from inside the link across it: a selection, not a click of the link.
    const QPoint inLink = at(QStringLiteral("Пироги готовы https"));
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, inLink);
    QTest::mouseMove(list.viewport(), at(QStringLiteral("Пироги готовы https://example.org/a")) + QPoint(2, 0));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {},
                        at(QStringLiteral("Пироги готовы https://example.org/a")) + QPoint(2, 0));
    // The drag began on the link, so the release must be taken as the end of a selection and not
    // as a click.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(list.selectedText().endsWith(QStringLiteral("example.org/a"))) << list.selectedText().toStdString();
    // A click on the link opens it and ends the selection, also when the pointer wobbles.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, inLink);
    // Five pixels along the same link still count as a click, unlike the drag above that ran to
    // the link's end.
    QTest::mouseMove(list.viewport(), inLink + QPoint(5, 0));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, inLink + QPoint(5, 0));
    // One entry in total, so neither the earlier drags nor the double click opened anything.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_TRUE(list.selectedText().isEmpty());
}
