// The channel row that the catalog and the chat list share: where its parts go, and what
// it paints there.

#include "ViewKit/ChannelRow.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace qelt {
namespace {

struct LayoutCase {
    const char* name;
    QRect ground;
    int stampWidth;
    bool hasStamp, muted, pinned;
    QRect text; // the name's box; the preview's is the same columns on the next line
    QRect stamp, mute, pin;
};

// Name 20 high, preview 18, stamp 14; a 64-high ground from (10, 100): its middle at 132,
// the avatar from 18, the texts from 18 + 48 + 12 = 78 and top 132 - (20 + 4 + 18) / 2 = 111,
// the content's right edge at 10 + 400 - 8 = 402.
const LayoutCase layoutCases[] = {
    // The right column as wide as the stamp (40) over the marks (12 + 4 + 12); the stamp on
    // the name's line, the bell then the pin on the preview's.
    {"stamp over both marks", {10, 100, 400, 64}, 40, true, true, true, {78, 111, 402 - 40 - 28 - 78, 20},
     {362, 114, 40, 14}, {374, 135, 12, 12}, {390, 135, 12, 12}},
    // Marks wider than a short stamp set the column's width.
    {"marks wider than the stamp", {10, 100, 400, 64}, 20, true, true, true, {78, 111, 402 - 28 - 28 - 78, 20},
     {382, 114, 20, 14}, {374, 135, 12, 12}, {390, 135, 12, 12}},
    // A lone mark stands at the right edge.
    {"muted alone", {10, 100, 400, 64}, 40, true, true, false, {78, 111, 402 - 40 - 28 - 78, 20}, {362, 114, 40, 14},
     {390, 135, 12, 12}, {}},
    // Without a stamp the marks stand at the row's middle, and keep their room.
    {"pinned without stamp", {10, 100, 400, 64}, 0, false, false, true, {78, 111, 402 - 12 - 28 - 78, 20}, {}, {},
     {390, 126, 12, 12}},
    // Nothing at the right: the texts still stop 28 before the edge.
    {"nothing at the right", {10, 100, 400, 64}, 0, false, false, false, {78, 111, 402 - 28 - 78, 20}, {}, {}, {}},
    // A stamp's width counts only with a stamp.
    {"a width without stamp", {10, 100, 400, 64}, 90, false, false, false, {78, 111, 402 - 28 - 78, 20}, {}, {}, {}},
    // Too narrow for any text: the texts get no width, never a negative one.
    {"too narrow", {0, 0, 100, 64}, 40, true, false, false, {68, 11, 0, 20}, {52, 14, 40, 14}, {}, {}},
};

TEST(ChannelRowLayout, PlacesTheTextsTheStampAndTheMarks)
{
    for (const LayoutCase& c : layoutCases) {
        SCOPED_TRACE(c.name);
        const ChannelRowLayout l = ChannelRowLayout::of(c.ground, {20, 18, 14, c.stampWidth}, c.hasStamp, c.muted, c.pinned);
        const int middle = c.ground.top() + 32;
        EXPECT_EQ(l.avatar, QRect(c.ground.left() + 8, middle - 24, 48, 48));
        // The badge's edges on the avatar's left and bottom ones.
        EXPECT_EQ(l.badge, QRect(l.avatar.left(), l.avatar.bottom() - 17, 18, 18));
        EXPECT_EQ(l.name, c.text);
        EXPECT_EQ(l.preview, QRect(c.text.left(), c.text.top() + 20 + 4, c.text.width(), 18));
        EXPECT_EQ(l.stamp, c.stamp);
        EXPECT_EQ(l.mute, c.mute);
        EXPECT_EQ(l.pin, c.pin);
    }
}

// The badge and the marks are set in the small caption: they grow with the text scale, as
// the texts do, and keep their sizes at the usual scale.
TEST(ChannelRowLayout, TheBadgeAndTheMarksFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    RowPictures pictures;
    ChannelRowPainter row(pictures);
    ChannelRowContent content;
    content.id = QStringLiteral("c");
    content.name = QStringLiteral("Новости");
    content.stamp = QStringLiteral("09:30");
    content.muted = content.pinned = true;
    const QRect ground(0, 0, 560, 64);
    const struct {
        double scale;
        int badge, mark;
    } cases[] = {{1.0, 18, 12}, {1.5, 24, 18}, {0.75, 15, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        theme.setTextScale(c.scale);
        row.invalidate();
        const ChannelRowLayout l = row.layout(ground, content);
        EXPECT_EQ(l.badge.size(), QSize(c.badge, c.badge));
        EXPECT_EQ(l.badge.bottomLeft(), l.avatar.bottomLeft());
        EXPECT_EQ(l.mute.size(), QSize(c.mark, c.mark));
        EXPECT_EQ(l.pin.size(), QSize(c.mark, c.mark));
        EXPECT_EQ(l.pin.right() + 1, 560 - 8);
        EXPECT_EQ(l.mute.right() + 1, l.pin.left() - 4);
    }
    theme.setTextScale(1.0);
}

// Every picture is plain red, delivered at once.
class RedPictures final : public KitImageSource {
public:
    RedPictures() : m_image(96, 96, QImage::Format_RGB32) { m_image.fill(Qt::red); }
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        asked << url.toString();
        deliver(m_image);
    }
    QStringList asked;

private:
    QImage m_image;
};

ChannelRowContent channelRow(const QString& name, const QString& preview = {}, const QString& stamp = {})
{
    ChannelRowContent out;
    out.id = QStringLiteral("c-") + name;
    out.name = name;
    out.preview = preview;
    out.stamp = stamp;
    return out;
}

struct ChannelRowTest : ::testing::Test {
    // The row painted on a 560-wide ground of its height, over the theme's background.
    QImage painted(const ChannelRowContent& content, const QFont& painterFont = QApplication::font()) const
    {
        QImage image(560, row.height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ViewTheme::current().colors().background);
        QPainter p(&image);
        p.setFont(painterFont);
        row.paint(p, ground(), content);
        return image;
    }
    QRect ground() const { return QRect(0, 0, 560, row.height()); }
    QColor groupDisc(const QString& name) const
    {
        return UserAvatar::look(chatAvatarInput({std::nullopt, name, std::nullopt, false, 24, std::nullopt}),
                                ViewTheme::current().colors().palette)
            .disc;
    }
    // `top` laid over the opaque `bottom`.
    static QColor over(const QColor& bottom, const QColor& top)
    {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(bottom);
        QPainter p(&one);
        p.fillRect(0, 0, 1, 1, top);
        p.end();
        return one.pixelColor(0, 0);
    }
    static int off(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }

    RowPictures pictures;
    ChannelRowPainter row{pictures};
};

TEST_F(ChannelRowTest, ARowWearsTheChannelsPictureOrTheAvatarOfAGroupChat)
{
    RedPictures red;
    KitImageSource* before = KitImageSource::current();
    KitImageSource::setCurrent(&red);
    ChannelRowContent pictured = channelRow(QStringLiteral("Новости"));
    pictured.avatarUrl = QStringLiteral("https://example.org/news.png");
    const ChannelRowContent plain = channelRow(QStringLiteral("Дача"));
    // The first paint asks for the picture once; it is then painted round in the avatar.
    painted(pictured);
    const QImage withPicture = painted(pictured);
    const QImage without = painted(plain);
    KitImageSource::setCurrent(before);
    EXPECT_EQ(red.asked, QStringList{"https://example.org/news.png"});
    // The avatar's centre: 8 + 24 from the row's left, the row's middle.
    const QPoint centre(8 + 24, ground().center().y());
    EXPECT_EQ(withPicture.pixelColor(centre).rgb(), QColor(Qt::red).rgb());
    EXPECT_NE(without.pixelColor(centre).rgb(), QColor(Qt::red).rgb());
    // No picture: a group chat's avatar, not the initial on the accent, from 8 inside the row.
    const QColor disc = groupDisc(plain.name);
    EXPECT_EQ(without.pixelColor(8 + 8, ground().center().y()).rgb(), disc.rgb());
    EXPECT_EQ(without.pixelColor(8 + 2, ground().center().y()).rgb(), disc.rgb());
    EXPECT_NE(without.pixelColor(5, ground().center().y()).rgb(), disc.rgb());
    // Padded 8 around the 48 of the avatar.
    EXPECT_EQ(row.height(), 48 + 16);
}

// Each text of a row is drawn in the row's own font: the painter's font must change
// nothing, or the texts overflow what was measured for them.
TEST_F(ChannelRowTest, TheTextsAreDrawnInTheRowsOwnFontsWhateverThePaintersFont)
{
    ChannelRowContent content = channelRow(QStringLiteral("Дачные советы"), QStringLiteral("Напоминание: в субботу праздник"),
                                           QStringLiteral("вт"));
    content.pinned = true;
    QFont large = QApplication::font();
    large.setPixelSize(27);
    QFont small = QApplication::font();
    small.setPixelSize(9);
    const QImage a = painted(content, large);
    const QImage b = painted(content, small);
    EXPECT_EQ(a, b);
}

// The megaphone badge lies over the avatar's bottom-left corner, its edges on the avatar's.
TEST_F(ChannelRowTest, TheBadgeSitsOnTheAvatarsBottomLeftCorner)
{
    const ChannelRowContent content = channelRow(QStringLiteral("Новости семьи"));
    const QImage shot = painted(content);
    const QPoint avatar(8, ground().center().y() - 24);
    const QColor disc = groupDisc(content.name);
    // The 18-point disc spans 0...18 across and 30...48 down the avatar: near its right
    // and top edges it covers the avatar, which still shows just beyond them.
    for (const QPoint inside : {QPoint(17, 39), QPoint(9, 31)})
        EXPECT_NE(shot.pixelColor(avatar + inside).rgb(), disc.rgb()) << inside.x() << "," << inside.y();
    for (const QPoint beyond : {QPoint(20, 39), QPoint(9, 28)})
        EXPECT_EQ(shot.pixelColor(avatar + beyond).rgb(), disc.rgb()) << beyond.x() << "," << beyond.y();
    // The megaphone is a filled one: the middle of its horn is in the text's colour.
    const QColor horn = shot.pixelColor(avatar + QPoint(10, 38));
    EXPECT_LE(off(horn, ViewTheme::current().colors().text), 24) << horn.name().toStdString();
}

// A channel with neither a post nor a date of its own has no stamp: its marks, the right
// column's only content, stand at the middle of the row.
TEST_F(ChannelRowTest, TheMarksOfARowWithoutAStampStandAtItsMiddle)
{
    ChannelRowContent content = channelRow(QStringLiteral("Новости семьи"));
    content.pinned = true;
    const QImage shot = painted(content);
    const QColor pin = ViewTheme::current().colors().primary;
    int first = -1, last = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 560 - 8 - 14; x < 560 - 6; ++x)
            if (off(shot.pixelColor(x, y), pin) < 60) {
                first = first < 0 ? y : first;
                last = y;
            }
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last) / 2.0, ground().center().y(), 2.0);
}

// A long name is cut where the row's spacing begins: 12, the flexible 4 and 12 again
// before the stamp's column.
TEST_F(ChannelRowTest, ALongNameStopsTwentyEightBeforeTheStamp)
{
    const ChannelRowContent content =
        channelRow(QStringLiteral("Очень длинное название канала, которое никак не помещается в строку каталога"),
                   QStringLiteral("Канал · @dacha"), QStringLiteral("12:30"));
    const QImage shot = painted(content);
    const QRgb background = shot.pixel(558, 2);
    const QFontMetrics name(ViewTheme::current().styleFont(KitTextStyle::body, QFont::Bold));
    const QFontMetrics preview(ViewTheme::current().styleFont(KitTextStyle::callout));
    const int top = ground().center().y() - (name.height() + 4 + preview.height()) / 2;
    // Columns of the name's line that hold ink, right of the avatar.
    std::vector<bool> ink(size_t(shot.width()), false);
    for (int x = 8 + 48 + 12; x < 560 - 8; ++x)
        for (int y = top; y < top + name.height(); ++y)
            if (shot.pixel(x, y) != background)
                ink[size_t(x)] = true;
    const QFontMetrics caption(ViewTheme::current().styleFont(KitTextStyle::caption));
    // The stamp ends at the row's padding.
    const int stampLeft = 560 - 8 - caption.horizontalAdvance(content.stamp);
    int nameRight = stampLeft - 2;
    while (nameRight > 0 && !ink[size_t(nameRight)])
        --nameRight;
    ASSERT_GT(nameRight, 8 + 48 + 12);
    EXPECT_GE(stampLeft - nameRight - 1, 28 - 2) << "name ends at " << nameRight << ", stamp starts at " << stampLeft;
    EXPECT_LE(stampLeft - nameRight - 1, 28 + 12);
}

// The crossed bell, then the pin in the primary colour; neither for a channel with neither
// flag. The selected row lies on the selection's rounded ground, any other on nothing.
TEST_F(ChannelRowTest, TheMarksAndTheSelectedGround)
{
    const KitColors& colors = ViewTheme::current().colors();
    const struct {
        bool muted, pinned, selected;
    } cases[] = {{true, true, false}, {false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "muted " << c.muted << " pinned " << c.pinned << " selected " << c.selected);
        ChannelRowContent content = channelRow(QStringLiteral("Новости"), QStringLiteral("Привет"), QStringLiteral("09:30"));
        content.muted = c.muted;
        content.pinned = c.pinned;
        content.selected = c.selected;
        const QImage shot = painted(content);
        const ChannelRowLayout l = row.layout(ground(), content);
        // The closest any pixel of a box comes to a colour, and the farthest.
        const auto distances = [&](const QRect& box, const QColor& colour) {
            std::pair<int, int> out{1000, 0};
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const int d = off(shot.pixelColor(x, y), colour);
                    out = {std::min(out.first, d), std::max(out.second, d)};
                }
            return out;
        };
        const QColor ground = over(colors.background, c.selected ? colors.selection : QColor(Qt::transparent));
        // Where the marks go with both: the right column under the stamp.
        ChannelRowContent both = content;
        both.muted = both.pinned = true;
        const ChannelRowLayout full = row.layout(this->ground(), both);
        const QRect column = full.mute.united(full.pin);
        EXPECT_EQ(!l.mute.isNull(), c.muted);
        EXPECT_EQ(!l.pin.isNull(), c.pinned);
        if (c.pinned) {
            EXPECT_LT(distances(l.pin, colors.primary).first, 40);
        } else {
            EXPECT_GT(distances(column, colors.primary).first, 40) << "a pin where there is none";
        }
        if (c.muted) {
            EXPECT_LT(distances(l.mute, colors.textSecondary).first, 60);
            EXPECT_GT(distances(l.mute, colors.primary).first, 40);
            // The bell comes first, the pin at the edge.
            EXPECT_EQ(l.mute.right() + 1, c.pinned ? l.pin.left() - 4 : 560 - 8);
        }
        if (!c.muted && !c.pinned) {
            EXPECT_EQ(distances(column, ground).second, 0) << "a mark where there is none";
        }
        // Inside the rounded ground, left of the avatar; its corner stays clear.
        EXPECT_EQ(shot.pixelColor(3, this->ground().center().y()).rgb(), ground.rgb());
        EXPECT_EQ(shot.pixelColor(0, 0).rgb(), colors.background.rgb());
    }
}

} // namespace
} // namespace qelt
