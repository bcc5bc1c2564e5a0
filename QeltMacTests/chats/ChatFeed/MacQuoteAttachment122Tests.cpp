// The quoted attachment's box shows the message as the database holds it for the sign-in
// it was made under, and follows the stored copy: an edit, a delete, another sign-in.

#include "ChatFeed/MacQuoteAttachment122.h"

#include "ChatStore/ChatStoreTestSupport.h"
#include "StoreAdmissions.h"
#include "Harness/InkHeight.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>

#include <QtCore/QUrl>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

const QString chat = QStringLiteral("c");

// Answers every thumbnail with a red picture, and counts what was asked.
class RedPictures final : public FeedPictureSource {
public:
    std::optional<QUrl> address(const Attachment& attachment) const override
    {
        return attachment.thumbUrl ? std::optional<QUrl>(QUrl(*attachment.thumbUrl)) : std::nullopt;
    }
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override
    {
        ++asked;
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::red);
        deliver(image);
    }
    int asked = 0;
};

ChatMessage withPhoto(const QString& id, double time)
{
    ChatMessage m = textMessage(id, chat, time, QStringLiteral("other"));
    Attachment photo;
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("https://media.test/uploads/p.jpg");
    photo.thumbUrl = QStringLiteral("https://media.test/uploads/p-s.jpg");
    m.attachments = {photo};
    return m;
}

class QuotePreview : public AccountStoreFixture {
public:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        admissions = std::make_unique<StoreAdmissions>(*store, owner);
        box.setServer(QUrl(u"https://media.test"_qs));
        box.setPictures(&pictures);
        box.setAdmissions(admissions.get());
    }
    void write(std::function<void(Database&)> step) { runTask(store->queue().write(std::move(step))); }
    bool shown() { return box.attachment().has_value(); }

    std::unique_ptr<StoreAdmissions> admissions;
    RedPictures pictures;
    MacQuoteAttachment122 box;
};

TEST_F(QuotePreview, ShowsOnlyWhatTheDatabaseHoldsAndFollowsItsEditsAndDeletes)
{
    const ChatMessage m1 = withPhoto(u"m1"_qs, 100);
    put(m1);
    box.setMessage(m1);
    EXPECT_FALSE(shown()) << "nothing from the handed message before the stored copy is read";
    ASSERT_TRUE(waitUntil([&] { return shown() && !box.thumbnail().isNull(); }));
    EXPECT_EQ(box.attachment()->kind, u"image"_qs);

    // An edit of the text keeps the same attachment; a fresh read fetches the picture again.
    ChatMessage retitled = m1;
    retitled.text = u"другой текст"_qs;
    const int before = pictures.asked;
    write([retitled](Database& db) { StoredMessageRow::writeMessageRow(db, retitled, chat); });
    ASSERT_TRUE(waitUntil([&] { return pictures.asked > before; }));
    EXPECT_TRUE(shown());

    // Any change of the chat's stored messages reads the quote again and fetches its picture anew.
    const int unchanged = pictures.asked;
    put(textMessage(u"m9"_qs, chat, 150, u"other"_qs));
    ASSERT_TRUE(waitUntil([&] { return pictures.asked > unchanged; }));
    EXPECT_TRUE(shown());

    // An edit that takes the attachment away empties the box.
    ChatMessage bare = m1;
    bare.attachments.clear();
    write([bare](Database& db) { StoredMessageRow::writeMessageRow(db, bare, chat); });
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_TRUE(box.thumbnail().isNull());

    // A quoted message the database no longer holds shows nothing.
    const ChatMessage m2 = withPhoto(u"m2"_qs, 200);
    put(m2);
    box.setMessage(m2);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    write([](Database& db) { db.execute(QStringLiteral("DELETE FROM message WHERE id = 'm2'")); });
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_TRUE(box.isHidden());
}

TEST_F(QuotePreview, APreviewMadeUnderAnEndedSignInShowsNothingOfIt)
{
    const ChatMessage m1 = withPhoto(u"m1"_qs, 100);
    put(m1);
    box.setMessage(m1);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));

    // Another account signs in and its database holds the very same message: the box made
    // under the first sign-in still shows nothing of it.
    ASSERT_TRUE(runTask(store->prepareAccount(u"someone-else"_qs)));
    put(m1);
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_TRUE(box.thumbnail().isNull());

    // Signed out, a new quote shows nothing at all.
    admissions->signedOut = true;
    const ChatMessage m2 = withPhoto(u"m2"_qs, 200);
    put(m2);
    box.setMessage(m2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(waitUntil([&] { return shown(); }, std::chrono::milliseconds(300)));
}


// The mark of a kind without a picture is set in the system font: it grows with the text
// scale, while the box stays 40 across.
TEST_F(QuotePreview, TheKindsMarkFollowsTheTextScale)
{
    ChatMessage voice = textMessage(u"v1"_qs, chat, 100, u"other"_qs);
    Attachment audio;
    audio.kind = u"audio"_qs;
    audio.url = u"https://media.test/uploads/v.m4a"_qs;
    voice.attachments = {audio};
    put(voice);
    box.setMessage(voice);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto markHeight = [&](double scale) {
        theme.setTextScale(scale);
        EXPECT_EQ(box.size(), QSize(40, 40));
        const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return inkHeight(shot, shot.rect(), theme.colors().text, 120);
    };
    const int plain = markHeight(1.0);
    const int large = markHeight(1.5);
    ASSERT_GT(plain, 8);
    EXPECT_GE(large, plain * 1.3) << plain << " -> " << large;
}

} // namespace
} // namespace qelt::test
