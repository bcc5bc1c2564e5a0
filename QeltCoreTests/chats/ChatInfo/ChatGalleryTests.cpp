/*
 * Checks how chat messages become one time-ordered list of photos and videos, and the texts made
 * for a single entry. Messages come from the shared fixtures, pass through collect, and the
 * resulting items are compared by id, start position, saved file name and position line. Author,
 * caption and date texts are tested straight on a message or a date. Time zones are passed in
 * explicitly, so the expected stamps do not depend on the zone of the machine.
 */
#include "ChatInfo/ChatGallery.h"

#include "ChatInfoFixtures.h"

#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// An item's id joins the message id and the file address with "|", so one string list shows both
// the order and which file of which message was taken.
QStringList ids(const std::vector<ChatGalleryItem>& items)
{
    QStringList out;
    for (const ChatGalleryItem& item : items)
        out << item.id();
    return out;
}

} // namespace

TEST(ChatGallery, CollectsViewableFilesOldestFirstOncePerMessageAndAddress)
{
    // The call has an image and the earliest date, so it would lead the list if calls were not
    // skipped.
    ChatMessage call = infoMessage(u"call"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/c.jpg"_qs)});
    call.type = u"call"_qs;
    const std::vector<ChatMessage> messages{
        infoMessage(u"new"_qs, utcAt(2024, 3, 1), {file(u"video"_qs, u"/v.mp4"_qs), file(u"image"_qs, u"/n.jpg"_qs)}),
        infoMessage(u"twice"_qs, utcAt(2024, 2, 1), {file(u"image"_qs, u"/t.jpg"_qs), file(u"image"_qs, u"/t.jpg"_qs)}),
        call,
        infoMessage(u"local"_qs, utcAt(2024, 1, 2), {file(u"image"_qs, u"file:///tmp/x.jpg"_qs)}),
        infoMessage(u"docs"_qs, utcAt(2024, 1, 3),
                    {file(u"file"_qs, u"/d.pdf"_qs), file(u"audio"_qs, u"/a.m4a"_qs), file(u"image"_qs, u""_qs)}),
        // Same id again, earlier in time: this copy is the one that counts.
        infoMessage(u"new"_qs, utcAt(2024, 1, 4), {file(u"image"_qs, u"/first.jpg"_qs)}),
        // Equal times keep the list order.
        infoMessage(u"tieA"_qs, utcAt(2024, 1, 5), {file(u"image"_qs, u"/a.jpg"_qs)}),
        infoMessage(u"tieB"_qs, utcAt(2024, 1, 5), {file(u"image"_qs, u"/b.jpg"_qs)}),
    };
    EXPECT_EQ(ids(ChatGallery::collect(messages)),
              (QStringList{u"new|/first.jpg"_qs, u"tieA|/a.jpg"_qs, u"tieB|/b.jpg"_qs, u"twice|/t.jpg"_qs}));
}

TEST(ChatGallery, OpensAtTheFileThenTheMessageThenTheStart)
{
    // Flattens to three items: /1.jpg at 0, /2a.jpg at 1 and /2b.mp4 at 2.
    const std::vector<ChatGalleryItem> items = ChatGallery::collect({
        infoMessage(u"m1"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/1.jpg"_qs)}),
        infoMessage(u"m2"_qs, utcAt(2024, 1, 2), {file(u"image"_qs, u"/2a.jpg"_qs), file(u"video"_qs, u"/2b.mp4"_qs)}),
    });
    // An exact match of message and address gives its own position, 2 for the video. An address
    // the message does not have, or no address, gives the message's first item, 1. An unknown
    // message gives 0.
    const struct {
        QString messageId;
        std::optional<QString> url;
        qsizetype position;
    } cases[] = {
        {u"m2"_qs, u"/2b.mp4"_qs, 2},
        {u"m2"_qs, u"/other.jpg"_qs, 1},
        {u"m2"_qs, std::nullopt, 1},
        {u"missing"_qs, u"/1.jpg"_qs, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatGallery::index(items, c.messageId, c.url), c.position) << c.messageId.toStdString();
    // An empty list also gives 0, so the result alone does not prove that there is an item to
    // show.
    EXPECT_EQ(ChatGallery::index({}, u"m1"_qs, u"/1.jpg"_qs), 0);
    EXPECT_TRUE(items[2].isVideo());
    EXPECT_FALSE(items[1].isVideo());
}


TEST(ChatGallery, FileNamesTakeTheLocalTimeAndAPlainExtensionOnly)
{
    // The zone is looked up by its IANA id, so the time zone data must be present. At this date it
    // is UTC+3, which turns 14:30 into 17-30 in every expected name.
    const QTimeZone moscow("Europe/Moscow");
    // The extension is cut from the last part of the path, without the query, and put in lower
    // case. One that is too long or has a character such as "-" is dropped, and the kind decides
    // instead: jpg for an image, mp4 for a video.
    struct Row {
        const char* kind;
        const char* url;
        const char* expected;
    } rows[] = {
        {"image", "/uploads/a.JPEG", "VAMO_2024-03-05_17-30.jpeg"},
        {"image", "/uploads/a.png?v=2.x", "VAMO_2024-03-05_17-30.png"},
        {"video", "/uploads/clip", "VAMO_2024-03-05_17-30.mp4"},
        {"image", "/uploads.d/clip", "VAMO_2024-03-05_17-30.jpg"},
        {"video", "/uploads/a.toolong", "VAMO_2024-03-05_17-30.mp4"},
        {"image", "/uploads/a.t-f", "VAMO_2024-03-05_17-30.jpg"},
    };
    for (const Row& row : rows) {
        ChatGalleryItem item{infoMessage(u"m"_qs, utcAt(2024, 3, 5, 14, 30), {}), file(QString::fromLatin1(row.kind), QString::fromLatin1(row.url))};
        EXPECT_EQ(ChatGallery::fileName(item, moscow), QString::fromLatin1(row.expected)) << row.url;
    }
}

TEST(ChatGallery, AuthorAndCaption)
{
    ChatMessage message = infoMessage(u"m"_qs, utcAt(2024, 3, 5), {});
    message.senderId = u"u1"_qs;
    message.senderName = u"  Алиса\n"_qs;
    // The reader's own message is signed "Вы" even though it has a sender name. With no user id
    // nothing counts as own, so the trimmed sender name is used, and a blank one falls back to a
    // general word.
    EXPECT_EQ(ChatGallery::author(message, u"u1"_qs), "Вы");
    EXPECT_EQ(ChatGallery::author(message, u"u2"_qs), "Алиса");
    EXPECT_EQ(ChatGallery::author(message, std::nullopt), "Алиса");
    message.senderName = u" "_qs;
    EXPECT_EQ(ChatGallery::author(message, std::nullopt), "Участник");

    // Blank text and absent text both give nullopt, so there is a single "no caption" case to
    // handle.
    message.text = u" \n "_qs;
    EXPECT_EQ(ChatGallery::caption(message), std::nullopt);
    message.text = u"\n Море \n"_qs;
    EXPECT_EQ(ChatGallery::caption(message), u"Море"_qs);
    message.text.reset();
    EXPECT_EQ(ChatGallery::caption(message), std::nullopt);
}

TEST(ChatGallery, DateLinesReadInTheZone)
{
    const Date at = utcAt(2024, 3, 5, 9, 7);
    EXPECT_EQ(ChatGallery::dateTime(at, QTimeZone::utc()), u"05.03.2024, 09:07"_qs);
    // Moscow is three hours ahead.
    EXPECT_EQ(ChatGallery::dateTime(at, QTimeZone(3 * 3600)), u"05.03.2024, 12:07"_qs);
}

TEST(ChatGallery, SavedNamesIgnoreDotsOfFoldersQueriesAndLongExtensions)
{
    struct Case {
        const char* kind;
        const char* url;
        const char* name;
    };
    // Only the extension comes from the address, so folder names and ".." do not show up in the
    // saved name. With nothing before the "?", what follows is read as the name: "?pic.png" gives
    // png, while "?only=query" has no dot and gives jpg. A slash at the end is ignored.
    const std::vector<Case> cases{
        {"video", "/uploads/clip.quicktime", "VAMO_2024-03-05_09-07.mp4"},
        {"image", "/uploads/file.a-b", "VAMO_2024-03-05_09-07.jpg"},
        {"image", "/dir.d/noext", "VAMO_2024-03-05_09-07.jpg"},
        {"image", "/x/../../etc/passwd.sh?x=/a.b", "VAMO_2024-03-05_09-07.sh"},
        {"image", "?only=query", "VAMO_2024-03-05_09-07.jpg"},
        {"image", "?pic.png", "VAMO_2024-03-05_09-07.png"},
        {"image", "/uploads/a.gif/", "VAMO_2024-03-05_09-07.gif"},
    };
    for (const Case& c : cases) {
        // Adds the address to any failure message, since the rows share one assertion.
        SCOPED_TRACE(c.url);
        const ChatGalleryItem item{infoMessage(u"m"_qs, utcAt(2024, 3, 5, 9, 7)),
                                   file(QString::fromLatin1(c.kind), QString::fromLatin1(c.url))};
        EXPECT_EQ(ChatGallery::fileName(item, QTimeZone::utc()), QString::fromLatin1(c.name));
    }
}

TEST(ChatGallery, PositionLines)
{
    const ChatGalleryItem photo{infoMessage(u"m"_qs, utcAt(2024, 3, 5)), file(u"image"_qs, u"/p.jpg"_qs)};
    const ChatGalleryItem video{infoMessage(u"m"_qs, utcAt(2024, 3, 5)), file(u"video"_qs, u"/v.mp4"_qs)};
    // The index counts from 0 and the text from 1, so index 2 of 12 reads as 3. The word follows
    // the kind of the shown item.
    EXPECT_EQ(ChatGallery::position(photo, 0, 1), u"Фото 1 из 1"_qs);
    EXPECT_EQ(ChatGallery::position(photo, 2, 12), u"Фото 3 из 12"_qs);
    EXPECT_EQ(ChatGallery::position(video, 0, 3), u"Видео 1 из 3"_qs);
}

} // namespace qelt
