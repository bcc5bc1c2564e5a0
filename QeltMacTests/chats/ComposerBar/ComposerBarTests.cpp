/*
 * Drives a composer bar against a fake chat room and a shared text state, and checks what reaches
 * the room, the media callbacks and the screen. Keys and clicks go through the bar into the room's
 * records, while replies and edits started on the room come back as the strip, the button symbols
 * and the enabled controls. The quoted-attachment tests add a picture source that answers on
 * demand, so that a late thumbnail can be timed by hand. The theme is shared by all the tests, so
 * those that change its text scale set it back.
 */
#include "ComposerBar/ComposerBar.h"
#include "ChatFeed/MacQuoteAttachment122.h"
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/ComposerTextView.h"
#include "Appearance/TextScale.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include "../ChatFeed/StoreAdmissions.h"
#include "../ChatPane/FakeChatRoom.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include "Typing.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeChatRoom;
using test::message;

// The user's own message, to edit.
ChatMessage mine(const QString& id, const QString& text)
{
    ChatMessage m = message(id, text);
    // The same id that Bar gives to room.me, which makes the message the user's own.
    m.senderId = u"u1"_qs;
    return m;
}

// A bar shown 600 wide on the given room. With media on, each link just counts its calls, so a
// test can tell which control fired and how often. The callbacks capture this, so a Bar must stay
// where it was built.
struct Bar {
    explicit Bar(FakeChatRoom& room, bool media = false)
        : bar(&room, &state)
    {
        room.me = u"u1"_qs;
        if (media) {
            ComposerMediaLinks links;
            links.startRecording = [this] { ++recordings; };
            links.openCamera = [this] { ++cameras; };
            links.openAttachments = [this] { ++attachments; };
            links.openEmoji = [this] { ++emojis; };
            // Returning true claims the pasted data, so the field does not insert its text as
            // well. The paste test relies on this.
            links.intake.paste = [this](const QMimeData&) {
                ++pastes;
                return true;
            };
            links.intake.drop = [this](const QMimeData&) {
                ++drops;
                return true;
            };
            bar.setMediaLinks(links);
        }
        bar.resize(600, bar.sizeHint().height());
        bar.show();
        // Lets the pending show and layout events run, so that tests can read visibility and
        // geometry straight away.
        QApplication::processEvents();
    }
    // Declared before the bar, which holds a pointer to it: the state is then built first and
    // destroyed last.
    ComposerState state;
    ComposerBar bar;
    int recordings = 0, cameras = 0, attachments = 0, emojis = 0, pastes = 0, drops = 0;
};

TEST(ComposerBar, SendingHandsTheTextAsTypedAndEmptiesTheFieldOnlyWhenTheRoomTookIt)
{
    FakeChatRoom room;
    Bar b(room);
    // The spaces at both ends would be lost if the bar trimmed the text before handing it over.
    test::typeText(b.bar.textView(), u"  Привет "_qs);
    QTest::keyClick(b.bar.textView(), Qt::Key_Return);
    EXPECT_EQ(room.sent, std::vector<QString>{u"  Привет "_qs});
    EXPECT_TRUE(b.state.text().isEmpty());
    EXPECT_EQ(b.bar.textView()->placeholder(), u"Сообщение"_qs);

    room.acceptSends = false;
    b.state.setText(u"не уйдёт"_qs);
    QTest::mouseClick(b.bar.sendButton(), Qt::LeftButton);
    // The fake room lists the refused text too, so a second entry proves that the button did hand
    // it over. The refusal shows in the text that stays in the field.
    EXPECT_EQ(room.sent.size(), 2u);
    EXPECT_EQ(b.state.text(), u"не уйдёт"_qs) << "a refused text stays";
}

// The buttons' symbols are set in the system font: they grow with the text scale inside
// their fixed frames.
TEST(ComposerBar, TheButtonsSymbolsGrowWithTheTextScaleInTheirFrames)
{
    FakeChatRoom room;
    Bar b(room);
    // Measures the symbol by its painted pixels: the distance from the leftmost to the rightmost
    // one in the accent colour, both included, in pixels of the grabbed image.
    const auto inkWidth = [](QWidget* button) {
        const QImage shot = button->grab().toImage();
        const QColor ink = ViewTheme::current().colors().primary;
        // Starting the edges out of order makes a picture without ink give a negative width: for
        // 32 pixels, -1 - 32 + 1 = -32. The check for a width above 0 then catches it.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The hue is matched within 20 degrees. The limits on alpha and saturation leave
                // out faint edge pixels and greys, whose hue says nothing.
                if (c.alpha() > 128 && std::abs(c.hue() - ink.hue()) < 20 && c.saturation() > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return right - left + 1;
    };
    ComposerRoundButton* attach = b.bar.attachButton();
    const int plain = inkWidth(attach);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    const int large = inkWidth(attach);
    // Read while the large scale is still in force, since the point is that the frame does not
    // grow with the symbol.
    const QSize frame = attach->size();
    // Set back before the assertions: a failed ASSERT leaves the function at once, and the large
    // scale would stay on for the tests that follow.
    theme.setTextScale(before);
    ASSERT_GT(plain, 0);
    // The scale grows by 1.5, but whole pixels and soft edges blur the measure, so 1.3 is asked
    // for. A symbol 16 wide has to reach at least 21.
    EXPECT_GE(large, plain * 1.3);
    EXPECT_EQ(frame, QSize(32, 34));

    // The strip's symbol keeps its 10 points before the accent bar as it grows.
    room.startReply(message(u"m1"_qs, u"Когда?"_qs));
    const QWidget* mark = b.bar.replyStrip()->findChild<QWidget*>(u"stripMark"_qs);
    ASSERT_NE(mark, nullptr);
    const int markPlain = mark->width();
    theme.setTextScale(1.5);
    // Read with no turn of the event loop in between, so the strip has to resize its mark as soon
    // as the scale changes.
    const int markLarge = mark->width();
    theme.setTextScale(before);
    // Body text's size.
    const double body = KitFonts::baseSize(KitTextStyle::body);
    // The symbol's box is rounded to whole pixels, and the 13 beside it is fixed.
    EXPECT_EQ(markPlain, int(std::lround(KitIcons::boxFor(body))) + 13);
    // The fixed 13 cancels out in the difference. Each box is rounded by itself, as the widget
    // does it: boxes of 20.4 and 30.6 would give 31 - 20 = 11, while their difference of 10.2
    // would round to 10.
    EXPECT_EQ(markLarge - markPlain, int(std::lround(KitIcons::boxFor(body * 1.5))) - int(std::lround(KitIcons::boxFor(body))));
}

TEST(ComposerBar, ABlankTextGoesToTheRoomAsTypedAndStaysWhenRefused)
{
    FakeChatRoom room;
    Bar b(room);
    b.state.setText(u"  \n "_qs);
    QTest::keyClick(b.bar.textView(), Qt::Key_Return);
    // The fake room keeps two lists: the blank text shows up among what it was asked to send, but
    // not among what it sent. The refusal is thus the room's, and the bar passes on even a text of
    // nothing but spaces.
    EXPECT_EQ(room.asked, std::vector<QString>{u"  \n "_qs});
    EXPECT_TRUE(room.sent.empty());
    EXPECT_EQ(b.state.text(), u"  \n "_qs);
}

TEST(ComposerBar, TheVoiceButtonStandsInForTheSendButtonWhileThereIsNothingToSend)
{
    // One row of the table: the text, the edit and the recorder go in, and the rest is what the
    // two buttons have to show for them.
    struct Case {
        const char* name;
        QString text;
        bool editing;
        bool recorder;
        bool voiceShown;
        bool sendShown;
        bool sendEnabled;
        QString sendSymbol;
        QString sendTip;
    };
    const QString plane = u"paperplane.fill"_qs, check = u"checkmark"_qs;
    const std::vector<Case> cases = {
        {"empty", {}, false, true, true, false, false, plane, ComposerBar::sendTip},
        {"blank", u"  \n "_qs, false, true, true, false, false, plane, ComposerBar::sendTip},
        {"text", u"да"_qs, false, true, false, true, true, plane, ComposerBar::sendTip},
        {"editing, empty", {}, true, true, false, true, true, check, ComposerBar::saveTip},
        // Without a recorder the send button waits, disabled, for something to send.
        {"no recorder, empty", {}, false, false, false, true, false, plane, ComposerBar::sendTip},
        {"no recorder, text", u"да"_qs, false, false, false, true, true, plane, ComposerBar::sendTip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatRoom room;
        Bar b(room, true);
        // Replacing the links with an empty set takes the recorder away from a bar that already
        // had one, so the buttons have to be worked out anew.
        if (!c.recorder)
            b.bar.setMediaLinks({});
        if (c.editing)
            room.startEdit(mine(u"m1"_qs, u"старое"_qs));
        // Set last, so that the field holds the row's text whatever the start of the edit did to
        // it.
        b.state.setText(c.text);
        // This answers from the text and the edit alone and ignores the recorder. In the row "no
        // recorder, empty" it is true although the voice button is hidden and the disabled send
        // button stands in its place.
        EXPECT_EQ(b.bar.showsVoiceButton(), !c.editing && c.text.trimmed().isEmpty());
        EXPECT_EQ(b.bar.voiceButton()->isVisible(), c.voiceShown);
        EXPECT_EQ(b.bar.sendButton()->isVisible(), c.sendShown);
        EXPECT_EQ(b.bar.sendButton()->isEnabled(), c.sendEnabled);
        EXPECT_EQ(b.bar.sendButton()->symbol(), c.sendSymbol);
        EXPECT_EQ(b.bar.sendButton()->toolTip(), c.sendTip);
    }
}

TEST(ComposerBar, SavingAnEmptyEditSendsNothingAndKeepsTheEdit)
{
    FakeChatRoom room;
    Bar b(room, true);
    // Starting the edit on the fake room leaves the field empty, which is the state this test
    // needs.
    room.startEdit(mine(u"m1"_qs, u"старое"_qs));
    QTest::mouseClick(b.bar.sendButton(), Qt::LeftButton);
    EXPECT_EQ(room.asked, std::vector<QString>{QString()}) << "the room, not the bar, refuses it";
    EXPECT_TRUE(room.sent.empty());
    // The refused save must not end the edit, or the user would lose the message being changed.
    EXPECT_TRUE(room.editing());

    room.cancelEdit();
    // With the edit cancelled and the field still empty, the voice button is back in the send
    // button's place and has to work.
    QTest::mouseClick(b.bar.voiceButton(), Qt::LeftButton);
    EXPECT_EQ(b.recordings, 1);
}

TEST(ComposerBar, TheStripShowsTheReplyBeforeTheEditAndItsCancelKeepsOrDropsTheText)
{
    FakeChatRoom room;
    Bar b(room);
    EXPECT_FALSE(b.bar.replyStrip()->isVisible());

    ChatMessage asked = message(u"m1"_qs, u"  Когда встречаемся?  "_qs);
    asked.senderName = u"Аня"_qs;
    // The edit is started before the reply, so the room holds both at once when the reply arrives,
    // and the strip has to choose.
    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    EXPECT_TRUE(b.bar.replyStrip()->isVisible());
    EXPECT_EQ(b.bar.stripTitle()->text(), ComposerBar::editTitle);
    EXPECT_EQ(b.bar.stripPreview()->fullText(), u"В семь"_qs);
    room.startReply(asked);
    EXPECT_EQ(b.bar.stripTitle()->text(), u"Ответ Аня"_qs) << "a reply wins";
    // The preview drops the spaces around the message, unlike the text the user types, which is
    // kept as it is.
    EXPECT_EQ(b.bar.stripPreview()->fullText(), u"Когда встречаемся?"_qs);
    EXPECT_EQ(b.bar.stripCancel()->toolTip(), ComposerBar::cancelTip);

    b.state.setText(u"Мой ответ"_qs);
    // The first press takes away the reply alone. The edit was still there underneath, so the
    // strip turns to it and does not close.
    b.bar.stripCancel()->click();
    EXPECT_FALSE(room.replyTo());
    EXPECT_EQ(b.state.text(), u"Мой ответ"_qs) << "cancelling a reply keeps the text";
    ASSERT_TRUE(room.editing());
    EXPECT_EQ(b.bar.stripTitle()->text(), ComposerBar::editTitle);
    // The second press finds no reply left and ends the edit. The field's text belonged to that
    // edit, so it goes too.
    b.bar.stripCancel()->click();
    EXPECT_FALSE(room.editing());
    EXPECT_TRUE(b.state.text().isEmpty()) << "cancelling an edit empties the field";
    EXPECT_FALSE(b.bar.replyStrip()->isVisible());
}

TEST(ComposerBar, TheStripsPreviewKeepsToOneLine)
{
    FakeChatRoom room;
    Bar b(room);
    // The line breaks test the joining into one line, and the twelve repeats make the text far too
    // long for a bar 600 wide, so that it must be cut.
    room.startEdit(mine(u"m2"_qs, u"Список покупок:\nмолоко\nхлеб\n"_qs + QString(u"и ещё много всего "_qs).repeated(12)));
    // One turn of the event loop may not do: a layout pass can post another, so a few turns let
    // the sizes settle.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ElidedLabel* preview = b.bar.stripPreview();
    EXPECT_FALSE(preview->text().contains(u'\n'));
    // Each line break has become a single space, so the words neither run together nor stand
    // apart.
    EXPECT_TRUE(preview->text().startsWith(u"Список покупок: молоко хлеб"_qs)) << preview->text().toStdString();
    // U+2026 is the ellipsis that marks the cut.
    EXPECT_TRUE(preview->text().endsWith(QChar(0x2026)));
    EXPECT_LE(preview->height(), QFontMetrics(preview->font()).height() + 1) << "one line high";
}

Attachment attachment(const QString& kind, const QString& url, std::optional<QString> thumb = std::nullopt,
                      std::optional<QString> name = std::nullopt)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.thumbUrl = std::move(thumb);
    a.name = std::move(name);
    return a;
}

// What the box of a quoted attachment says and shows, and where its thumbnail may come
// from: a photo of this device, or the preview of a photo or video, never the full media.
TEST(MacQuoteAttachment122, EachKindHasItsLabelMarkAndThumbnailSource)
{
    // A contact card is an ordinary file whose name ends in .vcf. Its label stays the file name,
    // while the caption takes the contact's name, or a general word when it has none.
    Attachment card = attachment(u"file"_qs, u"https://media.test/c.vcf"_qs, std::nullopt, u"anna.vcf"_qs);
    card.contactName = u"Анна"_qs;
    card.contactPhones = QStringList{u"+79000000000"_qs};
    const struct {
        const char* name;
        Attachment attachment;
        QString label;
        QString symbol;
        std::optional<QString> thumbnail; // the address asked for, none: the mark stays
        // Rows that leave this out get their label as the caption. The two contact cards are the
        // rows that give their own.
        QString caption = label;
    } cases[] = {
        {"a photo with a preview", attachment(u"image"_qs, u"https://media.test/p.jpg"_qs, u"https://media.test/uploads/p-s.jpg"_qs),
         u"Фото"_qs, u"photo"_qs, u"https://media.test/uploads/p-s.jpg"_qs},
        {"a photo without a preview", attachment(u"image"_qs, u"https://media.test/p.jpg"_qs), u"Фото"_qs, u"photo"_qs,
         std::nullopt},
        {"a photo whose preview is itself",
         attachment(u"image"_qs, u"https://media.test/p.jpg"_qs, u"https://media.test/p.jpg"_qs), u"Фото"_qs,
         u"photo"_qs, std::nullopt},
        {"a photo not sent yet", attachment(u"image"_qs, u"file:///tmp/outbox/p.jpg"_qs), u"Фото"_qs, u"photo"_qs,
         u"file:///tmp/outbox/p.jpg"_qs},
        {"a video's poster", attachment(u"video"_qs, u"https://media.test/v.mp4"_qs, u"https://media.test/uploads/v.jpg"_qs),
         u"Видео"_qs, u"video.fill"_qs, u"https://media.test/uploads/v.jpg"_qs},
        {"a video without a poster", attachment(u"video"_qs, u"https://media.test/v.mp4"_qs), u"Видео"_qs,
         u"video.fill"_qs, std::nullopt},
        {"a voice message", attachment(u"audio"_qs, u"https://media.test/a.ogg"_qs, u"https://media.test/a.jpg"_qs),
         u"Голосовое сообщение"_qs, u"mic.fill"_qs, std::nullopt},
        {"a named file", attachment(u"file"_qs, u"https://media.test/f.pdf"_qs, std::nullopt, u"План.pdf"_qs),
         u"План.pdf"_qs, u"doc.fill"_qs, std::nullopt},
        {"a file without a name", attachment(u"file"_qs, u"https://media.test/f"_qs), u"Файл"_qs, u"doc.fill"_qs,
         std::nullopt},
        {"a contact card", card, u"anna.vcf"_qs, u"person.crop.rectangle"_qs, std::nullopt, u"Анна"_qs},
        {"a contact card without a name", attachment(u"file"_qs, u"https://media.test/c.vcf"_qs, std::nullopt, u"c.vcf"_qs),
         u"c.vcf"_qs, u"person.crop.rectangle"_qs, std::nullopt, u"Контакт"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacQuoteAttachment122::label(c.attachment), c.label);
        EXPECT_EQ(MacQuoteAttachment122::symbolName(c.attachment), c.symbol);
        EXPECT_EQ(MacQuoteAttachment122::caption(c.attachment), c.caption);
        // The server address is passed along because whether a preview may be fetched depends on
        // where it lies.
        const std::optional<Attachment> source =
            MacQuoteAttachment122::thumbnailSource(c.attachment, QUrl(u"https://media.test"_qs));
        // A photo of this device comes back with its address in url and a server preview with its
        // address in thumbUrl, so the comparison takes whichever is there. Without a source both
        // sides are empty.
        EXPECT_EQ(source ? std::optional(source->thumbUrl.value_or(source->url)) : std::nullopt, c.thumbnail);
        // A filled url would give the picture loader something to fall back on when there is no
        // preview. For a photo of this device, url is the thumbnail itself and has to stay.
        if (source && !c.attachment.isLocal()) {
            EXPECT_TRUE(source->url.isEmpty()) << "the full media is never asked for";
        }
    }
}

TEST(MacQuoteAttachment122, APreviewComesOnlyFromTheServersUploads)
{
    // Addresses that start with a slash in the table are read as paths on this server.
    const QUrl server(u"https://media.test"_qs);
    const struct {
        const char* name;
        QString url;
        QString thumb;
        bool fetched;
    } cases[] = {
        {"the server's uploads", u"/uploads/p.jpg"_qs, u"/uploads/p-s.jpg"_qs, true},
        {"written in full", u"/uploads/p.jpg"_qs, u"https://media.test/uploads/p-s.jpg"_qs, true},
        {"plain http", u"/uploads/p.jpg"_qs, u"http://media.test/uploads/p-s.jpg"_qs, false},
        {"the scheme in capitals", u"/uploads/p.jpg"_qs, u"HTTPS://media.test/uploads/p-s.jpg"_qs, false},
        {"a user in the address", u"/uploads/p.jpg"_qs, u"https://anna@media.test/uploads/p-s.jpg"_qs, false},
        {"another host", u"/uploads/p.jpg"_qs, u"https://elsewhere.test/uploads/p-s.jpg"_qs, false},
        {"outside the uploads", u"/uploads/p.jpg"_qs, u"/api/users/me"_qs, false},
        {"the full media by another spelling", u"/uploads/p.jpg"_qs, u"/uploads/./p.jpg"_qs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused rows differ from the accepted ones in one respect each. The capitals matter
        // because QUrl lowers the scheme when it parses, so the check has to look at the text as
        // written. The "./" row resolves to the photo's own address, so it would fetch the full
        // media under another spelling.
        EXPECT_EQ(MacQuoteAttachment122::thumbnailSource(attachment(u"image"_qs, c.url, c.thumb), server).has_value(),
                  c.fetched);
    }
    // This machine's demo server speaks plain http.
    EXPECT_TRUE(MacQuoteAttachment122::thumbnailSource(
                    attachment(u"video"_qs, u"/uploads/v.mp4"_qs, u"/uploads/v.jpg"_qs), QUrl(u"http://127.0.0.1:4000"_qs))
                    .has_value());
}

// Answers the addresses of "https://media.test" and this device's files, when told to.
struct HeldPictures : FeedPictureSource {
    // The addresses in the order they were asked for, so a test can check both what was fetched
    // and what was left alone.
    QStringList asked;
    // One held delivery for each load, run when the test calls answerAll.
    std::vector<std::function<void()>> answers;
    std::optional<QUrl> address(const Attachment& a) const override
    {
        // The same order of preference as in the table test above: the thumbnail's address first,
        // then the attachment's own.
        const QString text = a.thumbUrl.value_or(a.url);
        // The slash at the end belongs to the check: without it, a longer host name that merely
        // begins with "media.test" would pass as well.
        if (!text.startsWith(QLatin1String("https://media.test/")) && !text.startsWith(QLatin1String("file://")))
            return std::nullopt;
        return QUrl(text);
    }
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override
    {
        asked << url.toString();
        // The pointer turns null when the context object is deleted, so an answer held past the
        // widget's life calls nothing.
        QPointer<QObject> guard(context);
        answers.push_back([guard, deliver] {
            // The size is chosen large and in the proportion 4:3, so that the test can see the
            // picture being scaled down.
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::red);
            if (guard)
                deliver(image);
        });
    }
    void answerAll()
    {
        // The list is moved out before the calls, because a delivery may lead to a new load, which
        // would add to the list while it is being walked. Such a new load waits for the next call.
        auto now = std::move(answers);
        answers.clear();
        for (auto& answer : now)
            answer();
    }
};

// The reply strip shows the replied message's first attachment: the thumbnail once it
// comes, dropped when the reply changed meanwhile; an edit and a reply without attachments
// show none.
TEST(ComposerBar, TheReplyStripShowsTheRepliedMessagesFirstAttachment)
{
    FakeChatRoom room;
    Bar b(room);
    HeldPictures pictures;
    test::QuoteDatabase quotes;
    MacQuoteAttachment122& box = *b.bar.stripAttachment();
    // The box needs all three before it can show a preview: the server to judge the address, the
    // source of pictures, and the database's admissions.
    box.setServer(QUrl(u"https://media.test"_qs));
    box.setPictures(&pictures);
    box.setAdmissions(&quotes.admissions);

    ChatMessage photo = message(u"m1"_qs, u"Смотри"_qs);
    photo.attachments = {attachment(u"image"_qs, u"https://media.test/p.jpg"_qs, u"https://media.test/uploads/p-s.jpg"_qs),
                         attachment(u"video"_qs, u"https://media.test/v.mp4"_qs, u"https://media.test/uploads/v.jpg"_qs)};
    // Stored before the reply starts, since the strip shows the attachment as the database has it
    // and not as the reply carries it. The read takes time, hence the wait below.
    quotes.put(photo);
    room.startReply(photo);
    // Shown as the database holds it, once that is read.
    ASSERT_TRUE(test::waitUntil([&] { return box.isVisible(); }));
    EXPECT_EQ(box.toolTip(), u"Фото"_qs);
    EXPECT_EQ(box.accessibleName(), u"Фото"_qs);
    // The list holds a single address, so the second attachment's poster was not asked for.
    EXPECT_EQ(pictures.asked, QStringList{u"https://media.test/uploads/p-s.jpg"_qs}) << "the first attachment's preview";
    pictures.answerAll();
    ASSERT_FALSE(box.thumbnail().isNull());
    // The 400 x 300 picture is scaled by 0.28 on both sides: 400 * 0.28 = 112 and 300 * 0.28 = 84.
    // The proportion is kept, and the full picture is not held in memory.
    EXPECT_EQ(box.thumbnail().size(), QSize(112, 84)) << "kept at its box's need";

    // A thumbnail asked for the old reply is dropped when it comes after the change.
    ChatMessage film = message(u"m2"_qs, QString());
    film.attachments = {attachment(u"video"_qs, u"https://media.test/v2.mp4"_qs, u"https://media.test/uploads/v2.jpg"_qs)};
    ChatMessage voice = message(u"m3"_qs, QString());
    voice.attachments = {attachment(u"audio"_qs, u"https://media.test/a.ogg"_qs)};
    quotes.put(film);
    quotes.put(voice);
    room.startReply(film);
    // Checked right after the change, with no events run: the old picture must not stand beside
    // the new reply even for a moment.
    EXPECT_TRUE(box.thumbnail().isNull()) << "the old picture went with its reply";
    // The poster must have been asked for before the reply changes again. Otherwise answerAll
    // would have nothing to deliver and the check after it would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return pictures.asked.contains(u"https://media.test/uploads/v2.jpg"_qs); }));
    room.startReply(voice);
    // Delivers the film's poster while the voice message is the current reply.
    pictures.answerAll();
    EXPECT_TRUE(box.thumbnail().isNull()) << "the poster came for a reply no longer shown";
    ASSERT_TRUE(test::waitUntil([&] { return box.isVisible(); }));
    EXPECT_EQ(box.toolTip(), u"Голосовое сообщение"_qs);

    room.startReply(message(u"m4"_qs, u"Просто текст"_qs));
    // A message without attachments needs no read of the database, so the box is expected to hide
    // at once.
    EXPECT_FALSE(box.isVisible());
    b.bar.cancelReply();
    ChatMessage edited = mine(u"m5"_qs, u"С фото"_qs);
    // The edited message has the same attachments that were shown for the reply, so the box is
    // hidden because this is an edit and not for want of a picture.
    edited.attachments = photo.attachments;
    room.startEdit(edited);
    EXPECT_TRUE(b.bar.replyStrip()->isVisible());
    EXPECT_FALSE(box.isVisible()) << "an edit shows no quoted attachment";
}

TEST(ComposerBar, TheCameraWaitsForTheCallAndTheEditAndControlsWithoutALinkAreNotShown)
{
    FakeChatRoom room;
    {
        // A bar without links lives in its own scope, so it is gone from the room before the
        // second one is made.
        Bar bare(room);
        EXPECT_FALSE(bare.bar.cameraButton()->isVisible());
        EXPECT_FALSE(bare.bar.attachButton()->isVisible());
        EXPECT_FALSE(bare.bar.voiceButton()->isVisible());
        EXPECT_FALSE(bare.bar.emojiButton()->isVisible());
    }
    Bar b(room, true);
    EXPECT_TRUE(b.bar.cameraButton()->isEnabled());
    EXPECT_EQ(b.bar.cameraButton()->toolTip(), u"Снять фото или видео"_qs);
    // A call holds back the camera alone. Attaching a file stays possible.
    b.bar.setCallActive(true);
    EXPECT_FALSE(b.bar.cameraButton()->isEnabled());
    EXPECT_TRUE(b.bar.attachButton()->isEnabled());
    b.bar.setCallActive(false);
    QTest::mouseClick(b.bar.cameraButton(), Qt::LeftButton);
    QTest::mouseClick(b.bar.attachButton(), Qt::LeftButton);
    EXPECT_EQ(b.cameras, 1);
    EXPECT_EQ(b.attachments, 1);

    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    // An edit changes text and cannot take new media, so the camera and the attach button are both
    // disabled, though they stay in view.
    EXPECT_FALSE(b.bar.cameraButton()->isEnabled());
    EXPECT_FALSE(b.bar.attachButton()->isEnabled());
    // The emoji menu stays open to an edit.
    ASSERT_TRUE(b.bar.emojiButton()->isVisible());
    QTest::mouseClick(b.bar.emojiButton(), Qt::LeftButton);
    EXPECT_EQ(b.emojis, 1);
}

TEST(ComposerBar, TabReachesEveryButtonWhichShowsItsFocusAndSpacePressesIt)
{
    FakeChatRoom room;
    Bar b(room, true);
    // Qt gives the keyboard focus to a widget of the active window, so the Tab presses would go
    // nowhere before this.
    b.bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b.bar));
    b.bar.textView()->setFocus();
    QStringList stops;
    // Four buttons and the way back to the text take five presses. The sixth is to spare, and the
    // bound keeps a lost focus chain from looping for good.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == b.bar.textView())
            break;
        stops << QApplication::focusWidget()->accessibleName();
    }
    // The field is empty, so the voice button is in the round and the hidden send button is not.
    // The order runs from the emoji button inside the field to the attach button.
    EXPECT_EQ(stops, (QStringList{ComposerBar::emojiTip, u"Снять фото или видео"_qs, ComposerBar::voiceTip,
                                  u"Прикрепить"_qs}));

    b.bar.textView()->setFocus();
    // Going backwards from the text wraps round to the last stop, which is the attach button.
    QTest::keyClick(b.bar.textView(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), b.bar.attachButton());
    // The ring, just inside the button's edge, in the accent.
    const QImage image = b.bar.attachButton()->grab().toImage();
    // The point lies 1 pixel inside the left edge at half the height. It is multiplied by the
    // pixel ratio because the grabbed image is measured in device pixels.
    EXPECT_EQ(image.pixelColor(QPoint(1, b.bar.attachButton()->height() / 2) * image.devicePixelRatio()),
              ViewTheme::current().colors().primary);
    // A button is pressed by the release of the space bar, and keyClick sends the press and the
    // release together.
    QTest::keyClick(b.bar.attachButton(), Qt::Key_Space);
    EXPECT_EQ(b.attachments, 1);
}

TEST(ComposerBar, TheEmojiButtonsRingFitsTheButtonInsideTheField)
{
    FakeChatRoom room;
    Bar b(room, true);
    b.bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b.bar));
    QAbstractButton* emoji = b.bar.emojiButton();
    b.bar.textView()->setFocus();
    // The emoji button is the first stop after the text, so a single Tab reaches it.
    QTest::keyClick(b.bar.textView(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), emoji);
    // All four sides of the ring show, just inside the button's edges.
    const QImage image = emoji->grab().toImage();
    const int w = emoji->width(), h = emoji->height();
    const QColor accent = ViewTheme::current().colors().primary;
    // w - 2 mirrors 1 on the far side, because the last column is w - 1. For a button 30 wide, the
    // columns 1 and 28 are looked at.
    for (const QPoint at : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        EXPECT_EQ(image.pixelColor(at * image.devicePixelRatio()), accent);
    }
}

// The emoji button, 30 x 30, lies over the field's trailing edge 6 in from it, centred on
// its height; the text stops 10 + 32 short of that edge, so none of it runs under the button.
TEST(ComposerBar, TheEmojiButtonStaysCentredOnTheFieldAsTheTextGrows)
{
    FakeChatRoom room;
    Bar b(room, true);
    QAbstractButton* emoji = b.bar.emojiButton();
    // The button is a child of the field, so its geometry is already in the field's coordinates.
    QWidget* field = emoji->parentWidget();
    for (const QString& text : {u"Привет"_qs, u"раз\nдва\nтри\nчетыре"_qs}) {
        SCOPED_TRACE(text.toStdString());
        b.state.setText(text);
        // The field grows when the layout runs, so its size is read after a few turns of the event
        // loop.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(emoji->size(), QSize(30, 30));
        // QRect::right is the last column inside, one less than the edge, hence the + 1. In a
        // field 500 wide the button covers 464 to 493, and 500 - 494 = 6.
        EXPECT_EQ(field->width() - (emoji->geometry().right() + 1), 6);
        EXPECT_NEAR(emoji->geometry().center().y(), field->rect().center().y(), 1);
        const QRect typed = b.bar.textView()->geometry();
        EXPECT_EQ(typed.left(), 10);
        // The 42 is kept at each height, so a longer text wraps before the button and does not run
        // under it.
        EXPECT_EQ(field->width() - (typed.right() + 1), 42);
        EXPECT_EQ(typed.top(), 8);
        // The same 8 above and below, whatever the number of lines, means that the extra height
        // goes to the text alone.
        EXPECT_EQ(field->height() - (typed.bottom() + 1), 8);
    }
    // Read after the loop, so the field still holds the four lines of its last pass.
    EXPECT_GT(field->height(), 60) << "four lines make the field taller";
}

// The round buttons stand 2 above the row's bottom edge, where the attach button and the
// field end, at one line of text and at several.
TEST(ComposerBar, TheRoundButtonsStandTwoAboveTheRowsBottom)
{
    FakeChatRoom room;
    Bar b(room, true);
    QWidget* field = b.bar.emojiButton()->parentWidget();
    // An empty field brings up the voice button and a filled one the send button, so the two texts
    // check both round buttons in the same place.
    for (const QString& text : {QString(), u"раз\nдва\nтри"_qs}) {
        SCOPED_TRACE(text.toStdString());
        b.state.setText(text);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The bottoms are compared without mapping, so the field and the buttons have to be laid
        // out in the same parent.
        const int bottom = b.bar.attachButton()->geometry().bottom();
        EXPECT_EQ(field->geometry().bottom(), bottom);
        for (QWidget* button : {static_cast<QWidget*>(b.bar.cameraButton()), text.isEmpty()
                                    ? static_cast<QWidget*>(b.bar.voiceButton())
                                    : static_cast<QWidget*>(b.bar.sendButton())}) {
            ASSERT_TRUE(button->isVisible());
            // The camera and the send or voice button end 2 pixels higher than the attach button,
            // also when the row has grown by several lines.
            EXPECT_EQ(button->geometry().bottom(), bottom - 2) << button->accessibleName().toStdString();
            EXPECT_EQ(button->size(), QSize(34, 34));
        }
    }
}

// At every text size, in a window at its narrowest (the chat beside the section rail), the
// empty field holds its placeholder whole on one line, with no scroll bar, and the first
// typed line keeps its height.
TEST(ComposerBar, TheEmptyFieldHoldsItsPlaceholderWholeAtEveryTextSizeWhenNarrow)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : TextScale::values()) {
        SCOPED_TRACE(scale);
        // Set before the bar is built, so that the bar lays itself out at this scale from the
        // start.
        theme.setTextScale(scale);
        FakeChatRoom room;
        Bar b(room, true);
        // The narrow width has to be set after Bar's constructor, which makes the bar 600 wide.
        b.bar.resize(320, b.bar.sizeHint().height());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ComposerTextView* view = b.bar.textView();
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        // A hidden bar alone could still hide text that scrolls. A maximum of 0 says there is
        // nothing to scroll to.
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        const QFontMetricsF metrics(view->placeholderFont());
        // A placeholder wider than the viewport would wrap or be cut, so its font has to shrink
        // until the text fits.
        EXPECT_LE(metrics.horizontalAdvance(ComposerBar::placeholderText), view->viewport()->width());
        // Smaller only where it has to be.
        if (scale <= 1.0) {
            EXPECT_EQ(view->placeholderFont(), view->font());
        }
        // The line height is a fraction while widgets have whole heights, so a line of 17.6 asks
        // for a viewport of at least 17.
        EXPECT_GE(view->viewport()->height(), std::floor(view->lineHeight()));
        const int empty = view->height();
        b.state.setText(u"Привет"_qs);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The field must not jump when the placeholder gives way to the first typed text, even
        // where the placeholder is set smaller.
        EXPECT_EQ(view->height(), empty);
    }
    // The checks in the loop are EXPECTs, which do not leave the function, so this line is reached
    // after a failure too.
    theme.setTextScale(before);
}

TEST(ComposerBar, AFocusRequestReachesTheTextOnlyWhileTheBarShows)
{
    FakeChatRoom room;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    column->addWidget(other);
    ComposerState state;
    auto* bar = new ComposerBar(&room, &state, &window);
    column->addWidget(bar);
    window.resize(600, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    state.requestFocus();
    // The request may be carried out in a later turn of the event loop, so the test waits for the
    // focus and does not read it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->textView()->hasFocus(); }));

    // Hidden, as in a chat nobody writes to: the keys stay where they were.
    bar->hide();
    other->setFocus();
    state.requestFocus();
    // A late move of the focus would come in this pause. Without it, the check could pass before a
    // wrong move had its chance.
    QTest::qWait(10);
    EXPECT_TRUE(other->hasFocus());
}

TEST(ComposerBar, TheRoomHearsWhetherTheFieldHoldsTextAfterEveryEditOfTheUser)
{
    FakeChatRoom room;
    Bar b(room);
    test::typeText(b.bar.textView(), u"ok"_qs);
    QTest::keyClick(b.bar.textView(), Qt::Key_Backspace);
    QTest::keyClick(b.bar.textView(), Qt::Key_Backspace);
    // One notice for each key: "o" and "ok" hold text, the first Backspace leaves "o", and the
    // second leaves nothing, which gives the one false.
    EXPECT_EQ(room.typingNotices, (std::vector<bool>{true, true, true, false}));
    // The host's text is not the user's typing.
    b.state.setText(u"черновик"_qs);
    // Still the four notices from the keys. A draft put in by the program must not tell the others
    // that the user is typing.
    EXPECT_EQ(room.typingNotices.size(), 4u);
}

TEST(ComposerBar, PastedMediaGoesToTheIntakeExceptWhileAMessageIsEdited)
{
    FakeChatRoom room;
    Bar b(room, true);
    // The clipboard takes ownership of the data in setMimeData, so the test must not delete it.
    auto* file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile(u"/tmp/фото.jpg"_qs)});
    // The data has both a file address and a text, as a copied file may have, so the bar has to
    // decide which of the two to use.
    file->setText(u"/tmp/фото.jpg"_qs);
    QGuiApplication::clipboard()->setMimeData(file);
    b.bar.textView()->paste();
    EXPECT_EQ(b.pastes, 1);
    // The intake claimed the data, so the path must not land in the field as text as well.
    EXPECT_TRUE(b.state.text().isEmpty());

    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    b.bar.textView()->paste();
    // The count stays at 1, so the intake was not even asked while the edit was on.
    EXPECT_EQ(b.pastes, 1);
    EXPECT_EQ(b.state.text(), u"/tmp/фото.jpg"_qs) << "an edit pastes text only";
}

TEST(ComposerBar, AShownBarTakesTheFocus)
{
    FakeChatRoom room;
    QWidget window;
    auto* other = new QWidget(&window);
    // A plain QWidget takes no focus by default, and without this policy the setFocus below would
    // do nothing.
    other->setFocusPolicy(Qt::StrongFocus);
    ComposerState state;
    auto* bar = new ComposerBar(&room, &state, &window);
    // Hidden before the window is shown, so that the bar appears later, while the focus is already
    // elsewhere.
    bar->hide();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QApplication::processEvents();
    bar->show();
    // The focus may be taken in a later turn of the event loop, after the show itself.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(bar->textView()->hasFocus());
}

TEST(ComposerBar, ARecordingTakesTheBarsPlaceAndTheFieldTakesTheFocusBackWhenItEnds)
{
    FakeChatRoom room;
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    ComposerState state;
    int removed = 0;
    auto* bar = new ComposerBar(&room, &state, &window);
    ComposerMediaLinks links;
    // Counts how often the media side is told that the bar is gone. It is read both before and
    // after the bar is deleted.
    links.removed = [&removed] { ++removed; };
    bar->setMediaLinks(links);
    auto* recording = new QLabel(u"Запись"_qs);
    bar->setRecordingBar(recording);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The recording bar stays hidden although its window is shown, because no recording has
    // started.
    EXPECT_FALSE(recording->isVisible());

    bar->setRecording(true);
    EXPECT_TRUE(recording->isVisible());
    // The column holds the ordinary controls. It and the recording bar must not show together.
    EXPECT_FALSE(bar->column()->isVisible());
    // Moved away on purpose, so that the focus in the text at the end can only come from the end
    // of the recording.
    other->setFocus();
    bar->setRecording(false);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(recording->isVisible());
    EXPECT_TRUE(bar->column()->isVisible());
    EXPECT_TRUE(bar->textView()->hasFocus());

    // Neither the start nor the end of a recording may count as the bar's removal.
    EXPECT_EQ(removed, 0);
    // Deleted by hand before its window. A Qt child takes itself out of its parent, so the window
    // does not delete it a second time.
    delete bar;
    EXPECT_EQ(removed, 1) << "the media side hears that the bar went";
}

} // namespace

TEST(ComposerRoundButton, TheRoundAndSendSymbolsAreSemibold)
{
    // The edit's "checkmark" on the send button is 15-point semibold: more of the button's
    // ink than the regular checkmark painted over the same empty button.
    const auto shot = [](const QString& symbol) {
        // Builds a lone button for each picture, so the two differ in their symbol and in nothing
        // else.
        ComposerRoundButton button(ComposerRoundButton::Look::filled, QSize(34, 34), 15);
        button.setSymbol(symbol);
        button.resize(34, 34);
        // Painting into an image of the button's own size, and not a grab, keeps one image pixel
        // to one point on a screen of high density too.
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // DrawChildren alone leaves out the window background, so the black shows wherever the
        // button paints nothing.
        button.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QColor ink = ViewTheme::current().colors().onPrimary;
    const auto inked = [&](const QImage& image) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels and counts a pixel below 60.
                // Against white ink, a grey of 240 differs by 45 and counts, while one of 230
                // differs by 75 and does not.
                hits += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <
                        60;
            }
        return hits;
    };
    const QImage drawn = shot(QStringLiteral("checkmark"));
    // A name with no symbol behind it leaves the button empty, which gives the regular checkmark
    // the same ground to be painted on.
    QImage regular = shot(QStringLiteral("no such symbol"));
    {
        // The inner scope ends the painter before the image is read again.
        QPainter painter(&regular);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = KitIcons::boxFor(15);
        // The box has the size the button uses for 15 points and is centred in the 34 x 34 frame,
        // so the weight of the strokes is the difference that remains.
        KitIcons::paint(painter, QStringLiteral("checkmark"), QRectF((34 - side) / 2, (34 - side) / 2, side, side),
                        ink);
    }
    // Heavier strokes cover more pixels, so the count has to be strictly higher. An equal count
    // would mean the button draws the regular weight.
    EXPECT_GT(inked(drawn), inked(regular));
}

// The gallery's "Подготовка выбранных файлов…" gives its text no font: body text, at the
// text scale in force, also after a change of it.
TEST(ComposerBar, TheImportsProgressTextIsInBodyText)
{
    FakeChatRoom room;
    Bar b(room);
    b.bar.setImporting(u"Подготовка выбранных файлов…"_qs);
    // The plate is looked up by its object name after the import text is set, and the label is
    // then found inside it.
    auto* plate = b.bar.findChild<QWidget*>(u"composerImporting"_qs);
    ASSERT_NE(plate, nullptr);
    auto* label = plate->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    EXPECT_EQ(label->font(), theme.styleFont(KitTextStyle::body));
    theme.setTextScale(1.5);
    // Both fonts are copied while the large scale is in force and compared after it is set back,
    // so a failure cannot leave the scale changed.
    const QFont large = label->font();
    const QFont body = theme.styleFont(KitTextStyle::body);
    theme.setTextScale(before);
    EXPECT_EQ(large, body);
}

} // namespace qelt
