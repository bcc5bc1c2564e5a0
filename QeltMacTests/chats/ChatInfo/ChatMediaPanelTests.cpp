/*
 * Tests the chat's media panel at three levels: static text, address and column rules called
 * directly; the layout, menus and hits of a shown canvas; and pixels grabbed from it. A widget
 * test builds a store from made-up messages, wraps a panel over it in ShownPanel, then clicks,
 * runs menu entries or repaints and reads the result. Panels get the fixture's media context by
 * address, so a picture loader or viewer put there also reaches a panel that already exists.
 * Stores and stubs are declared before the panels that use them, so that they are destroyed after
 * them.
 */
#include "ChatInfo/ChatMediaPanel.h"

#include "ChatInfo/MediaFavorites.h"
#include "Harness/InkHeight.h"
#include "MediaPanelFixture.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

using Tab = ChatMediaPanel::Tab;
using Hit = ChatMediaCanvas::Hit;

// Installs the application's pictures in the test's media context: answers nothing and
// counts what is asked, with the address rule given.
struct CountingPictures {
    // The default address rule is an empty function, which leaves the context without a rule; a
    // test that needs one passes it in.
    explicit CountingPictures(ChatMediaContext& media,
                              std::function<std::optional<QUrl>(const Attachment&)> address = {})
        : media(media)
    {
        media.pictures.address = std::move(address);
        // The completion handler is dropped, so no picture ever arrives and the cells keep the
        // face they have without one. The lambda holds this object's address, so the object must
        // not move while the loader is installed.
        media.pictures.load = [this](const QUrl& url, QObject*, std::function<void(const QImage&)>) { asked << url; };
    }
    // Clears both functions because the context outlives this object and the loader would
    // otherwise point at a dead one. Declare it before the panel, so that the panel goes first.
    ~CountingPictures() { media.pictures = {}; }
    ChatMediaContext& media;
    QList<QUrl> asked;
};

// Owns a panel that is already shown and sized, over a store and a context it merely points to.
// With no callback given, the panel gets an empty show-in-chat function.
struct ShownPanel {
    ShownPanel(const ChatMediaContext& media, ChatInfoStore* store, bool starred, ChatMediaPanel::ShowInChat show = {})
        : panel(store, starred, std::move(show), &media)
    {
        // A width of 350 gives the grid three columns: three of at least 100 with two gaps of 2
        // need 304, four would need 406.
        panel.resize(350, 600);
        panel.show();
        // Delivers the pending show and resize events, so that the layout is worked out before a
        // test reads it.
        QCoreApplication::processEvents();
    }
    ChatMediaCanvas& canvas() { return *panel.canvas(); }
    // Keeps the menu's own order, which the tests rely on when they pick the favourite entry by
    // its position.
    QStringList menuTitles(const Hit& hit)
    {
        QStringList titles;
        for (const auto& entry : canvas().menuFor(hit))
            titles << entry.title;
        return titles;
    }
    // Finds the entry by its exact title in a freshly built menu and runs the first match. A
    // missing title records a failure without stopping the test, so later checks still run.
    void runMenu(const Hit& hit, const QString& title)
    {
        for (const auto& entry : canvas().menuFor(hit)) {
            if (entry.title == title)
                return entry.run();
        }
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    }
    QStringList headerTitles()
    {
        QStringList out;
        for (const auto& h : canvas().layout().headers)
            out << h.title;
        return out;
    }
    ChatMediaPanel panel;
};

// Waits for the favourite notice that follows a toggle.
void toggleAndWait(ShownPanel& shown, const Hit& hit, const QString& title)
{
    // The spy must exist before the entry runs. A notice sent during the run is then already
    // counted, and waiting for another one would time out; one sent later is caught by the wait of
    // up to five seconds.
    QSignalSpy notice(shown.panel.media()->favorites, &MediaFavoritesNotifier::mediaFavoritesChanged);
    shown.runMenu(hit, title);
    // A fatal assertion here leaves this helper but not the test that called it.
    ASSERT_TRUE(notice.count() > 0 || notice.wait(5000));
    QCoreApplication::processEvents();
}

// Two messages with three photos: m1 holds two, so a test can tell a star on the message from a
// star on one picture. Gallery ids join message and address, as in "m1|/a.jpg".
std::vector<ChatMessage> twoPhotoConversation()
{
    return {
        chatMessage(u"m1"_qs, at(2024, 3, 1), {attachment(u"image"_qs, u"/a.jpg"_qs), attachment(u"image"_qs, u"/b.jpg"_qs)}),
        chatMessage(u"m2"_qs, at(2024, 3, 2), {attachment(u"image"_qs, u"/c.jpg"_qs)}),
    };
}

} // namespace

TEST(ChatMediaPanelTabs, TakeExactlyTheirThreeTitles)
{
    QStringList titles;
    for (const Tab tab : ChatMediaPanel::allTabs)
        titles << ChatMediaPanel::rawValue(tab);
    EXPECT_EQ(titles, (QStringList{u"Медиа"_qs, u"Ссылки"_qs, u"Документы"_qs}));
    // Title and tab must convert both ways without loss.
    for (const Tab tab : ChatMediaPanel::allTabs)
        EXPECT_EQ(ChatMediaPanel::tabFromRawValue(ChatMediaPanel::rawValue(tab)), tab);
    // The lookup is exact: lower case, an empty string, a trailing space and an English word each
    // give no tab.
    for (const QString& raw : {u"медиа"_qs, u""_qs, u"Медиа "_qs, u"media"_qs})
        EXPECT_FALSE(ChatMediaPanel::tabFromRawValue(raw).has_value()) << raw.toStdString();
}

TEST(ChatMediaPanelRules, LinesOfRowsAndCells)
{
    // A fixed offset of three hours. 22:05 on 31 January in UTC becomes 01:05 on 1 February, so
    // the zone has to change the day and month as well as the hour.
    const QTimeZone moscow(3 * 3600);
    // The sender's name is just blanks, which counts as no name and brings in the general word.
    ChatMessage blank = chatMessage(u"m1"_qs, at(2024, 1, 31, 22, 5), {}, std::nullopt, u" \t "_qs);
    EXPECT_EQ(ChatMediaPanel::senderLine(blank, QTimeZone::utc()), u"Участник · 31.01.2024, 22:05"_qs);
    // The store's zone, not the computer's.
    EXPECT_EQ(ChatMediaPanel::senderLine(blank, moscow), u"Участник · 01.02.2024, 01:05"_qs);
    // Blanks around a real name are cut off, the tab included.
    ChatMessage named = chatMessage(u"m2"_qs, at(2024, 1, 1, 9), {}, std::nullopt, u"  Олег\t"_qs);
    EXPECT_EQ(ChatMediaPanel::senderLine(named, QTimeZone::utc()), u"Олег · 01.01.2024, 09:00"_qs);

    // Without a name the title falls back to a general word, and without a size the subtitle
    // starts at the sender, with no stray separator.
    const DocEntry bare{named, attachment(u"file"_qs, u"/d"_qs)};
    EXPECT_EQ(ChatMediaPanel::documentTitle(bare), u"Файл"_qs);
    EXPECT_EQ(ChatMediaPanel::documentSubtitle(bare, QTimeZone::utc()), u"Олег · 01.01.2024, 09:00"_qs);
    const DocEntry full{named, attachment(u"file"_qs, u"/d"_qs, u"План.pdf"_qs, 1'540'000)};
    EXPECT_EQ(ChatMediaPanel::documentTitle(full), u"План.pdf"_qs);
    EXPECT_EQ(ChatMediaPanel::documentSubtitle(full, QTimeZone::utc()), u"1,5 МБ · Олег · 01.01.2024, 09:00"_qs);

    // Units go by thousands, not 1024: 999 is still bytes and 1000 is one kilobyte. Kilobytes are
    // whole (48 213 gives 48), megabytes have up to one decimal (1 540 000 gives 1,5) and
    // gigabytes up to two. A zero decimal is dropped, so 2 000 000 reads as 2, and the decimal
    // sign is a comma.
    const struct {
        qint64 bytes;
        QString text;
    } sizes[] = {{0, u"0 байт"_qs},         {999, u"999 байт"_qs},    {1000, u"1 КБ"_qs},
                 {48'213, u"48 КБ"_qs},     {999'400, u"999 КБ"_qs},  {2'000'000, u"2 МБ"_qs},
                 {1'540'000, u"1,5 МБ"_qs}, {3'250'000'000, u"3,25 ГБ"_qs}};
    for (const auto& c : sizes)
        EXPECT_EQ(ChatMediaPanel::sizeText(c.bytes), c.text) << c.bytes;
}

TEST(ChatMediaPanelRules, ThumbnailsAndDocumentsResolveOnlyUsableAddresses)
{
    // A video without a preview gives no thumbnail address at all; the film's own address is not
    // used in its place.
    Attachment video = attachment(u"video"_qs, u"https://cdn.example/v.mp4"_qs);
    EXPECT_FALSE(ChatMediaPanel::thumbnailURL(video).has_value());
    video.thumbUrl = u"https://cdn.example/v.jpg"_qs;
    EXPECT_EQ(ChatMediaPanel::thumbnailURL(video), QUrl(u"https://cdn.example/v.jpg"_qs));
    // Only the exact kind "video" takes the preview.
    Attachment other = video;
    other.kind = u"Video"_qs;
    EXPECT_EQ(ChatMediaPanel::thumbnailURL(other), QUrl(u"https://cdn.example/v.mp4"_qs));
    // Compares just the path, so the check does not depend on what a relative address is resolved
    // against.
    EXPECT_EQ(ChatMediaPanel::thumbnailURL(attachment(u"image"_qs, u"/p.jpg"_qs))->path(), u"/p.jpg"_qs);

    // The scheme has to match as a whole. The last address below starts with the letters "http",
    // yet its scheme is another one, so a test of the text's beginning would not be enough.
    EXPECT_TRUE(ChatMediaPanel::documentURL(attachment(u"file"_qs, u"https://a.ru/x.pdf"_qs)).has_value());
    EXPECT_FALSE(ChatMediaPanel::documentURL(attachment(u"file"_qs, u""_qs)).has_value());
    // Nothing on this machine is opened from a message.
    EXPECT_FALSE(ChatMediaPanel::documentURL(attachment(u"file"_qs, u"httpfile:///etc/passwd"_qs)).has_value());

    // A message without attachments still needs a gallery item, because showing a message in the
    // chat takes one. The placeholder is a file with an empty address.
    const ChatGalleryItem placeholder = ChatMediaPanel::itemForMessage(chatMessage(u"m"_qs, at(2024, 1, 1)));
    EXPECT_EQ(placeholder.attachment.kind, u"file"_qs);
    EXPECT_EQ(placeholder.attachment.url, u""_qs);
    // Tests whether the optionals are set, not their contents: a size of 0 or an empty name would
    // fail here too.
    EXPECT_FALSE(placeholder.attachment.name || placeholder.attachment.size || placeholder.attachment.thumbUrl);
}

TEST(ChatMediaCanvasGrid, ColumnsAreAtLeastAHundredWideWithTwoBetween)
{
    // n columns need 100n + 2(n - 1) points, so the count is (width + 2) / 102 rounded down, and
    // at least 1. Width 201 gives 203 / 102, one column; 202 gives 204 / 102, exactly two; 0 is
    // raised to one.
    const struct {
        double width;
        int columns;
    } cases[] = {{0, 1}, {99, 1}, {201, 1}, {202, 2}, {304, 3}, {350, 3}, {406, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ChatMediaCanvas::columnsFor(c.width), c.columns) << c.width;
}

TEST_F(MediaPanelTest, ANewPanelStartsOnMediaAndTheFavouritesModeHasNoPicker)
{
    const auto store = storeWith(twoPhotoConversation());
    ShownPanel normal(mediaContext, store.get(), false);
    EXPECT_EQ(normal.panel.tab(), Tab::media);
    ASSERT_NE(normal.panel.picker(), nullptr);
    EXPECT_TRUE(normal.panel.segment(Tab::media)->isChecked());
    // Goes through the real segment button, so the wiring from the picker to the tab is tested
    // along with the state.
    QTest::mouseClick(normal.panel.segment(Tab::links), Qt::LeftButton);
    EXPECT_EQ(normal.panel.tab(), Tab::links);
    EXPECT_EQ(normal.panel.shownTab(), Tab::links);

    // The chosen tab belongs to the panel, not to the store: the first panel is on links by now,
    // and a second one over the same store still starts on media.
    ShownPanel again(mediaContext, store.get(), false);
    EXPECT_EQ(again.panel.tab(), Tab::media);

    ShownPanel favorites(mediaContext, store.get(), true);
    EXPECT_EQ(favorites.panel.picker(), nullptr);
    // The favourites mode has no sections to switch between, so a tab set from code does not
    // change what is shown.
    favorites.panel.setTab(Tab::docs);
    EXPECT_EQ(favorites.panel.shownTab(), Tab::media);
    // The store has three photos but no starred message, so the note concerns favourites, not the
    // whole chat.
    EXPECT_EQ(favorites.canvas().layout().note, ChatMediaPanel::favoritesEmptyText);
}

TEST_F(MediaPanelTest, EachEmptySectionHasItsOwnNote)
{
    // One store without messages serves the four cases, so the mode and the tab alone decide the
    // note.
    const auto store = storeWith({});
    const struct {
        bool starred;
        Tab tab;
        QString note;
    } cases[] = {
        {false, Tab::media, u"Фото и видео из этой переписки появятся здесь."_qs},
        {true, Tab::media,
         u"Здесь будут фото и видео, добавленные в избранное. Добавить можно в просмотре фото: «В избранное»."_qs},
        {false, Tab::links, u"Ссылки из этой переписки появятся здесь."_qs},
        {false, Tab::docs, u"Файлы из этой переписки появятся здесь."_qs},
    };
    for (const auto& c : cases) {
        ShownPanel shown(mediaContext, store.get(), c.starred);
        shown.panel.setTab(c.tab);
        EXPECT_EQ(shown.canvas().layout().note, c.note);
        // The note wraps to its whole height inside the padding.
        EXPECT_GT(shown.canvas().layout().noteRect.height(), 0);
        EXPECT_EQ(shown.canvas().layout().noteRect.top(), ChatMediaCanvas::notePadding);
    }
}

TEST_F(MediaPanelTest, MonthsOfDifferentYearsAreSeparateSectionsNewestFirstWithPinnedHeaders)
{
    std::vector<ChatMessage> messages;
    // Ids a0 to a11 fall on 1 to 12 March 2024, one photo a day, which makes a11 the newest of its
    // section.
    for (int i = 0; i < 12; ++i)
        messages.push_back(chatMessage(u"a%1"_qs.arg(i), at(2024, 3, 1 + i), {attachment(u"image"_qs, u"/a%1.jpg"_qs.arg(i))}));
    // The newer year is added after 2024 and the older month last, so the expected section order
    // cannot come from the order of adding.
    messages.push_back(chatMessage(u"b"_qs, at(2025, 3, 1), {attachment(u"image"_qs, u"/b.jpg"_qs)}));
    messages.push_back(chatMessage(u"c"_qs, at(2024, 2, 1), {attachment(u"image"_qs, u"/c.jpg"_qs)}));
    const auto store = storeWith(messages);
    ShownPanel shown(mediaContext, store.get(), false);
    // The same month of two years must not merge, so the year is part of the section.
    EXPECT_EQ(shown.headerTitles(), (QStringList{u"Март 2025"_qs, u"Март 2024"_qs, u"Февраль 2024"_qs}));

    const ChatMediaCanvas::Layout& layout = shown.canvas().layout();
    // The cells run through the sections in order: index 0 is March 2025, 1 to 12 are March 2024
    // from a11 down to a0, and 13 is February.
    ASSERT_EQ(layout.cells.size(), 14u);
    EXPECT_EQ(layout.columns, ChatMediaCanvas::columnsFor(shown.canvas().viewport()->width()));
    // Newest first, 2 points between cells and rows, squares.
    const auto& first = layout.cells[1];
    const auto& second = layout.cells[2];
    EXPECT_EQ(shown.canvas().shown().media[size_t(first.item)].message.id, u"a11"_qs);
    EXPECT_DOUBLE_EQ(second.rect.left() - first.rect.right(), ChatMediaCanvas::gap);
    EXPECT_DOUBLE_EQ(first.rect.width(), first.rect.height());
    EXPECT_GE(first.rect.width(), ChatMediaCanvas::minColumn);
    // One whole row further on is the cell straight below: with three columns that is index 4,
    // still inside the twelve of March 2024.
    const auto& below = layout.cells[1 + size_t(layout.columns)];
    EXPECT_DOUBLE_EQ(below.rect.top() - first.rect.bottom(), ChatMediaCanvas::gap);

    // Scrolled into the second section, its header stays on top and covers the cells under it.
    QScrollBar* bar = shown.canvas().verticalScrollBar();
    // Fourteen photos in sections of 1, 12 and 1 take six rows of three columns, more than the 600
    // points of the panel. Without a range to scroll, setValue would stay at 0 and the pinned
    // header would be the first one.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(int(layout.headers[1].rect.top() + layout.headers[1].rect.height() + 10));
    const auto pinned = shown.canvas().pinnedHeader();
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(pinned->title, u"Март 2024"_qs);
    // The pinned rectangle is in content coordinates, so sitting at the top of the view means a
    // top equal to the scroll value.
    EXPECT_EQ(pinned->rect.top(), bar->value());
    // A point 2 below the top edge falls on the pinned header, and a default Hit means that
    // nothing there can be clicked.
    EXPECT_EQ(shown.canvas().hitAt(QPointF(20, 2)), Hit{});
}

TEST_F(MediaPanelTest, FavouritesBelongToTheMessageAndFollowTheStore)
{
    // Both panels exist before anything is starred, so the later checks show that they follow
    // changes instead of reading the store once.
    const auto store = storeWith(twoPhotoConversation());
    ShownPanel normal(mediaContext, store.get(), false);
    ShownPanel favorites(mediaContext, store.get(), true);
    // Turns a gallery id into a hit. The index counts within what this panel shows, so it differs
    // between the panels and must be looked up again after a toggle.
    const auto cellOf = [&](ShownPanel& shown, const QString& id) {
        const auto& media = shown.canvas().shown().media;
        for (size_t i = 0; i < media.size(); ++i) {
            if (media[i].id() == id)
                return Hit{Hit::Kind::media, qsizetype(i)};
        }
        return Hit{};
    };
    EXPECT_EQ(normal.menuTitles(cellOf(normal, u"m1|/a.jpg"_qs)),
              (QStringList{u"Показать в чате"_qs, u"Добавить в избранное"_qs}));

    toggleAndWait(normal, cellOf(normal, u"m1|/b.jpg"_qs), u"Добавить в избранное"_qs);
    // Starring b.jpg records the message's id alone, which is why a.jpg of the same message
    // changes its menu entry below.
    EXPECT_EQ(store->starredIds(), QSet<QString>{u"m1"_qs});
    // value(1) yields an empty string when the menu is too short, so a missing entry fails the
    // comparison instead of reading past the end.
    for (const QString& id : {u"m1|/a.jpg"_qs, u"m1|/b.jpg"_qs})
        EXPECT_EQ(normal.menuTitles(cellOf(normal, id)).value(1), u"Убрать из избранного"_qs) << id.toStdString();
    EXPECT_EQ(normal.menuTitles(cellOf(normal, u"m2|/c.jpg"_qs)).value(1), u"Добавить в избранное"_qs);
    // Went from no cells to two through a star set in the other panel. Asserted because a cell of
    // this panel is used next.
    ASSERT_EQ(favorites.canvas().layout().cells.size(), 2u);
    EXPECT_FALSE(favorites.canvas().layout().note.has_value());

    // Removing it in the favourites mode takes both cells away and shows the note.
    toggleAndWait(favorites, cellOf(favorites, u"m1|/a.jpg"_qs), u"Убрать из избранного"_qs);
    EXPECT_TRUE(favorites.canvas().layout().cells.empty());
    EXPECT_EQ(favorites.canvas().layout().note, ChatMediaPanel::favoritesEmptyText);
}

TEST_F(MediaPanelTest, OpeningMediaGoesToTheViewerOnTheWholeGalleryOrElseToTheChat)
{
    const auto store = storeWith(twoPhotoConversation());
    // The star is finished before the panel is built, so the panel starts with its one cell.
    runTask(store->toggleStar(u"m2"_qs));
    QList<QString> shownInChat;
    ShownPanel favorites(mediaContext, store.get(), true, [&](const ChatGalleryItem& item) { shownInChat << item.id(); });
    ASSERT_EQ(favorites.canvas().layout().cells.size(), 1u);
    // The view is not scrolled, so content coordinates can be used as viewport coordinates for the
    // click.
    const QPointF centre = favorites.canvas().layout().cells[0].rect.center();

    // No viewer yet: the click shows the message.
    QTest::mouseClick(favorites.canvas().viewport(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(shownInChat, QList<QString>{u"m2|/c.jpg"_qs});

    std::vector<ChatGalleryItem> viewed;
    qsizetype position = -1;
    // Set after the panel was made and still used, since the panel looks in the context at the
    // time of the click.
    mediaContext.openMediaViewer = [&](const std::vector<ChatGalleryItem>& items, qsizetype at) {
        viewed = items;
        position = at;
    };
    QTest::mouseClick(favorites.canvas().viewport(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    // The function refers to this test's locals, while the context is part of the fixture and
    // outlives them.
    mediaContext.openMediaViewer = {};
    // The viewer gets the three photos of the chat although the panel shows just the starred one.
    // They come oldest first (a, b, c), so the clicked c.jpg is at position 2, not at its cell
    // index 0.
    ASSERT_EQ(viewed.size(), 3u);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(viewed[size_t(position)].id(), u"m2|/c.jpg"_qs);
    // Still the one call from the first click: with a viewer present the chat is not asked as
    // well.
    EXPECT_EQ(shownInChat.size(), 1);
    EXPECT_EQ(favorites.canvas().toolTipFor({Hit::Kind::media, 0}), u"02.03.2024, 12:00"_qs);
}

TEST_F(MediaPanelTest, OnlyCellsOnScreenAskForPicturesAndAVideoWithoutPreviewAsksNothing)
{
    CountingPictures images(mediaContext);
    std::vector<ChatMessage> messages;
    // Three hundred photos make a hundred rows at three columns, far more than the view can hold.
    for (int i = 0; i < 300; ++i)
        messages.push_back(chatMessage(u"p%1"_qs.arg(i), at(2024, 1, 1), {attachment(u"image"_qs, u"/p%1.jpg"_qs.arg(i))}));
    messages.push_back(chatMessage(u"v"_qs, at(2024, 2, 1), {attachment(u"video"_qs, u"/v.mp4"_qs)}));
    const auto store = storeWith(messages);
    {
        ShownPanel shown(mediaContext, store.get(), false);
        shown.canvas().viewport()->repaint();
        const qsizetype onScreen = qsizetype(images.asked.size());
        EXPECT_GT(onScreen, 0);
        // The view of 600 points fits about five rows of three, so a few rows beyond it would
        // still pass and loading the whole gallery would not.
        EXPECT_LT(onScreen, 60);
        for (const QUrl& url : images.asked)
            EXPECT_FALSE(url.path().endsWith(u".mp4"_qs));
        // The newest cell is the video: card colour with the white play symbol in its middle.
        const QImage face = shown.canvas().viewport()->grab().toImage();
        const QRectF videoCell = shown.canvas().layout().cells[0].rect;
        // Three points inside the corner is clear of the symbol, so it shows the plain card.
        EXPECT_EQ(face.pixelColor(videoCell.topLeft().toPoint() + QPoint(3, 3)), ViewTheme::current().colors().card);
        // Eight points above the centre is still inside the 26-point symbol, whose radius is 13.
        EXPECT_EQ(face.pixelColor(videoCell.center().toPoint() + QPoint(0, -8)), QColor(Qt::white));
    }
}

// A video cell's play symbol casts a soft shadow, black at 0.33 blurred 2 all round: beside
// the white disc the card is darkened over a few points, by less than half the 0.33 (a blur
// is at half at the disc's edge, under the disc), not by a hard ring.
TEST_F(MediaPanelTest, AVideosPlaySymbolCastsASoftShadowAllRound)
{
    const auto store = storeWith({chatMessage(u"v"_qs, at(2024, 2, 1), {attachment(u"video"_qs, u"/v.mp4"_qs)})});
    ShownPanel shown(mediaContext, store.get(), false);
    shown.canvas().viewport()->repaint();
    const QImage face = shown.canvas().viewport()->grab().toImage();
    // The image is in device pixels and the layout in points, so positions and widths are
    // multiplied by this ratio.
    const qreal ratio = face.devicePixelRatio();
    const QRectF cell = shown.canvas().layout().cells[0].rect;
    const int y = int(std::lround(cell.center().y() * ratio));
    const int right = int(std::floor(cell.right() * ratio)) - 2;
    // The reference brightness, read near the cell's right edge, far from the symbol.
    const double card = face.pixelColor(right, y).valueF();
    // The shade divides by this value, and on an almost black card a black shadow could not be
    // measured.
    ASSERT_GT(card, 0.05);
    // The share of the card's brightness that is gone, which for black laid over it equals the
    // black's opacity: 0.9 on a card of 1.0 gives 0.1. The white disc is no darker than the card,
    // so it gives zero or less and ends the band.
    const auto shade = [&](int x) { return 1 - face.pixelColor(x, y).valueF() / card; };
    // From the cell's right edge inwards: the card, then the shadow's band, then the disc.
    int x = right;
    // Stopping at the centre keeps the walk inside the cell when there is no shadow; the band is
    // then empty and the width check fails.
    while (x > cell.center().x() * ratio && shade(x) < 0.005)
        --x;
    const int outer = x;
    double deepest = 0;
    while (x > cell.center().x() * ratio && shade(x) >= 0.005)
        deepest = std::max(deepest, shade(x--));
    // Width of the band in pixels, at least 2 points: 4 pixels at a ratio of 2. A thin hard ring
    // would be too narrow.
    EXPECT_GE(outer - x, int(std::lround(2 * ratio)));
    // Lower and upper limits together: there must be a visible shadow, and it must stay under 0.33
    // × 0.45, about 0.149, where the half reached at the disc's edge is 0.165.
    EXPECT_GT(deepest, 0.02);
    // The disc covers the shadow's edge, where a blur is at half: outside it, less than that.
    EXPECT_LT(deepest, 0.33 * 0.45);
}

// The play symbol (26 points) and a row's symbol (15 points) keep their sizes at any text
// scale, as the cell and the 34-point tile do.
TEST_F(MediaPanelTest, TheSymbolsKeepTheirSizesWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole process. The guard puts the scale back even when an
    // assertion leaves the test early, so that other tests do not run at 1.6.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto store = storeWith({chatMessage(u"v"_qs, at(2024, 2, 1), {attachment(u"video"_qs, u"/v.mp4"_qs)}),
                                  chatMessage(u"f"_qs, at(2024, 1, 1), {attachment(u"file"_qs, u"/x.pdf"_qs)})});
    // The painted heights of the play symbol in the video's cell and of the row's symbol in its tile.
    const auto heights = [&](double scale) {
        // The scale is set before the panel is built, so its first layout already uses it.
        theme.setTextScale(scale);
        ShownPanel shown(mediaContext, store.get(), false);
        shown.canvas().viewport()->repaint();
        QImage face = shown.canvas().viewport()->grab().toImage();
        face.setDevicePixelRatio(1);
        // The disc with its shadow: what differs from the card.
        const QColor card = ViewTheme::current().colors().card;
        const int disc = inkedRows(shown.canvas().layout().cells[0].rect.toAlignedRect() & face.rect(),
                                   [&](int x, int y) { return !nearColour(face.pixelColor(x, y), card, 30); });
        shown.panel.setTab(Tab::docs);
        shown.canvas().viewport()->repaint();
        face = shown.canvas().viewport()->grab().toImage();
        face.setDevicePixelRatio(1);
        const QRectF row = shown.canvas().layout().rows[0].rect;
        // A strip of 52 points from the row's left edge, enough for the 34-point tile and a little
        // around it, which keeps the row's text out of the measurement.
        const QRect tile = QRectF(row.left(), row.top(), 12 + 34 + 6, row.height()).toAlignedRect();
        const int symbol = inkHeight(face, tile, ViewTheme::current().colors().primary, 30);
        return std::pair{disc, symbol};
    };
    const auto [disc, symbol] = heights(1.0);
    const auto [largeDisc, largeSymbol] = heights(1.6);
    // Two empty measurements would agree with each other, so both symbols must first be found at
    // the normal scale.
    ASSERT_GT(disc, 10);
    ASSERT_GT(symbol, 6);
    // One pixel allows for rounding. Growing with the text, 26 points would become about 42 and 15
    // would become 24.
    EXPECT_NEAR(largeDisc, disc, 1);
    EXPECT_NEAR(largeSymbol, symbol, 1);
}

TEST_F(MediaPanelTest, CellsAskTheApplicationWhichPictureToLoadAndLoadNoneItRefuses)
{
    // The application's rule: only its own server's pictures.
    CountingPictures images(mediaContext, [](const Attachment& a) -> std::optional<QUrl> {
        // The rule reads the attachment's address, yet the video's preview is what gets loaded
        // below, so a video has to reach the rule with its preview as that address.
        if (!a.url.startsWith(u"/"_qs))
            return std::nullopt;
        return QUrl(u"https://server.example"_qs + a.url);
    });
    Attachment video = attachment(u"video"_qs, u"/v.mp4"_qs);
    video.thumbUrl = u"/v-thumb.jpg"_qs;
    const auto store = storeWith({
        chatMessage(u"m1"_qs, at(2024, 1, 1), {attachment(u"image"_qs, u"https://elsewhere.example/p.jpg"_qs)}),
        chatMessage(u"m2"_qs, at(2024, 1, 2), {video}),
        chatMessage(u"m3"_qs, at(2024, 1, 3), {attachment(u"image"_qs, u"/own.jpg"_qs)}),
    });
    ShownPanel shown(mediaContext, store.get(), false);
    shown.canvas().viewport()->repaint();
    // Newest first: the photo of 3 January, then the video's preview of 2 January. The refused
    // photo of 1 January is absent, and no address repeats however often the cells have been
    // painted.
    EXPECT_EQ(images.asked, (QList<QUrl>{QUrl(u"https://server.example/own.jpg"_qs),
                                         QUrl(u"https://server.example/v-thumb.jpg"_qs)}));
}

TEST_F(MediaPanelTest, LinkAndDocumentRowsOpenCopyAndShowTheirMessage)
{
    // Two links in one text, the second of which cannot be parsed as an address, and a sender name
    // of blanks.
    const ChatMessage textOnly = chatMessage(u"t1"_qs, at(2024, 5, 2), {}, u"https://a.ru и https://[broken"_qs, u"   "_qs);
    // The second file has an empty address, so the documents section lists one row and not two.
    const ChatMessage withFile = chatMessage(
        u"f1"_qs, at(2024, 5, 1), {attachment(u"file"_qs, u"https://files.example/x.pdf"_qs), attachment(u"file"_qs, u""_qs)});
    const auto store = storeWith({textOnly, withFile});
    QList<ChatGalleryItem> shownInChat;
    ShownPanel shown(mediaContext, store.get(), false, [&](const ChatGalleryItem& item) { shownInChat << item; });
    QList<QUrl> opened;
    // Replaces the opening of addresses, so the test records them and no browser starts.
    shown.panel.setOpenURL([&](const QUrl& url) { opened << url; });

    shown.panel.setTab(Tab::links);
    ASSERT_EQ(shown.canvas().layout().rows.size(), 2u);
    // A link that cannot be parsed still gets its row, in the text's order and with its text
    // unchanged.
    ASSERT_EQ(store->index().links[1].url, u"https://[broken"_qs);
    const Hit valid{Hit::Kind::link, 0};
    const Hit broken{Hit::Kind::link, 1};
    EXPECT_EQ(shown.menuTitles(valid), (QStringList{u"Скопировать ссылку"_qs, u"Показать в чате"_qs}));
    // A click anywhere on the row, right of its text too.
    const QRectF row = shown.canvas().layout().rows[0].rect;
    QTest::mouseClick(shown.canvas().viewport(), Qt::LeftButton, {}, QPoint(int(row.right()) - 4, int(row.center().y())));
    QCoreApplication::processEvents();
    // Activated directly, without a click. The list of opened addresses then still has one entry:
    // a broken link opens nothing.
    shown.canvas().activate(broken);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://a.ru"_qs)});
    // Copying uses the text as written, so it works even where opening does not.
    shown.runMenu(broken, u"Скопировать ссылку"_qs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://[broken"_qs);
    shown.runMenu(valid, u"Показать в чате"_qs);
    ASSERT_EQ(shownInChat.size(), 1);
    // A link has no attachment of its own, so the chat is given the placeholder file with an empty
    // address, together with the right message.
    EXPECT_EQ(shownInChat[0].message.id, u"t1"_qs);
    EXPECT_EQ(shownInChat[0].attachment.kind, u"file"_qs);
    EXPECT_EQ(shownInChat[0].attachment.url, u""_qs);

    shown.panel.setTab(Tab::docs);
    ASSERT_EQ(shown.canvas().layout().rows.size(), 1u);
    EXPECT_EQ(shown.menuTitles({Hit::Kind::doc, 0}), QStringList{u"Показать в чате"_qs});
    shown.canvas().activate({Hit::Kind::doc, 0});
    // The second address opened in this test; value() would give an empty one, and fail, if the
    // row had opened nothing.
    EXPECT_EQ(opened.value(1), QUrl(u"https://files.example/x.pdf"_qs));
    shown.runMenu({Hit::Kind::doc, 0}, u"Показать в чате"_qs);
    ASSERT_EQ(shownInChat.size(), 2);
    // Unlike a link, a document row passes its real attachment on.
    EXPECT_EQ(shownInChat[1].attachment.url, u"https://files.example/x.pdf"_qs);
    // A hit left over from another section does nothing.
    shown.canvas().activate({Hit::Kind::link, 5});
    // The stale hit names the links section while documents are shown, and its index is past the
    // two links as well.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace qelt
