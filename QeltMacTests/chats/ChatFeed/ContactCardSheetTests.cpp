// A contact card in a message: what its tile says before, after and without a read card,
// and the details sheet with its import.

#include "ChatFeed/ContactCardSheet.h"
#include "ChatFeed/FeedContactCards.h"
#include "ChatFeed/MessageAttachments.h"
#include "FeedTestSupport.h"
#include "ViewKit/FormControls.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "ChatFeed/FeedText.h"

#include <QtGui/QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Cards by address, and the addresses whose read failed.
class ScriptedCards final : public FeedContactCards {
public:
    // An address in neither container stands for a card still being read: card() gives nothing and
    // failed() says false. The tile test counts on this for reading.vcf, which it never registers.
    QHash<QString, ContactCard110> cards;
    QSet<QString> failures;
    std::optional<ContactCard110> card(const Attachment& a) override
    {
        const auto found = cards.constFind(a.url);
        // A missing address has to come back as nullopt. A default-made card would look the same
        // as a read card with neither name nor phone.
        return found == cards.cend() ? std::nullopt : std::optional<ContactCard110>(*found);
    }
    bool failed(const Attachment& a) const override { return failures.contains(a.url); }
};

// The kind is a plain "file", as for other documents. Each attachment gets the same name, so only
// the address tells one from another, and it is the key ScriptedCards looks up.
Attachment vcard(const QString& url)
{
    Attachment a;
    a.kind = QStringLiteral("file");
    a.name = QStringLiteral("contact.vcf");
    a.url = url;
    return a;
}

} // namespace

// Walks one tile through each state a source can report, then lays out the same attachment with no
// source at all.
TEST(ContactCardTile, SaysWhatItIsBeforeAndWithoutACard)
{
    ScriptedCards source;
    source.cards.insert(QStringLiteral("/uploads/named.vcf"),
                        ContactCard110{QStringLiteral("Ольга Петрова"), {QStringLiteral("+7 999 100-00-05")}});
    source.cards.insert(QStringLiteral("/uploads/nameless.vcf"), ContactCard110{QString(), {QStringLiteral("+7 900")}});
    source.cards.insert(QStringLiteral("/uploads/phoneless.vcf"), ContactCard110{QStringLiteral("Дима"), {}});
    source.failures.insert(QStringLiteral("/uploads/broken.vcf"));
    struct Case {
        const char* url;
        QString title;
        QString detail;
    };
    // Title and detail fall back separately. The nameless card keeps its phone under the general
    // title, and the phoneless one keeps its name over the general text. A card being read and one
    // that failed share the title and differ only in the detail.
    const Case cases[] = {
        {"/uploads/named.vcf", QStringLiteral("Ольга Петрова"), QStringLiteral("+7 999 100-00-05")},
        {"/uploads/nameless.vcf", AttachmentRules::contactTitle, QStringLiteral("+7 900")},
        {"/uploads/phoneless.vcf", QStringLiteral("Дима"), AttachmentRules::contactCardText},
        {"/uploads/reading.vcf", AttachmentRules::contactTitle, AttachmentRules::contactCardText},
        {"/uploads/broken.vcf", AttachmentRules::contactTitle, AttachmentRules::contactUnreadText},
    };
    const FeedStyle style = FeedStyle::light();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const MessageAttachmentsLayout layout({vcard(QString::fromLatin1(c.url))}, {QImage()}, style, 500, {}, false, {},
                                              &source);
        // Has to stop the test here, since front() on an empty list is undefined.
        ASSERT_EQ(layout.tiles().size(), 1u);
        const AttachmentTile& tile = layout.tiles().front();
        EXPECT_EQ(tile.kind, AttachmentTile::Kind::contact);
        EXPECT_EQ(tile.title, c.title);
        EXPECT_EQ(tile.detail, c.detail);
        EXPECT_EQ(tile.rect.width(), AttachmentRules::contactTileWidth);
    }
    // Without a source a vCard file is a file.
    const MessageAttachmentsLayout plain({vcard(QStringLiteral("/uploads/named.vcf"))}, {QImage()}, style, 500);
    // The address is one the source above does have a card for, so the kind turns on whether a
    // source was passed and not on the file.
    EXPECT_EQ(plain.tiles().front().kind, AttachmentTile::Kind::file);
}

TEST(ContactCardTile, ANameTakesTwoHeadlineLinesBesideTheTealSquareOnItsOwnPlate)
{
    ScriptedCards source;
    const QString longName = QStringLiteral("Александра Константиновна Преображенская-Воскресенская из Петербурга");
    source.cards.insert(QStringLiteral("/uploads/long.vcf"), ContactCard110{longName, {QStringLiteral("+7 1")}});
    source.cards.insert(QStringLiteral("/uploads/short.vcf"), ContactCard110{QStringLiteral("Оля"), {QStringLiteral("+7 2")}});
    const FeedStyle style = FeedStyle::light();
    // Returns the tile by value, because the layout that owns it is gone when the lambda ends.
    const auto tileOf = [&](const char* url) {
        const MessageAttachmentsLayout layout({vcard(QString::fromLatin1(url))}, {QImage()}, style, 500, {}, false, {},
                                              &source);
        return layout.tiles().front();
    };
    const AttachmentTile longTile = tileOf("/uploads/long.vcf");
    const AttachmentTile shortTile = tileOf("/uploads/short.vcf");
    ASSERT_EQ(longTile.lines.size(), 2);
    // U+2026 is the ellipsis: the name needs more than two lines, so the second is cut.
    EXPECT_TRUE(longTile.lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(shortTile.lines, QStringList{QStringLiteral("Оля")});
    // 12 around, the 36-point symbol or the two texts 4 apart, whichever is taller.
    const double line = feedLineHeight(style.headline), caption = feedLineHeight(style.caption);
    // The 24 is the padding above and below. With a headline line of 17 and a caption of 13, say,
    // one line gives 17 + 4 + 13 = 34, so the symbol's 36 decides and the tile is 60 high. Two
    // lines give 51, and the tile is 75.
    EXPECT_EQ(shortTile.rect.height(), std::ceil(std::max(36.0, line + 4 + caption) + 24));
    EXPECT_EQ(longTile.rect.height(), std::ceil(std::max(36.0, 2 * line + 4 + caption) + 24));

    // Painted on white: the plate fills the corner's inside, the square is teal.
    const MessageAttachmentsLayout layout({vcard(QStringLiteral("/uploads/short.vcf"))}, {QImage()}, style, 500, {},
                                          false, {}, &source);
    const QRectF r = layout.tiles().front().rect;
    QImage image(int(r.width()) + 2, int(r.height()) + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        layout.paint(p, {}, Qt::black, Qt::white, Qt::blue, style);
    }
    // Samples 4 points inside the square's left edge at mid-height. The bounds are loose around
    // the light teal (48, 176, 199) checked exactly below: red under 80, green over 120, blue over
    // 140.
    const QColor teal = image.pixelColor(int(r.left() + 12 + 4), int(r.center().y()));
    EXPECT_LT(teal.red(), 80);
    EXPECT_GT(teal.blue(), 140);
    EXPECT_GT(teal.green(), 120);
    // The person in a square, at 36.
    const QRectF square(r.left() + 12, r.center().y() - 18, 36, 36);
    const double side = KitIcons::boxFor(36);
    const QRectF box(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    EXPECT_EQ(test::pixelsUnlikeSymbol(image, box, QStringLiteral("person.crop.square.fill"), QColor(48, 176, 199)), 0);
    // The system teal has its dark variant in a dark theme.
    const FeedStyle dark = FeedStyle::dark();
    // The theme goes into both the constructor and paint(), so the dark case needs a layout of its
    // own, and its square is measured again from that layout's tile.
    const MessageAttachmentsLayout darkLayout({vcard(QStringLiteral("/uploads/short.vcf"))}, {QImage()}, dark, 500, {},
                                              false, {}, &source);
    QImage darkImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    darkImage.fill(Qt::white);
    {
        QPainter p(&darkImage);
        darkLayout.paint(p, {}, Qt::black, Qt::white, Qt::blue, dark);
    }
    const QRectF darkTile = darkLayout.tiles().front().rect;
    const QRectF darkSquare(darkTile.left() + 12, darkTile.center().y() - 18, 36, 36);
    const QRectF darkBox(darkSquare.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    EXPECT_EQ(test::pixelsUnlikeSymbol(darkImage, darkBox, QStringLiteral("person.crop.square.fill"), QColor(64, 200, 224)),
              0);
}

// The card stands on a plate of its own: its name and phone take the plate's text colour,
// not the bubble's ink, so an own message's white ink does not vanish on the light plate.
TEST(ContactCardTile, TheNameAndPhoneTakeThePlatesTextColourNotTheBubblesInk)
{
    ScriptedCards source;
    source.cards.insert(QStringLiteral("/uploads/own.vcf"),
                        ContactCard110{QStringLiteral("Ольга Петрова"), {QStringLiteral("+7 999 100-00-05")}});
    for (const FeedStyle& style : {FeedStyle::light(), FeedStyle::dark()}) {
        SCOPED_TRACE(style.isDark() ? "dark" : "light");
        const MessageAttachmentsLayout layout({vcard(QStringLiteral("/uploads/own.vcf"))}, {QImage()}, style, 500, {},
                                              false, {}, &source);
        const QRectF r = layout.tiles().front().rect;
        // The texts' column: past the square and its spacing, inside the padding.
        const QRect texts = QRectF(r.left() + 12 + 36 + 12, r.top() + 12, r.width() - 12 - 36 - 12 - 12,
                                   r.height() - 24)
                                .toAlignedRect();
        // Only the ink differs between two calls for one style, so a difference between the
        // pictures can come from nothing else.
        const auto painted = [&](const QColor& ink) {
            QImage image(int(r.width()) + 2, int(r.height()) + 2, QImage::Format_ARGB32_Premultiplied);
            image.fill(style.colors.background);
            QPainter p(&image);
            layout.paint(p, {}, ink, Qt::blue, Qt::blue, style);
            // The painter has to finish before the copy is taken; its destructor would run only
            // after the return value is made.
            p.end();
            return image.copy(texts);
        };
        // An own bubble's ink is the colour on primary; the texts stay in the text colour.
        const QImage own = painted(style.colors.onPrimary);
        // Counting pixels of the text colour shows that the texts were drawn at all. Without it
        // the equality below would also hold for two pictures with no text.
        int inText = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x) {
                const QColor c = own.pixelColor(x, y);
                const QColor t = style.colors.text;
                // The three channel differences are added up, which lets in slightly blended edge
                // pixels: one that is 10 off in each channel scores 30 and counts.
                if (std::abs(c.red() - t.red()) + std::abs(c.green() - t.green()) + std::abs(c.blue() - t.blue()) < 60)
                    ++inText;
            }
        EXPECT_GT(inText, 20);
        EXPECT_EQ(own, painted(style.colors.text)) << "the bubble's ink leaves the card's texts alone";
    }
}

TEST(ContactCardSheet, ShowsTheCardAndClosesBeforeItHandsTheFileOn)
{
    struct Case {
        const char* what;
        std::optional<ContactCard110> card;
        QString heading;
        int phones;
    };
    // Only a missing card takes the general title. A read card without a name leaves the heading
    // empty, unlike the tile, which falls back to the general title for it.
    const Case cases[] = {
        {"a card", ContactCard110{QStringLiteral("Ольга"), {QStringLiteral("+7 1"), QStringLiteral("+7 2")}},
         QStringLiteral("Ольга"), 2},
        {"a card without a name: an empty heading", ContactCard110{QString(), {QStringLiteral("+7 1")}}, QString(), 1},
        {"no card", std::nullopt, AttachmentRules::contactTitle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so the check below fails if the callback never runs.
        bool shownWhenOpened = true;
        int opens = 0;
        // The callback is handed to the constructor before the sheet can be named, so it reaches
        // the sheet through this pointer. It is captured by reference and has to be set before the
        // import button is clicked.
        ContactCardSheet* sheet = nullptr;
        ContactCardSheet dialog(c.card, [&] {
            ++opens;
            shownWhenOpened = sheet->isVisible();
        });
        sheet = &dialog;
        dialog.show();
        EXPECT_EQ(dialog.heading()->text(), c.heading);
        // Two standard buttons: neither is tinted as the sheet's one prominent action.
        for (QPushButton* button : {dialog.doneButton(), dialog.importButton()})
            EXPECT_EQ(static_cast<TextButton*>(button)->look(), TextButtonLook::secondary) << button->text().toStdString();
        ASSERT_EQ(dialog.phoneLabels().size(), c.phones);
        for (QLabel* phone : dialog.phoneLabels())
            EXPECT_TRUE(phone->textInteractionFlags() & Qt::TextSelectableByMouse);
        // mouseClick delivers the press and release before it returns, so the counter and the flag
        // can be read on the next lines.
        QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
        EXPECT_EQ(opens, 1);
        EXPECT_FALSE(shownWhenOpened) << "the sheet closes first";
        // Importing closed the sheet, so it is shown again for the other button. The counter is
        // not reset: a total still at 1 proves that this button does not call the import.
        dialog.show();
        QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(opens, 1) << "Готово only closes";
    }
}
