/*
 * Checks the wiring between the chat feed, the media viewer, the downloads and the main state by
 * emitting the feed's signals and watching what the other side does. A test server holds one
 * uploaded file, and hooks stand in for the save panel and the file manager, so no dialog opens.
 * Most effects arrive through the event loop, so the tests wait for a visible result before the
 * next step. The last test needs no server: it calls the function that leads from a gallery item
 * back to its chat and compares the open route before and after.
 */
#include "Services/MediaViewerLink.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FixedChatRoom.h"
#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "MainState/MainState.h"
#include "Media/MediaFileCache.h"
#include "MediaViewer/ZoomImageView.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// The test server holding one file at `path`, and the media files over it.
struct ServedMedia {
    // The bytes travel in a JSON-like body, so they are sent as base64 text. The file must be in
    // place before a test asks for it, hence the upload in the constructor.
    ServedMedia(const QString& path, const QByteArray& bytes)
    {
        server.control("POST", QStringLiteral("/api/__media/files"),
                       {{"path", path}, {"base64", QString::fromLatin1(bytes.toBase64())}});
    }
    // Called while `files` is being initialised, so it may use only members declared above that
    // one; `server` is.
    MediaFileService::Options options() const
    {
        MediaFileService::Options out;
        out.server = server.url(QStringLiteral("/"));
        return out;
    }

    // Order matters: the cache path comes from `home`, the options from `server`, and the service
    // uses `network`. `files` is therefore built last and destroyed first. Its cache limit, 1 <<
    // 24, is 16 MiB, and its token source is left empty.
    test::TempHome home;
    test::TestServer server;
    QNetworkAccessManager network;
    MediaFileService files{network, std::make_shared<MediaFileCache>(home.cacheHome() + "/media", 1 << 24), {},
                           options()};
};

// A peer's message "m" in chat "c".
ChatMessage peerMessage(std::vector<Attachment> attachments)
{
    ChatMessage m;
    m.id = QStringLiteral("m");
    m.chatId = QStringLiteral("c");
    m.senderId = QStringLiteral("peer");
    m.attachments = std::move(attachments);
    return m;
}

// A single colour lets the viewer test check one pixel and know that this picture, not a
// placeholder, is shown.
QByteArray greenPNG()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A room that records what the viewer asks it to highlight.
struct HighlightingRoom final : FixedChatRoom {
    QStringList highlighted;
    void showHighlight(const QString& messageId) override { highlighted << messageId; }
};

} // namespace

TEST(MediaViewerLink, APhotoTheFeedOpensShowsInTheViewerAndTheSignOutClosesIt)
{
    ServedMedia served(QStringLiteral("/uploads/chat/p.png"), greenPNG());
    MediaFileService& files = served.files;
    MediaViewerWindow viewer(files);

    HighlightingRoom room;
    Attachment file, photo, earlier;
    file.url = QStringLiteral("/uploads/chat/a.pdf");
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("/uploads/chat/p.png");
    earlier.kind = QStringLiteral("image");
    earlier.url = QStringLiteral("/uploads/chat/old.png");
    // The older message lists its photo first, so the clicked one stands at index 1 among the
    // chat's photos. Were the viewer to start at the first photo, the index check would notice.
    ChatMessage before = peerMessage({earlier});
    before.id = QStringLiteral("m0");
    before.createdAt = Date::fromMilliseconds(1'000);
    ChatMessage m = peerMessage({file, photo});
    m.createdAt = Date::fromMilliseconds(2'000);
    room.setMessages({before, m});
    ChatFeedView feed(&room);
    openMediaOf(feed, room, viewer, QStringLiteral("me"));

    Q_EMIT feed.mediaOpenRequested(m, 0); // a file: not the viewer's
    EXPECT_EQ(viewer.window(), nullptr);
    Q_EMIT feed.mediaOpenRequested(m, 1);
    ASSERT_NE(viewer.window(), nullptr);
    // Among the chat's photos, at the one clicked.
    ASSERT_EQ(viewer.state().items().size(), 2u);
    EXPECT_EQ(viewer.state().index(), 1);
    EXPECT_EQ(viewer.state().myId(), std::optional<QString>(QStringLiteral("me")));
    // The picture is fetched and decoded after the window appears, so its pixels can be read only
    // once the view reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.view()->shows() == MediaViewerView::Shows::picture; }, 10000));
    EXPECT_EQ(viewer.view()->picture()->image().pixelColor(5, 5), QColor(Qt::green));
    // The way back highlights the message in its room.
    ASSERT_TRUE(viewer.state().showInChat());
    viewer.state().showInChat()(QStringLiteral("m"));
    EXPECT_EQ(room.highlighted, QStringList{QStringLiteral("m")});

    MediaViewerLink link;
    link.attach(&viewer);
    link.close();
    // The window goes away through the event loop, not within `close()`, so its absence is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.window() == nullptr; }, 3000));
}

TEST(MediaViewerLink, TheMenusFileCommandsRunOnTheDownloadsAndAFailureSaysSo)
{
    ServedMedia served(QStringLiteral("/uploads/chat/a.pdf"), QByteArray("%PDF-1.4"));
    MediaFileService& files = served.files;
    QTemporaryDir target;
    std::optional<QString> chosen;
    QStringList revealed;
    MediaDownloads::Hooks hooks;
    // Stands in for the save panel. `chosen` is read at the moment of each question: a path means
    // the user picked it, and no value means the panel was cancelled.
    hooks.ask = [&chosen](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(chosen);
    };
    hooks.reveal = [&revealed](QString file) -> QCoro::Task<bool> {
        revealed << file;
        co_return true;
    };
    hooks.downloadsFolder = target.filePath(QStringLiteral("Загрузки"));
    UserDefaults defaults{UserDefaults::inMemory};
    MediaDownloads downloads(files, &defaults, hooks);

    FixedChatRoom room;
    Attachment there, missing;
    there.url = QStringLiteral("/uploads/chat/a.pdf");
    there.name = QStringLiteral("a.pdf");
    // This path was not uploaded, so commands on attachment 1 fail at the download.
    missing.url = QStringLiteral("/uploads/chat/missing.pdf");
    missing.name = QStringLiteral("missing.pdf");
    const ChatMessage m = peerMessage({there, missing});
    room.setMessages({m});
    ChatFeedView feed(&room);
    QStringList toasts;
    fileCommandsOf(feed, downloads, QStringLiteral("me"), [&toasts](const QString& text) { toasts << text; });

    chosen = target.filePath(QStringLiteral("a.pdf"));
    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::saveAs, m, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*chosen); }, 10000));
    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::reveal, m, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return revealed.size() == 1; }, 10000));

    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::saveAs, m, 1);
    // The counts are waited for one by one, so the second wait cannot be met by the toast of the
    // first command; each command has its own text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, 10000));
    EXPECT_EQ(toasts.back(), u"Не удалось сохранить. Проверьте интернет и попробуйте ещё раз."_qs);
    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::reveal, m, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 2; }, 10000));
    EXPECT_EQ(toasts.back(), u"Не удалось подготовить файл. Проверьте интернет и попробуйте ещё раз."_qs);

    // A cancelled save panel is no failure.
    chosen.reset();
    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::saveAs, m, 0);
    Q_EMIT feed.attachmentCommandChosen(AttachmentCommand::reveal, m, 0); // runs after it: a marker
    ASSERT_TRUE(QTest::qWaitFor([&] { return revealed.size() == 2; }, 10000));
    // Once the marker's reveal is seen, the cancelled save has had its turn, so a count still at
    // two means it raised no toast.
    EXPECT_EQ(toasts.size(), 2);
}

TEST(MediaViewerLink, TheWayBackFromAChatsMediaOpensTheMessagesListedChatWithTheMessage)
{
    const Date at = Date::fromMicroseconds(1'700'000'000'000'000);
    const auto itemOf = [&](const QString& messageId, const QString& chatId) {
        ChatGalleryItem item;
        item.message.id = messageId;
        item.message.chatId = chatId;
        item.message.createdAt = at;
        item.attachment.kind = QStringLiteral("image");
        item.attachment.url = QStringLiteral("/uploads/") + messageId + QStringLiteral(".png");
        return item;
    };
    // "m2" is among the items but its chat is not in the list, so the two ways to fail, an unknown
    // chat and an unknown message, can be told apart.
    const std::vector<ChatGalleryItem> items{itemOf(QStringLiteral("m1"), QStringLiteral("c1")),
                                             itemOf(QStringLiteral("m2"), QStringLiteral("unlisted"))};
    ChatSummary listed;
    listed.id = QStringLiteral("c1");
    listed.title = QStringLiteral("Семья");
    const auto lookUp = [listed](const QString& chatId) -> std::optional<ChatSummary> {
        return chatId == listed.id ? std::optional<ChatSummary>(listed) : std::nullopt;
    };

    // `opens` says whether a route to "c1" is expected; otherwise the route must equal the one
    // before the call.
    struct Case {
        const char* name;
        QString messageId;
        bool chatOpenAlready;
        bool opens;
    };
    const Case cases[] = {
        {"a listed chat opens on the message", QStringLiteral("m1"), false, true},
        {"the chat open already opens again on the message", QStringLiteral("m1"), true, true},
        {"a chat the list does not hold changes nothing", QStringLiteral("m2"), true, false},
        {"a message not among the items changes nothing", QStringLiteral("m3"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainState state;
        // The cases that must change nothing start with a chat open, so both closing it and adding
        // a highlight to it would be noticed.
        if (c.chatOpenAlready)
            state.open(ChatRoute::fromChat(listed));
        const std::optional<ChatRoute> before = state.openChat();
        // The call builds the way back and runs it at once, while this round's `state` is alive.
        galleryWayBack(items, lookUp, state)(c.messageId);
        if (!c.opens) {
            EXPECT_EQ(state.openChat(), before);
            continue;
        }
        ASSERT_TRUE(state.openChat().has_value());
        EXPECT_EQ(state.openChat()->chatId, u"c1"_qs);
        EXPECT_EQ(state.openChat()->title, u"Семья"_qs);
        EXPECT_EQ(state.openChat()->highlightMessageId, std::optional<QString>(u"m1"_qs));
        // The message's own time goes along with its id, taken from the gallery item and not from
        // the chat's summary.
        EXPECT_EQ(state.openChat()->highlightAt, std::optional<Date>(at));
    }
}

} // namespace qelt
