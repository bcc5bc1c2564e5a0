/*
 * Checks how a chat message's row is decided, measured and painted. The rules are asked directly
 * for colours, insets, search marks and menu entries. The layouts are built from a message, a
 * style and a width, then asked for their rectangles in row coordinates. Where rectangles can't
 * tell, rows are painted into images, directly or through their kept picture, and the pixels are
 * compared. Small builders supply the messages and inputs, and each test changes only the fields
 * it is about.
 */
#include "ChatFeed/MessageRow.h"

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qelt {

namespace {

// Passing `{}` as the text gives a message with no text at all, which is how the file and call
// rows are made. The other fields are the same for every message, so two rows differ only in what
// a test sets.
ChatMessage make(const QString& id, const QString& sender, std::optional<QString> text)
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c"_qs;
    m.senderId = sender;
    m.senderName = u"Анна"_qs;
    m.text = std::move(text);
    // Five past nine in UTC, the same time that `input` writes out as `timeText`. The two are
    // separate literals: nothing derives one from the other, so change them together.
    m.createdAt = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(9, 5), QTimeZone::utc()).toMSecsSinceEpoch());
    return m;
}

// Ownership is passed in, not worked out from the sender. A test that wants an own row must pass
// `mine` as true and also give the message the sender `me`, so that it agrees with `myId`. Without
// further arguments the row is a direct chat's and stands alone in its series.
MessageRowInput input(ChatMessage m, bool mine, bool group = false, ChatSeriesPosition pos = ChatSeriesPosition::single)
{
    MessageRowInput in;
    in.message = std::move(m);
    in.mine = mine;
    in.groupLayout = group;
    in.position = pos;
    in.timeText = u"09:05"_qs;
    in.myId = u"me"_qs;
    return in;
}

Attachment attachment(const QString& kind)
{
    Attachment a;
    a.kind = kind;
    a.url = u"https://example.org/f"_qs;
    a.name = u"отчёт.pdf"_qs;
    return a;
}

// Turns the matches back into the pieces of text they cover, so a wrong start or length shows as a
// wrong string. Both count UTF-16 code units, as `mid` does: in "😂 café" the match starts at 3,
// since the emoji takes two units and the space one.
QStringList marked(const QString& text, const QString& query)
{
    QStringList out;
    for (const auto& [start, length] : MessageRowRules::searchMatches(text, query))
        out.append(text.mid(start, length));
    return out;
}

// The largest difference of a colour channel between two pictures of one size.
int largestColourDifference(const QImage& painted, const QImage& copied)
{
    // Alpha is left out, as the callers fill both images with an opaque colour first. The loops
    // run over the size of `painted`, so `copied` must be at least as large.
    int most = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor a = painted.pixelColor(x, y), b = copied.pixelColor(x, y);
            most = std::max({most, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                             std::abs(a.blue() - b.blue())});
        }
    return most;
}

} // namespace

TEST(MessageRowRules, ColoursByOwnershipAndEmojiOnly)
{
    // The flags are ownership, then emoji only. An emoji-only bubble has neither fill nor outline,
    // which is why just the alpha of those is compared: the colour under a zero alpha doesn't
    // matter.
    const KitColors c = KitColors::fromPalette(Palette::lightDefault());
    const MessageBubbleColors mine = MessageRowRules::colors(c, true, false);
    EXPECT_EQ(mine.fill, c.primary);
    EXPECT_EQ(mine.ink, c.onPrimary);
    EXPECT_EQ(mine.outline.alpha(), 0);
    const MessageBubbleColors other = MessageRowRules::colors(c, false, false);
    EXPECT_EQ(other.fill, c.surface);
    EXPECT_EQ(other.ink, c.text);
    EXPECT_EQ(other.outline, withOpacity(c.primary, 0.18));
    const MessageBubbleColors emoji = MessageRowRules::colors(c, false, true);
    EXPECT_EQ(emoji.fill.alpha(), 0);
    EXPECT_EQ(emoji.outline.alpha(), 0);
    // Links: the ink on own bubbles, the theme's tint on others', in a light and a dark theme.
    EXPECT_EQ(mine.link, c.onPrimary);
    for (const Palette& palette : {Palette::lightDefault(), Palette::darkDefault()}) {
        const KitColors theme = KitColors::fromPalette(palette);
        EXPECT_EQ(MessageRowRules::colors(theme, false, false).link, kitColor(palette.systemTint()));
    }
}

TEST(MessageRowRules, InsetsEmojiHueAndPadding)
{
    // The first flag is for emoji only, the second for media. With media the sides shrink to 4 and
    // the third value, 6, is what the text adds to them: 4 + 6 = 10, the same distance from the
    // side as in a plain text bubble.
    EXPECT_EQ(MessageRowRules::insets(true, false), (MessageBubbleInsets{4, 0, 0}));
    EXPECT_EQ(MessageRowRules::insets(false, true), (MessageBubbleInsets{4, -2, 6}));
    EXPECT_EQ(MessageRowRules::insets(false, false), (MessageBubbleInsets{10, 0, 0}));
    EXPECT_TRUE(MessageRowRules::isEmojiOnly(make(u"1"_qs, u"a"_qs, u"😂😂"_qs)));
    EXPECT_FALSE(MessageRowRules::isEmojiOnly(make(u"1"_qs, u"a"_qs, u"😂 ok"_qs)));
    // An emoji text stops being emoji only once the message carries an attachment.
    ChatMessage withFile = make(u"1"_qs, u"a"_qs, u"😂"_qs);
    withFile.attachments.push_back(attachment(u"file"_qs));
    EXPECT_FALSE(MessageRowRules::isEmojiOnly(withFile));
    // Pins the index made from the sender's id. A change in how it is computed would give people
    // other colours than they had, even if each colour by itself were still valid.
    EXPECT_EQ(MessageRowRules::senderHueIndex(u"abc"_qs), 4);
    const QColor hue = MessageRowRules::senderColor(u"abc"_qs, false);
    // Hue and brightness go through QColor's own storage, so they are compared with a small
    // tolerance instead of exactly.
    EXPECT_NEAR(hue.hsvHueF(), 0.45, 0.01);
    EXPECT_NEAR(hue.valueF(), 0.55, 0.01);
    EXPECT_NEAR(MessageRowRules::senderColor(u"abc"_qs, true).valueF(), 0.85, 0.01);
    // The pair is a place in a series, start first and end second. A row that starts a series gets
    // 8 above it and one that continues it gets 2; the layout adds its own 1 to these, giving the
    // 9 and 3 checked further down.
    EXPECT_EQ(MessageRowRules::topPadding({true, false}), 8);
    EXPECT_EQ(MessageRowRules::topPadding({false, true}), 2);
}

TEST(MessageRowRules, TimeIsOnTheTwentyFourHourClockInTheGivenZone)
{
    // Only the time of this message is used. Tokyo is nine hours ahead of UTC with no summer time,
    // so 09:05 becomes 18:05 on any day; a twelve-hour clock would give 06:05 there.
    const Date morning = make(u"1"_qs, u"a"_qs, {}).createdAt;
    EXPECT_EQ(MessageRowRules::timeText(morning, QTimeZone::utc()), u"09:05"_qs);
    EXPECT_EQ(MessageRowRules::timeText(morning, QTimeZone(QByteArrayLiteral("Asia/Tokyo"))), u"18:05"_qs);
}

// A query is trimmed and must then hold at least two characters as the user sees them. Case and
// accents are ignored in both directions, yet a mark covers the text as it is written: "ел" marks
// "ёл", and "ёл" marks "ел".
TEST(MessageRowRules, SearchMarksEveryNonOverlappingMatch)
{
    struct Case {
        QString text, query;
        QStringList marks;
    };
    // The repeated letters show that the search goes on after the end of a match, not one letter
    // after its start. "аааа" with "аа" gives matches at 0 and 2; "ааа" gives just the one at 0,
    // because a match at 1 would overlap it.
    const std::vector<Case> cases{
        {u"Привет мир"_qs, u"п"_qs, {}},
        {u"Привет, ПРИвет"_qs, u"  пр \n"_qs, {u"Пр"_qs, u"ПР"_qs}},
        {u"ёлка и елка"_qs, u"ел"_qs, {u"ёл"_qs, u"ел"_qs}},
        {u"елка"_qs, u"ёл"_qs, {u"ел"_qs}},
        {u"аааа"_qs, u"аа"_qs, {u"аа"_qs, u"аа"_qs}},
        {u"ааа"_qs, u"аа"_qs, {u"аа"_qs}},
        {u"😂 café"_qs, u"cafe"_qs, {u"café"_qs}},
        {u"нет совпадений"_qs, u"xyz"_qs, {}},
        // One character as the user sees it, though it takes two code units.
        {u"😀 и 😀"_qs, u"😀"_qs, {}},
        {u"ёлка"_qs, u"е\u0308"_qs, {}},
        {u"😀😀 и 😀"_qs, u"😀😀"_qs, {u"😀😀"_qs}},
    };
    // The text and query are printed on a failure, since a loop over cases would otherwise not
    // tell which one broke.
    for (const Case& c : cases)
        EXPECT_EQ(marked(c.text, c.query), c.marks) << c.text.toStdString() << " / " << c.query.toStdString();
}

TEST(MessageRowRules, AQueryOfMarksAloneMarksNothing)
{
    // Combining accents alone: one character as the user sees it, and nothing once folded.
    EXPECT_TRUE(MessageRowRules::searchMatches(u"текст"_qs, u"\u0301\u0301"_qs).isEmpty());
}

TEST(MessageRowRules, HoverClickAndMenu)
{
    // The button needs the first flag set and both others clear; each of the next lines breaks one
    // of these conditions.
    EXPECT_TRUE(MessageRowRules::showsHoverButton(true, false, false));
    EXPECT_FALSE(MessageRowRules::showsHoverButton(true, true, false));
    EXPECT_FALSE(MessageRowRules::showsHoverButton(true, false, true));
    EXPECT_FALSE(MessageRowRules::showsHoverButton(false, false, false));
    EXPECT_TRUE(MessageRowRules::clickToggles(true, u"m1"_qs));
    // An id beginning with `local_` doesn't toggle on a click, even where a click on `m1` does.
    EXPECT_FALSE(MessageRowRules::clickToggles(true, u"local_1"_qs));
    EXPECT_FALSE(MessageRowRules::clickToggles(false, u"m1"_qs));

    using K = MessageMenuEntry::Kind;
    ChatMessage m = make(u"m1"_qs, u"a"_qs, u"x"_qs);
    m.attachments.push_back(attachment(u"file"_qs));
    // The destructive action is put between two others on purpose, so that the divider it brings
    // can be told from one at the start or the end of the actions.
    const ChatMessageMenu menu{true,
                               {ChatMessageAction::of(ChatMessageAction::Kind::reply),
                                ChatMessageAction::of(ChatMessageAction::Kind::remove),
                                ChatMessageAction::of(ChatMessageAction::Kind::copy)}};
    // The expected list below holds a divider only because this action is destructive. If that
    // changed, the test would stop here and not at a puzzling difference of lists.
    ASSERT_TRUE(ChatMessageAction::of(ChatMessageAction::Kind::remove).isDestructive());
    const auto entries = MessageRowRules::menuEntries(menu, m, false, true);
    std::vector<K> kinds;
    for (const auto& e : entries)
        kinds.push_back(e.kind);
    // Attachments, reactions and actions are set apart by dividers, and one more stands before the
    // destructive action but none after it. By index: 4 is reply, 5 the divider, 6 remove and 7
    // copy.
    EXPECT_EQ(kinds, (std::vector<K>{K::attachments, K::divider, K::reactions, K::divider, K::action, K::divider,
                                     K::action, K::action}));
    EXPECT_EQ(entries[6].action, ChatMessageAction::of(ChatMessageAction::Kind::remove));
    // With the third argument true there is no menu, whatever actions are allowed.
    EXPECT_TRUE(MessageRowRules::menuEntries(menu, m, true, true).empty());
    // The message still has its file here, but a call record offers no attachment entries, so the
    // list begins with the reactions.
    m.type = u"call"_qs;
    EXPECT_EQ(MessageRowRules::menuEntries(menu, m, false, true).front().kind, K::reactions);
}

TEST(MessageRowLayout, OwnAndOthersSitOnTheirSides)
{
    // The row is 600 wide: an own bubble ends at its right edge and another person's begins at 0,
    // with 66 kept free on the far side.
    const FeedStyle style = FeedStyle::light();
    const MessageRowLayout own(input(make(u"1"_qs, u"me"_qs, u"Привет"_qs), true), style, 600);
    EXPECT_EQ(own.bubbleRect().right(), 600);
    EXPECT_GE(own.bubbleRect().left(), 66);
    EXPECT_FALSE(own.avatarRect());
    const MessageRowLayout other(input(make(u"2"_qs, u"a"_qs, u"Привет"_qs), false), style, 600);
    EXPECT_EQ(other.bubbleRect().left(), 0);
    EXPECT_FALSE(other.avatarRect()); // direct chat: no avatar column
    // A long text never comes closer than the spacer to the far edge.
    const MessageRowLayout longText(input(make(u"3"_qs, u"a"_qs, QString(600, u'ж')), false), style, 600);
    EXPECT_LE(longText.bubbleRect().right(), 600 - 66);
    EXPECT_GT(longText.textLineCount(), 1);
}

TEST(MessageRowLayout, GroupSeriesShowsTheNameFirstAndTheAvatarLast)
{
    const FeedStyle style = FeedStyle::light();
    // One message is laid out at three places of a series, so any difference between the rows
    // comes from the place alone.
    const ChatMessage m = make(u"1"_qs, u"a"_qs, u"Привет"_qs);
    const MessageRowLayout first(input(m, false, true, {true, false}), style, 600);
    const MessageRowLayout middle(input(m, false, true, {false, false}), style, 600);
    const MessageRowLayout last(input(m, false, true, {false, true}), style, 600);
    EXPECT_TRUE(first.senderRect());
    EXPECT_FALSE(middle.senderRect());
    EXPECT_FALSE(last.senderRect());
    // A row in the middle has an avatar rectangle too. That keeps all bubbles of a series in one
    // column: 28 for the avatar and 6 between them put the bubble at 34.
    ASSERT_TRUE(middle.avatarRect());
    EXPECT_EQ(middle.avatarRect()->size(), QSizeF(28, 28));
    EXPECT_EQ(middle.bubbleRect().left(), 34);
    EXPECT_EQ(first.bubbleRect().top(), 9); // 8 above a series start, 1 of row padding
    EXPECT_EQ(middle.bubbleRect().top(), 3);
    // The avatar sits beside the bottom of the last bubble.
    EXPECT_EQ(last.avatarRect()->bottom(), last.bubbleRect().bottom());
}

// A row taken to the other end of its series (the message below it came or left) against
// the row laid out afresh there: the same frames and height, and the same picture, tail
// and avatar (initials or photo) included, for the user's rows and others' in a group.
TEST(MessageRowLayout, ARowTakenToTheOtherEndOfItsSeriesIsTheRowLaidOutThere)
{
    const FeedStyle style = FeedStyle::light();
    QImage photo(80, 80, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    struct Case {
        bool mine, group, start, photo;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, true, false}, {false, true, false, false},
                          {false, true, true, true}, {true, true, false, false}};
    for (const Case& c : cases)
        for (const bool end : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mine " << c.mine << " group " << c.group << " start " << c.start
                                            << " photo " << c.photo << " to end " << end);
            ChatMessage m = make(u"1"_qs, c.mine ? u"me"_qs : u"a"_qs, u"Привет! Встречаемся завтра в десять."_qs);
            // Builds the input for either end state. The photo is given only to the row that ends
            // the series, so moving a row there has to bring the new photo in, and moving it away
            // has to drop it.
            const auto at = [&](bool last) {
                MessageRowInput in = input(m, c.mine, c.group, ChatSeriesPosition{c.start, last});
                in.senderName = u"Анна"_qs;
                if (c.photo && last)
                    in.avatarPhoto = photo;
                return in;
            };
            // Laid out at the opposite place first, so both directions are tried: gaining the end
            // of the series and losing it.
            const MessageRowLayout before(at(!end), style, 600);
            // No width is passed here, so the moved row has to keep the one it was laid out with.
            const MessageRowLayout moved = before.atSeriesEnd(at(end), style);
            const MessageRowLayout fresh(at(end), style, 600);
            EXPECT_EQ(moved.height(), fresh.height());
            EXPECT_EQ(moved.bubbleRect(), fresh.bubbleRect());
            EXPECT_EQ(moved.avatarRect(), fresh.avatarRect());
            EXPECT_EQ(moved.paintsAvatar(), fresh.paintsAvatar());
            // A kept picture shows the tail and avatar of its own place, so the moved row has to
            // start without one.
            EXPECT_FALSE(moved.hasCachedPicture());
            const auto shot = [&](const MessageRowLayout& row) {
                // The image is 40 wider than the row, so that whatever is painted past the right
                // edge at 600 is compared as well.
                QImage image(640, int(std::ceil(row.height())), QImage::Format_ARGB32_Premultiplied);
                image.fill(style.colors.background);
                QPainter p(&image);
                row.paintCached(p, QPointF(0, 0), {}, style, 1.0);
                return image;
            };
            // Painting the old row now fills its kept picture. If the moved row shared it, the
            // next shot would show the old tail and differ from the fresh row.
            shot(before);
            EXPECT_TRUE(shot(moved) == shot(fresh));
        }
}

TEST(MessageRowLayout, TheKeptPictureDrawsWhatPaintingDrawsAndLetsAHighlightThrough)
{
    // A row copied from its kept picture against the same row painted directly, over the
    // feed's background: plain (the picture carries the background), highlighted and
    // selected (the highlight lies under the picture, which must let it through).
    const FeedStyle style = FeedStyle::light();
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    // The two halves have different colours so that a shifted or mirrored photo can't pass as the
    // right one. The unnamed painter ends with this statement, before the photo is handed on.
    QPainter(&photo).fillRect(0, 0, 160, 240, QColor(200, 40, 40));
    ChatMessage text = make(u"1"_qs, u"a"_qs, u"Привет! Встречаемся завтра в десять у входа."_qs);
    ChatMessage picture = make(u"2"_qs, u"me"_qs, u"Вид из окна"_qs);
    picture.attachments.push_back(attachment(u"image"_qs));
    ChatMessage file = make(u"3"_qs, u"a"_qs, {});
    file.attachments.push_back(attachment(u"file"_qs));
    std::vector<MessageRowInput> rows{input(text, false), input(picture, true), input(file, false),
                                      input(text, false, true, ChatSeriesPosition::single)};
    // These lists go by the message's attachments: one image, so one picture and one load state.
    rows[1].attachmentPictures = {photo};
    rows[1].pictureLoads = {PictureLoad::none};
    rows[3].senderName = u"Анна"_qs;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const MessageRowLayout row(rows[r], style, 600);
        // The plain look comes again at the end because the picture kept for a highlighted or
        // selected row is see-through. Going back to plain must still give the right pixels.
        for (const int look : {0, 1, 2, 0}) {
            MessageRowState state;
            state.highlighted = look == 1;
            state.selected = look == 2;
            const auto shot = [&](bool kept) {
                // The row is painted 4 down in an image 8 taller, which leaves room above and
                // below for anything that reaches past the row's height.
                QImage image(640, int(std::ceil(row.height())) + 8, QImage::Format_ARGB32_Premultiplied);
                image.fill(style.colors.background);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                if (kept)
                    row.paintCached(p, QPointF(0, 4), state, style, 1.0);
                else
                    row.paint(p, QPointF(0, 4), state, style);
                return image;
            };
            const QImage painted = shot(false), copied = shot(true);
            // Blending a see-through picture with premultiplied colours can round differently from
            // painting straight onto the background, hence the 3 levels of 255 allowed in each
            // channel.
            EXPECT_LE(largestColourDifference(painted, copied), 3) << "row " << r << " look " << look;
            ASSERT_TRUE(row.hasCachedPicture());
            if (look != 0) {
                // An opaque picture here would cover the highlight that is painted under it.
                EXPECT_FALSE(row.cachedPictureIsOpaque()) << r;
            }
        }
    }
    // The plain text row lies within its own height: its picture is a plain copy.
    const MessageRowLayout plain(rows[0], style, 600);
    // This image only gives the painter a target. Its pixels are never read, so it isn't filled
    // first.
    QImage image(640, int(std::ceil(plain.height())), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    plain.paintCached(p, QPointF(0, 0), {}, style, 1.0);
    EXPECT_TRUE(plain.cachedPictureIsOpaque());
}

TEST(MessageRowLayout, OverAWallpaperTheRowsPictureLetsTheWallpaperShowAroundItsBubble)
{
    FeedStyle style = FeedStyle::light();
    // With this set, even a plain row's picture must not carry the feed's background, which would
    // otherwise show as a box over the wallpaper.
    style.seeThrough = true;
    const QColor wallpaper(200, 40, 40);
    const MessageRowLayout row(input(make(u"1"_qs, u"a"_qs, u"Привет! Встречаемся завтра."_qs), false), style, 600);
    const auto shot = [&](bool kept) {
        QImage image(640, int(std::ceil(row.height())) + 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(wallpaper);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (kept)
            row.paintCached(p, QPointF(0, 4), {}, style, 1.0);
        else
            row.paint(p, QPointF(0, 4), {}, style);
        return image;
    };
    const QImage painted = shot(false), copied = shot(true);
    ASSERT_TRUE(row.hasCachedPicture());
    EXPECT_FALSE(row.cachedPictureIsOpaque());
    EXPECT_LE(largestColourDifference(painted, copied), 3);
    // Outside the bubble's rounded corner the wallpaper shows, not the feed's colour.
    const QPoint corner = row.bubbleRect().topLeft().toPoint() + QPoint(0, 4);
    EXPECT_EQ(copied.pixelColor(corner), wallpaper);
}

// The forwarded mark is set in its caption's font and grows with it; the menu's chevron is a
// 10-point symbol at any text scale.
TEST(MessageRowLayout, TheForwardSymbolGrowsWithTheTextScaleAndTheMenuChevronDoesNot)
{
    ChatMessage m = make(u"1"_qs, u"a"_qs, u"Привет"_qs);
    m.forwardedFrom = u"Борис"_qs;
    const KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    struct Scaled {
        double forwardSymbol;
        int chevronWidth;
    };
    const auto measure = [&](double scale) {
        const FeedStyle style = FeedStyle::from(ViewTheme(colors, scale));
        const MessageRowLayout row(input(m, false), style, 600);
        // The mark is a symbol, a gap of 4 and the caption, so taking the gap and the caption's
        // width from the whole leaves the symbol: 12 at scale 1 and 19.2 at 1.6.
        const double symbol = row.forwardRect()->width() - 4 - feedTextWidth(u"Пересланное"_qs, style.captionItalic);
        // The chevron's ink inside the menu button's ring.
        MessageRowState state;
        // The menu button is drawn only while this is set.
        state.hoverButton = true;
        QImage image(640, int(std::ceil(row.height())) + 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(style.colors.background);
        QPainter p(&image);
        row.paint(p, QPointF(0, 0), state, style);
        // Painting has to be finished before the pixels are read.
        p.end();
        // Taking 3 off each side keeps the button's ring out of the scan; otherwise the ring would
        // be measured as the chevron.
        const QRect inside = row.hoverButtonRect().toAlignedRect().adjusted(3, 3, -3, -3);
        // The edges start crossed over, so that the first inked pixel sets both. If nothing is
        // inked they stay crossed and the width isn't positive: a scan 20 wide would give -18.
        int left = inside.right(), right = inside.left();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (std::abs(image.pixelColor(x, y).lightness() - style.colors.surface.lightness()) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return Scaled{symbol, right - left + 1};
    };
    const Scaled plain = measure(1), large = measure(1.6);
    EXPECT_NEAR(plain.forwardSymbol, 12, 0.01);
    EXPECT_NEAR(large.forwardSymbol, 12 * 1.6, 0.01);
    // Without this, two rows with no chevron at all would count as having chevrons of equal width.
    ASSERT_GT(plain.chevronWidth, 0);
    EXPECT_EQ(large.chevronWidth, plain.chevronWidth);
}

TEST(MessageRowLayout, MediaReachesFourPointsFromTheSidesAndTextTen)
{
    const FeedStyle style = FeedStyle::light();
    ChatMessage photo = make(u"1"_qs, u"a"_qs, u"Подпись"_qs);
    photo.attachments.push_back(attachment(u"image"_qs));
    const MessageRowLayout row(input(photo, false), style, 600);
    ASSERT_EQ(row.attachmentRects().size(), 1u);
    EXPECT_EQ(row.attachmentRects()[0].left() - row.bubbleRect().left(), 4);
    EXPECT_EQ(row.attachmentRects()[0].top() - row.bubbleRect().top(), 4);
    ASSERT_TRUE(row.textRect());
    // The text of a captioned photo is 10 from the side, although the photo above it is only 4
    // away.
    EXPECT_EQ(row.textRect()->left() - row.bubbleRect().left(), 10);
    ChatMessage doc = make(u"2"_qs, u"a"_qs, {});
    doc.attachments.push_back(attachment(u"file"_qs));
    EXPECT_EQ(MessageRowLayout(input(doc, false), style, 600).insets(), (MessageBubbleInsets{10, 0, 0}));
    // A photo beside a file still reaches the sides: one picture is enough.
    photo.attachments.push_back(attachment(u"file"_qs));
    EXPECT_EQ(MessageRowLayout(input(photo, false), style, 600).insets(), (MessageBubbleInsets{4, -2, 6}));
}

TEST(MessageRowLayout, FooterDeliveryWordAndEmojiOnly)
{
    const FeedStyle style = FeedStyle::light();
    MessageRowInput own = input(make(u"1"_qs, u"me"_qs, u"Hi"_qs), true);
    own.showsDeliveryWord = true;
    own.delivery = ChatDelivery::failed;
    const MessageRowLayout withWord(own, style, 600);
    ASSERT_TRUE(withWord.deliveryWordRect());
    // The word lines up with the row's own edge and not with the text inside the bubble.
    EXPECT_EQ(withWord.deliveryWordRect()->right(), 600);
    // The footer is flush with the bubble's trailing inner edge.
    EXPECT_EQ(withWord.footerRect().right(), withWord.bubbleRect().right() - 10);
    MessageRowInput other = input(make(u"2"_qs, u"a"_qs, u"Hi"_qs), false);
    // Asking for the word isn't enough: on someone else's message it isn't shown.
    other.showsDeliveryWord = true;
    EXPECT_FALSE(MessageRowLayout(other, style, 600).deliveryWordRect());
    const MessageRowLayout emoji(input(make(u"3"_qs, u"a"_qs, u"😂😂"_qs), false), style, 600);
    EXPECT_TRUE(emoji.isEmojiOnly());
    EXPECT_EQ(emoji.colors().fill.alpha(), 0);
    EXPECT_EQ(emoji.insets().horizontal, 4);
}

TEST(MessageRowLayout, AFailedMessagesNoteIsDrawnUnderItsColumn)
{
    const FeedStyle style = FeedStyle::light();
    const QString refused = u"Отправить не удалось: нет доступа к этому чату."_qs;
    // The note needs both a failed delivery and a text that isn't blank. The last case matters on
    // a retry, when the old note is still there but no longer true.
    struct Case {
        const char* name;
        ChatDelivery delivery;
        std::optional<QString> note;
        bool shown;
    };
    const std::vector<Case> cases{
        {"failed with a note", ChatDelivery::failed, refused, true},
        {"failed without one", ChatDelivery::failed, std::nullopt, false},
        {"failed with a blank one", ChatDelivery::failed, u"  "_qs, false},
        {"being sent again, its old note kept", ChatDelivery::sending, refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRowInput own = input(make(u"local_1"_qs, u"me"_qs, u"Привет"_qs), true);
        own.showsDeliveryWord = true;
        own.delivery = c.delivery;
        own.failureNote = c.note;
        // The note is put on the message as well. `bare` clears only the input's field and its row
        // still becomes shorter, which shows that the layout goes by the input.
        own.message.localFailureNote = c.note;
        const MessageRowLayout row(own, style, 600);
        ASSERT_EQ(row.failureNoteRect().has_value(), c.shown);
        MessageRowInput bare = own;
        bare.failureNote.reset();
        const MessageRowLayout without(bare, style, 600);
        if (!c.shown) {
            // A note that isn't shown must leave no empty space behind either.
            EXPECT_EQ(row.height(), without.height());
            continue;
        }
        EXPECT_EQ(row.failureNoteText(), refused);
        // Under the delivery word, on the own side, inside the row it makes taller.
        const QRectF note = *row.failureNoteRect();
        ASSERT_TRUE(row.deliveryWordRect());
        EXPECT_GE(note.top(), row.deliveryWordRect()->bottom());
        EXPECT_EQ(note.right(), 600);
        EXPECT_LE(note.bottom(), row.height());
        EXPECT_GT(row.height(), without.height());
        // The bubble keeps its size and sits where the taller column puts its top.
        EXPECT_EQ(row.bubbleRect().size(), without.bubbleRect().size());
        // Drawn in the secondary text colour: some of its pixels take it.
        QImage image(600, int(std::ceil(row.height())), QImage::Format_ARGB32_Premultiplied);
        image.fill(style.colors.background);
        {
            QPainter p(&image);
            row.paint(p, QPointF(0, 0), {}, style);
        }
        const QColor ink = style.colors.textSecondary;
        int inked = 0;
        // `toAlignedRect` rounds outwards and could reach one pixel beyond the image, so the area
        // is cut to what can be read.
        const QRect area = note.toAlignedRect() & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor px = image.pixelColor(x, y);
                // Each comparison counts as 0 or 1. Antialiased text seldom has the exact colour,
                // so 40 levels of difference are allowed per channel, and more than 20 such pixels
                // are asked for so that a few stray ones don't pass.
                inked += std::abs(px.red() - ink.red()) < 40 && std::abs(px.green() - ink.green()) < 40
                    && std::abs(px.blue() - ink.blue()) < 40;
            }
        EXPECT_GT(inked, 20);
    }
}

TEST(MessageRowLayout, ALongFailureNoteWrapsWithinTheColumnsRoom)
{
    const FeedStyle style = FeedStyle::light();
    const QString lost = u"Файл не дождался отправки — телефон его удалил. Запишите или выберите, пожалуйста, ещё раз."_qs;
    // The message is short and the row narrow, so the note is wider than the bubble and has to be
    // limited by the column's room of 320 - 66 = 254. The delivery word isn't asked for here, and
    // the note is shown all the same.
    MessageRowInput own = input(make(u"local_2"_qs, u"me"_qs, u"Ок"_qs), true);
    own.delivery = ChatDelivery::failed;
    own.failureNote = lost;
    const MessageRowLayout row(own, style, 320);
    ASSERT_TRUE(row.failureNoteRect());
    // Never past the spacer on the far side, so it takes more than one line.
    EXPECT_GE(row.failureNoteRect()->left(), 66);
    EXPECT_EQ(row.failureNoteRect()->right(), 320);
    // More than one and a half line heights can only mean a second line, without depending on the
    // exact spacing between lines.
    EXPECT_GT(row.failureNoteRect()->height(), 1.5 * feedLineHeight(style.caption));
    EXPECT_GE(row.columnRect().left(), 66);
}

TEST(MessageRowLayout, ALayoutMadeAgainTakesTheEarlierTextOnlyWhileWhatTheTextIsMadeOfStays)
{
    const FeedStyle light = FeedStyle::light();
    const ChatMessage m = make(u"1"_qs, u"a"_qs, u"Встречаемся завтра в десять, план тут: https://example.org/plan"_qs);
    const MessageRowInput first = input(m, false, true, {true, true});
    const MessageRowLayout before(first, light, 600);
    // If there were no text layout, the comparison in `check` would find two nulls equal and
    // report the text as taken.
    ASSERT_TRUE(before.textBlock().layout());
    // What a layout made from nothing gives for the same input, and whether the text was taken.
    const auto check = [&](const MessageRowInput& in, const FeedStyle& style, double width, bool taken,
                           const char* what) {
        // `again` may take over the text of `before`, while `fresh` has nothing to take from.
        // Comparing layouts by identity shows whether it was taken; comparing the results shows
        // that taking it changed nothing.
        const MessageRowLayout again(in, style, width, &before);
        const MessageRowLayout fresh(in, style, width);
        EXPECT_EQ(again.textBlock().layout() == before.textBlock().layout(), taken) << what;
        EXPECT_EQ(again.textBlock().text(), fresh.textBlock().text()) << what;
        EXPECT_EQ(again.textLineCount(), fresh.textLineCount()) << what;
        EXPECT_EQ(again.textRect(), fresh.textRect()) << what;
        EXPECT_EQ(again.footerRect(), fresh.footerRect()) << what;
        EXPECT_EQ(again.bubbleRect(), fresh.bubbleRect()) << what;
        EXPECT_EQ(again.height(), fresh.height()) << what;
    };
    // Only the place in the series moved: the text is the one it had.
    check(input(m, false, true, {false, false}), light, 600, true, "series");
    check(input(m, false, true, {false, true}), light, 600, true, "tail");
    ChatMessage edited = m;
    edited.text = u"Встречаемся послезавтра в одиннадцать, план тут: https://example.org/plan"_qs;
    edited.editedAt = m.createdAt;
    check(input(edited, false, true, {true, true}), light, 600, false, "edit");
    // Line breaks depend on the width, so a text laid out for 600 can't serve at 420.
    check(first, light, 420, false, "width");
    FeedStyle larger = light;
    larger.body.setPointSizeF(light.body.pointSizeF() * 1.3);
    check(first, larger, 600, false, "font");
    // The link's colour is the theme's.
    check(first, FeedStyle::dark(), 600, false, "theme");
    MessageRowInput searched = first;
    // The word occurs in the text, so its mark becomes part of how the text is laid out, though
    // the words themselves stay the same.
    searched.searchQuery = u"завтра"_qs;
    check(searched, light, 600, false, "search");
}

TEST(MessageRowLayout, CallRecordsCarryReactionsButNoBubble)
{
    const FeedStyle style = FeedStyle::light();
    ChatMessage call = make(u"1"_qs, u"me"_qs, {});
    call.type = u"call"_qs;
    call.reactions = {{u"👍"_qs, {u"a"_qs}}};
    MessageRowInput in = input(call, true);
    in.showsDeliveryWord = true;
    const MessageRowLayout row(in, style, 600);
    EXPECT_TRUE(row.isCallRecord());
    EXPECT_TRUE(row.reactionsRect());
    EXPECT_TRUE(row.deliveryWordRect());
    // There is one reaction, so the middle of the whole area falls on it.
    EXPECT_EQ(row.reactionAt(row.reactionsRect()->center()), u"👍"_qs);
}

} // namespace qelt

namespace qelt {

TEST(MessageRowLayout, OnlyAWebLinkUnderThePointerLeavesTheRow)
{
    const FeedStyle style = FeedStyle::light();
    const MessageRowLayout row(input(make(u"1"_qs, u"a"_qs, u"см. https://example.org/x сейчас"_qs), false), style, 600);
    ASSERT_TRUE(row.textRect());
    // The link's place is found by measuring what stands before it in the row's own body font.
    // Another 6 puts the point inside the first letters, and 6 down is within the first line.
    const double lead = QFontMetricsF(style.body).horizontalAdvance(u"см. "_qs);
    const QPointF onLink = row.textRect()->topLeft() + QPointF(lead + 6, 6);
    EXPECT_EQ(row.linkAt(onLink), QUrl(u"https://example.org/x"_qs));
    // Three in from the left is still on the ordinary word before the link.
    EXPECT_FALSE(row.linkAt(row.textRect()->topLeft() + QPointF(3, 6)));
    EXPECT_FALSE(row.linkAt(row.footerRect().center()));
}

TEST(MessageRowLayout, AnAddressTheURLParserRefusesIsNoLinkAndTheNextStillIs)
{
    const FeedStyle style = FeedStyle::light();
    // A percent sign in an address must be followed by two hexadecimal digits, so `%zz` makes it
    // malformed.
    const QString bad = u"https://example.org/%zz"_qs;
    const QString text = bad + u" и https://example.org/y"_qs;
    const MessageRowLayout row(input(make(u"1"_qs, u"a"_qs, text), false), style, 600);
    ASSERT_TRUE(row.textRect());
    const QFontMetricsF metrics(style.body);
    const QPointF line = row.textRect()->topLeft() + QPointF(0, 6);
    // The middle of the refused address, well away from both its ends, so the point can't fall on
    // the text around it.
    EXPECT_FALSE(row.linkAt(line + QPointF(metrics.horizontalAdvance(bad) / 2, 0)));
    // The second address begins after the first one and the word between them. Both are measured
    // from the same line, so the text has to fit on one line at this width.
    EXPECT_EQ(row.linkAt(line + QPointF(metrics.horizontalAdvance(bad + u" и "_qs) + 6, 0)),
              QUrl(u"https://example.org/y"_qs));
}

} // namespace qelt
