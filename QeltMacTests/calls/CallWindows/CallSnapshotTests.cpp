#include "CallWindows/CallCaptureRecipientHost.h"
#include "CallWindows/CallSnapshot.h"

#include "TwoPartyCall.h"
#include "ChatFeed/FixedChatRoom.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Media/OutgoingMedia.h"
#include "Media/TempMedia.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

ChatMessage message(const QString& id, std::optional<QString> attachment = std::nullopt)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("dm-2");
    if (attachment) {
        Attachment a;
        a.kind = QStringLiteral("image");
        a.name = attachment;
        m.attachments.push_back(a);
    }
    return m;
}

// A chat whose send either queues the picture or is refused while older messages arrive.
class SnapshotRoom final : public FixedChatRoom {
public:
    SnapshotRoom(bool takes, std::optional<SharedTask> gate) : m_takes(takes), m_gate(std::move(gate)) {}
    QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> media) override
    {
        sentFiles.push_back(media.front().files.front().path);
        if (m_gate)
            co_await SharedTask(*m_gate);
        std::vector<ChatMessage> now{message(QStringLiteral("older-1")), message(QStringLiteral("older-2"))};
        if (m_takes)
            now.push_back(message(QStringLiteral("local-1"), media.front().files.front().name));
        setMessages(std::move(now));
        co_return;
    }
    std::vector<QString> sentFiles;

private:
    bool m_takes;
    std::optional<SharedTask> m_gate;
};

// Test processes run side by side: each rig gets folders of its own, so that one test's
// pictures in the shared temporary folder are never counted or removed by another.
struct PrivateFolders {
    TempHome home;
};

struct SnapshotRig : PrivateFolders, TwoPartyCall {
    std::shared_ptr<EngineCallState> call;
    APIRequestSession session{JSONDiskCache::Scope{QStringLiteral("u1"), 1}, 1};
    bool signedIn = true;
    QStringList toasts;
    std::optional<QString> savePath;
    std::optional<QString> asked;
    bool roomTakes = true;
    std::optional<SharedTask> roomGate;
    int roomsOpened = 0;
    std::vector<ChatSummary> chats;
    SharedTask settled = SharedTask::finished();
    int mainShown = 0;
    QLabel window{QStringLiteral("звонок")};
    CallCaptureRecipients recipients;
    std::unique_ptr<CallSnapshots> snapshots;

    SnapshotRig()
    {
        call = std::make_shared<EngineCallState>(one.engine, quietMedia());
        ChatSummary chat;
        chat.id = QStringLiteral("dm-2");
        chat.type = QStringLiteral("direct");
        chats.push_back(chat);
        window.resize(300, 200);
        window.show();

        CallSnapshots::Ports ports;
        ports.session = [this] { return std::optional<APIRequestSession>(session); };
        ports.isCurrent = [this](const APIRequestSession& s) { return signedIn && s == session; };
        ports.chats = [this] { return chats; };
        ports.openRoom = [this](const ChatSummary&) -> QCoro::Task<AccountHeld<ChatPaneRoom>> {
            ++roomsOpened;
            co_return AccountHeld<ChatPaneRoom>(new SnapshotRoom(roomTakes, roomGate));
        };
        ports.toast = [this](const QString& text) { toasts << text; };
        ports.askSavePath = [this](QString proposed) -> QCoro::Task<std::optional<QString>> {
            asked = proposed;
            co_return std::optional<QString>(savePath); // a copy: co_return would move the member
        };
        ports.showMainWindow = [this] { ++mainShown; };
        ports.recipients = &recipients;
        ports.settle = [this]() -> QCoro::Task<void> { co_await SharedTask(settled); };
        ports.now = [] { return Date::fromMilliseconds(1797427519000); }; // 2026-12-16 13:25:19 UTC
        snapshots = std::make_unique<CallSnapshots>(std::move(ports));
    }
    QCoro::Task<void> take(bool toChat) { return snapshots->captureCallSnapshot(call, {&window}, toChat); }
    // The recipients sheet over a main window, as the container sets it up.
    std::unique_ptr<CallCaptureRecipientHost> host(CallCaptureRecipients& router, QWidget& main)
    {
        return std::make_unique<CallCaptureRecipientHost>(
            router, *snapshots, [this] { return chats; },
            [this](const APIRequestSession& s) { return signedIn && s == session; }, &main);
    }
};

} // namespace

TEST(CallSnapshot, TheNameHasNoColonsAndTheBadgeStaysInside)
{
    EXPECT_EQ(CallSnapshots::fileName(Date::fromMilliseconds(1797427519000)),
              QStringLiteral("VAMO-2026-12-16T13-25-19Z.png"));
    struct Row {
        QSizeF size;
        QRectF badge;
    };
    const Row rows[] = {{{900, 640}, {792, 598, 96, 30}}, {{100, 200}, {8, 158, 96, 30}}, {{116, 80}, {8, 38, 96, 30}}};
    for (const Row& row : rows)
        EXPECT_EQ(CallSnapshots::badgeRect(row.size), row.badge) << row.size.width();
}

TEST(CallSnapshot, TwoQuickRequestsTakeOnePictureAndTheNextWorksAgain)
{
    SnapshotRig rig;
    QTemporaryDir folder;
    rig.savePath = folder.filePath(QStringLiteral("снимок.png"));
    rig.settled = SharedTask();
    auto first = rig.take(false);
    runTask(rig.take(false));
    EXPECT_TRUE(rig.snapshots->inProgress());
    rig.settled.finish();
    runTask(std::move(first));
    EXPECT_EQ(rig.toasts, QStringList{CallSnapshots::savedText});
    EXPECT_TRUE(rig.asked->endsWith(QStringLiteral("/VAMO-2026-12-16T13-25-19Z.png")));
    const QImage saved(*rig.savePath, "PNG");
    EXPECT_EQ(saved.size(), rig.window.grab().size()) << rig.savePath->toStdString() << " " << QFile::exists(*rig.savePath);
    EXPECT_FALSE(rig.snapshots->inProgress());

    rig.toasts.clear();
    runTask(rig.take(false));
    EXPECT_EQ(rig.toasts, QStringList{CallSnapshots::savedText}) << "a click after the first ended works";
}

TEST(CallSnapshot, AHangUpOrASignOutDuringTheWaitLeavesNothing)
{
    for (const bool signOut : {false, true}) {
        SnapshotRig rig;
        QTemporaryDir folder;
        rig.savePath = folder.filePath(QStringLiteral("снимок.png"));
        rig.settled = SharedTask();
        auto taking = rig.take(signOut);
        if (signOut)
            rig.signedIn = false;
        else
            rig.one.engine->leave();
        rig.settled.finish();
        runTask(std::move(taking));
        EXPECT_TRUE(rig.toasts.isEmpty()) << signOut;
        EXPECT_FALSE(rig.asked) << signOut;
        EXPECT_FALSE(QFile::exists(*rig.savePath)) << signOut;
        EXPECT_FALSE(rig.snapshots->inProgress());
    }
}

TEST(CallSnapshot, ThePictureCountsAsQueuedOnlyWhenItsOwnMessageIsThere)
{
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "queued" : "refused while the first page arrived");
        SnapshotRig rig;
        rig.roomTakes = takes;
        runTask(rig.take(true));
        EXPECT_EQ(rig.toasts, QStringList{takes ? CallSnapshots::queuedText : CallSnapshots::queueFailedText});
        const QStringList left = QDir(tempMediaDirectory()).entryList({QStringLiteral("vamo-call_*.png")});
        EXPECT_EQ(left.isEmpty(), takes) << "a queued picture's file goes, a failed one is left to the clean-up";
        for (const QString& name : left)
            QFile::remove(QDir(tempMediaDirectory()).filePath(name));
    }
}

TEST(CallSnapshot, ASignOutWhileTheChatTakesThePictureIsNoSuccess)
{
    SnapshotRig rig;
    rig.roomGate = SharedTask();
    auto taking = rig.take(true);
    ASSERT_TRUE(waitUntil([&] { return rig.roomsOpened == 1; }));
    rig.signedIn = false;
    rig.roomGate->finish();
    runTask(std::move(taking));
    EXPECT_EQ(rig.toasts, QStringList{CallSnapshots::queueFailedText});
    for (const QString& name : QDir(tempMediaDirectory()).entryList({QStringLiteral("vamo-call_*.png")}))
        QFile::remove(QDir(tempMediaDirectory()).filePath(name));
}

TEST(CallSnapshot, AChatThatMayNotTakeItGoesToThePicker)
{
    SnapshotRig rig;
    rig.chats.front().systemKey = QStringLiteral("news");
    runTask(rig.take(true));
    EXPECT_TRUE(rig.toasts.isEmpty());
    EXPECT_EQ(rig.mainShown, 1);
    const auto& request = rig.recipients.request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->session, rig.session);
    EXPECT_TRUE(QFile::exists(request->url.toLocalFile())) << "the picker owns the file now";
    QFile::remove(request->url.toLocalFile());
}

namespace {

// A snapshot file as the picker gets it.
QUrl pictureFile()
{
    const QUrl url = tempMediaURL(QStringLiteral("vamo-call"), QStringLiteral("png"));
    tempMediaDirectory();
    QFile file(url.toLocalFile());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    return url;
}

bool gone(const QUrl& url)
{
    return waitUntil([&] { return !QFile::exists(url.toLocalFile()); });
}

} // namespace

TEST(CallCaptureRecipients, ClosingTheSheetOrReplacingItDeletesItsPicture)
{
    SnapshotRig rig;
    CallCaptureRecipients router;
    QWidget main;
    const auto owned = rig.host(router, main);
    CallCaptureRecipientHost& host = *owned;
    const QUrl first = pictureFile();
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), first, rig.session});
    ASSERT_TRUE(host.sheet());
    QPointer<MacRecipients054> firstSheet = host.sheet();
    const QUrl second = pictureFile();
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), second, rig.session});
    EXPECT_NE(host.sheet(), firstSheet.data()) << "a new request replaces the sheet";
    EXPECT_TRUE(gone(first)) << "the replaced sheet's picture";
    EXPECT_TRUE(QFile::exists(second.toLocalFile()));

    host.sheet()->reject();
    EXPECT_FALSE(router.request()) << "closing the sheet clears the request";
    EXPECT_TRUE(gone(second)) << "closed without picking anything";
}

TEST(CallCaptureRecipients, TheSheetsLineStandsCentred)
{
    SnapshotRig rig;
    CallCaptureRecipients router;
    QWidget main;
    const auto owned = rig.host(router, main);
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), pictureFile(), rig.session});
    ASSERT_TRUE(owned->sheet());
    QLabel* caption = nullptr;
    for (QLabel* label : owned->sheet()->findChildren<QLabel*>())
        if (label->text() == CallCaptureRecipientHost::noChatText)
            caption = label;
    ASSERT_TRUE(caption);
    owned->sheet()->adjustSize();
    const QImage picture = caption->grab().toImage();
    const QColor ground = picture.pixelColor(0, 0);
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "the line is drawn";
    const int gapLeft = left, gapRight = picture.width() - 1 - right;
    EXPECT_LE(std::abs(gapLeft - gapRight), 3 * picture.devicePixelRatio()) << gapLeft << " " << gapRight;
    owned->sheet()->reject();
}

// The line keeps the default padding from the sheet's edges: its first ink lies 16 or more
// inside the sheet at the top and the sides.
TEST(CallCaptureRecipients, TheSheetsLineStandsPaddedFromTheSheetsEdges)
{
    SnapshotRig rig;
    CallCaptureRecipients router;
    QWidget main;
    const auto owned = rig.host(router, main);
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), pictureFile(), rig.session});
    ASSERT_TRUE(owned->sheet());
    QLabel* caption = nullptr;
    for (QLabel* label : owned->sheet()->findChildren<QLabel*>())
        if (label->text() == CallCaptureRecipientHost::noChatText)
            caption = label;
    ASSERT_TRUE(caption);
    owned->sheet()->adjustSize();
    const QImage picture = caption->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QColor ground = picture.pixelColor(0, 0);
    int top = picture.height(), left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) != ground) {
                top = std::min(top, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "the line is drawn";
    const QPoint at = caption->mapTo(owned->sheet(), QPoint(0, 0));
    EXPECT_GE(at.y() + top / ratio, 16) << "above the line";
    EXPECT_GE(at.x() + left / ratio, 16) << "left of the line";
    EXPECT_LE(at.x() + (right + 1) / ratio, owned->sheet()->width() - 16)
        << "right of the line";
    owned->sheet()->reject();
}

TEST(CallCaptureRecipients, APictureBeingSentOutlivesItsSheet)
{
    SnapshotRig rig;
    rig.roomGate = SharedTask();
    CallCaptureRecipients router;
    QWidget main;
    const auto owned = rig.host(router, main);
    CallCaptureRecipientHost& host = *owned;
    const QUrl url = pictureFile();
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), url, rig.session});
    MacRecipients054* sheet = host.sheet();
    ASSERT_TRUE(sheet);
    sheet->toggle(QStringLiteral("dm-2"));
    sheet->send();
    ASSERT_TRUE(waitUntil([&] { return rig.roomsOpened == 1; }));
    router.setRequest(std::nullopt); // the sheet goes while the outbox still reads the file
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto drained = std::make_shared<std::atomic<bool>>(false);
    chatMediaWorker().submit([drained] { *drained = true; });
    ASSERT_TRUE(waitUntil([&] { return drained->load(); })) << "the media worker ran what was queued";
    EXPECT_TRUE(QFile::exists(url.toLocalFile())) << "deleted under a running send";
    rig.roomGate->finish();
    EXPECT_TRUE(gone(url)) << "once the send has ended";
}

TEST(CallCaptureRecipients, NothingIsSentForAnotherAccount)
{
    SnapshotRig rig;
    CallCaptureRecipients router;
    QWidget main;
    const auto owned = rig.host(router, main);
    CallCaptureRecipientHost& host = *owned;
    const QUrl url = pictureFile();
    router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), url, rig.session});
    rig.session.authenticationRevision += 1; // signed out and in again
    host.sheet()->toggle(QStringLiteral("dm-2"));
    host.sheet()->send();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.roomsOpened, 0);
    EXPECT_EQ(host.sheet()->batch()->error(), RecipientBatch::unavailableText);
    router.setRequest(std::nullopt);
}

// A chat is taken only when the chat list holds it once and it may be written to.
TEST(CallCaptureRecipients, OnlyAChatListedOnceThatTakesMessagesGetsThePicture)
{
    const struct {
        const char* name;
        int copies;
        bool readOnly;
        int opened;
    } cases[] = {
        {"listed once", 1, false, 1},
        {"listed twice", 2, false, 0},
        {"read-only", 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        ChatSummary chat = rig.chats.front();
        chat.readOnly = c.readOnly;
        rig.chats.assign(size_t(c.copies), chat);
        CallCaptureRecipients router;
        QWidget main;
        const auto owned = rig.host(router, main);
        router.setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), pictureFile(), rig.session});
        MacRecipients054* sheet = owned->sheet();
        ASSERT_TRUE(sheet);
        sheet->toggle(QStringLiteral("dm-2"));
        sheet->send();
        ASSERT_TRUE(waitUntil([&] { return !sheet->batch()->isSending(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.roomsOpened, c.opened);
        router.setRequest(std::nullopt);
    }
}
