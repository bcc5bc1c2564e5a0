#include "MediaCache/MediaAutoDownloadEngine090.h"

#include "Settings/MediaAutoDownloadSettings090.h"
#include "Settings/UserDefaults.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace qelt {
namespace {

using test::runTask;
using Engine = MediaAutoDownloadEngine090;
using Failure = MediaAutoDownloadFailure090;
using Transfer = MediaAutoDownloadTransfer090;
using Kind = MediaAutoDownloadKind090;
constexpr qint64 MiB = 1'048'576;
const QString origin = QStringLiteral("https://api.example.ru");

APIRequestSession sessionOf(const QString& user, quint64 generation = 1, quint64 revision = 1)
{
    APIRequestSession s;
    s.scope.user = user;
    s.scope.generation = generation;
    s.authenticationRevision = revision;
    return s;
}

Attachment attachment(const QString& kind, const QString& url, std::optional<qint64> size = 1000)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.size = size;
    return a;
}

// A transfer the test answers: held until released, or answered at once.
struct Call {
    MediaAutoDownloadRequest090 request;
    qint64 cap = 0;
    CancelToken cancel;
    SharedTask gate;
};

class AutoDownloadEngineTest : public ::testing::Test {
protected:
    UserDefaults defaults{UserDefaults::inMemory};
    MediaAutoDownloadSettings090 settings{defaults};
    Date now = Date::fromMilliseconds(1'800'000'000'000);
    // The sign-in as the fake API client sees it.
    APIRequestSession current = sessionOf(QStringLiteral("me"));
    std::shared_ptr<MediaAutoDownloadAuthority090::Access> access = makeAccess();
    int tokenReads = 0;

    std::vector<QUrl> looked;     // asked of `cached`
    QSet<QString> inCache;        // what `cached` answers true for
    std::vector<std::shared_ptr<Call>> calls;
    bool hold = false;
    std::function<Transfer(const Call&)> answer = [](const Call& call) {
        return Transfer::downloaded(call.request.url.path(), 1000);
    };
    std::function<void()> duringPrepare;
    QStringList prepared, published, preparedDiscarded, discarded;
    int pauses = 0;
    SharedTask pauseGate = SharedTask::finished();

    std::shared_ptr<MediaAutoDownloadAuthority090::Access> makeAccess()
    {
        auto a = std::make_shared<MediaAutoDownloadAuthority090::Access>();
        a->isCurrent = [this](const APIRequestSession& s) { return s == current; };
        a->accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            ++tokenReads;
            co_return QStringLiteral("token-1");
        };
        a->whileHeld = [this](const APIRequestSession& s, const std::function<bool()>& op) {
            return s == current && op();
        };
        return a;
    }

    Engine::Ports ports()
    {
        Engine::Ports p;
        p.cached = [this](QUrl url, Kind) -> QCoro::Task<bool> {
            looked.push_back(url);
            co_return inCache.contains(url.path());
        };
        p.transfer = [this](MediaAutoDownloadRequest090 request, qint64 cap,
                            CancelToken cancel) -> QCoro::Task<Transfer> {
            auto call = std::make_shared<Call>(Call{request, cap, cancel, SharedTask()});
            calls.push_back(call);
            if (hold) {
                auto stop = cancel.onCancel([gate = call->gate] {
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [gate] { gate.finish(); },
                                              Qt::QueuedConnection);
                });
                co_await call->gate;
            }
            if (cancel.isCancelled())
                co_return Transfer::failed(Failure::cancelled, 0);
            co_return answer(*call);
        };
        p.prepare = [this](QUrl, Kind, QString file) -> QCoro::Task<std::optional<MediaAutoDownloadPrepared090>> {
            prepared.push_back(file);
            if (duringPrepare)
                duringPrepare();
            MediaAutoDownloadPrepared090 entry;
            entry.publish = [this, file] {
                published.push_back(file);
                return true;
            };
            entry.afterPublish = [] {};
            entry.discard = [this, file] { preparedDiscarded.push_back(file); };
            co_return entry;
        };
        p.discard = [this](QString file) { discarded.push_back(file); };
        return p;
    }

    std::unique_ptr<Engine> make(Engine::Limits limits = {})
    {
        auto engine = std::make_unique<Engine>(
            settings, QUrl(origin), ports(), limits, [this] { return now; },
            [this](std::chrono::milliseconds) -> QCoro::Task<void> {
                ++pauses;
                co_await pauseGate;
            });
        engine->updateContext(wifi());
        engine->setOwner(owner());
        engine->setExecutionAllowed(true);
        return engine;
    }

    static MediaAutoDownloadContext090 wifi()
    {
        MediaAutoDownloadContext090 c;
        c.connected = true;
        c.physical = MediaAutoDownloadPhysical090::wifi;
        c.roaming = MediaAutoDownloadRoaming090::no;
        return c;
    }
    std::optional<MediaAutoDownloadAuthority090> owner()
    {
        return MediaAutoDownloadAuthority090::make(QStringLiteral("me"), current, access);
    }

    ChatMessage message(const QString& id, std::vector<Attachment> attachments, qint64 ageSeconds = 10,
                        const QString& chat = QStringLiteral("c1"))
    {
        ChatMessage m;
        m.id = id;
        m.chatId = chat;
        m.senderId = QStringLiteral("friend");
        m.createdAt = Date::fromMicroseconds(now.microsecondsSinceEpoch - ageSeconds * 1'000'000);
        m.attachments = std::move(attachments);
        return m;
    }
    ChatMessage photo(const QString& id, qint64 ageSeconds = 10, const QString& chat = QStringLiteral("c1"))
    {
        return message(id, {attachment(QStringLiteral("image"), QStringLiteral("/uploads/%1.jpg").arg(id))},
                       ageSeconds, chat);
    }
    QStringList lookedPaths() const
    {
        QStringList out;
        for (const QUrl& url : looked)
            out << url.path();
        return out;
    }
    // Turns the event loop until the condition holds; the bound only keeps a broken test from hanging.
    static void waitFor(const std::function<bool()>& holds)
    {
        QElapsedTimer bound;
        bound.start();
        while (!holds() && bound.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(holds());
    }
};

TEST_F(AutoDownloadEngineTest, NothingIsQueuedWithoutPermissionOwnerOrTheOwnersSession)
{
    struct Row {
        const char* name;
        std::function<void(Engine&)> setUp;
        APIRequestSession asked;
    };
    const Row rows[] = {
        {"not allowed", [](Engine& e) { e.setExecutionAllowed(false); }, current},
        {"no owner", [](Engine& e) { e.setOwner(std::nullopt); }, current},
        {"other user", [](Engine&) {}, sessionOf(QStringLiteral("other"))},
        {"other generation", [](Engine&) {}, sessionOf(QStringLiteral("me"), 2)},
        {"other revision", [](Engine&) {}, sessionOf(QStringLiteral("me"), 1, 2)},
        {"unavailable network", [](Engine& e) { e.updateContext(MediaAutoDownloadContext090::unavailable); },
         current},
    };
    for (const Row& row : rows) {
        auto engine = make();
        row.setUp(*engine);
        engine->enqueue({photo(QStringLiteral("m1"))}, row.asked);
        EXPECT_EQ(engine->queuedCount() + engine->activeCount(), 0) << row.name;
    }
    // The same call with everything in place does queue.
    auto engine = make();
    engine->enqueue({photo(QStringLiteral("m1"))}, current);
    EXPECT_EQ(engine->queuedCount() + engine->activeCount(), 1);
}

TEST_F(AutoDownloadEngineTest, SelectsOthersSentRecentPhotosAndVoiceNewestFirst)
{
    auto engine = make();
    ChatMessage mine = photo(QStringLiteral("own"));
    mine.senderId = QStringLiteral("me");
    ChatMessage local = photo(QStringLiteral("local_1"));
    ChatMessage sending = photo(QStringLiteral("sending"));
    sending.status = ChatMessage::Status::sending;
    ChatMessage failed = photo(QStringLiteral("failed"));
    failed.status = ChatMessage::Status::failed;
    ChatMessage anonymous = photo(QStringLiteral("anonymous"));
    anonymous.senderId.clear();
    const std::vector<ChatMessage> batch{
        mine, local, sending, failed, anonymous,
        photo(QStringLiteral("ahead301"), -301), photo(QStringLiteral("old86401"), 86'401),
        photo(QStringLiteral("ahead300"), -300), photo(QStringLiteral("old86400"), 86'400),
        message(QStringLiteral("kinds"),
                {attachment(QStringLiteral("video"), QStringLiteral("/uploads/v.mp4")),
                 attachment(QStringLiteral("file"), QStringLiteral("/uploads/f.pdf")),
                 attachment(QStringLiteral("audio"), QStringLiteral("/uploads/a.ogg")),
                 attachment(QStringLiteral("image"), QStringLiteral("https://evil.example/uploads/x.jpg")),
                 attachment(QStringLiteral("image"), QStringLiteral("/uploads/fifth.jpg"))},
                20),
        // The same address again is offered once.
        message(QStringLiteral("again"), {attachment(QStringLiteral("audio"), QStringLiteral("/uploads/a.ogg"))}, 5),
    };
    engine->enqueue(batch, current);
    runTask(engine->settle());
    EXPECT_EQ(lookedPaths(), (QStringList{"/uploads/ahead300.jpg", "/uploads/a.ogg", "/uploads/old86400.jpg"}));
}

TEST_F(AutoDownloadEngineTest, LooksAtThe24NewestAndOffersAtMostTheWindowsCount)
{
    auto engine = make(Engine::Limits{24, 30, 40 * MiB, 900});
    inCache = {}; // each job ends at the transfer, answered at once
    std::vector<ChatMessage> batch;
    for (int i = 0; i < 30; ++i)
        batch.push_back(photo(QStringLiteral("p%1").arg(i), 100 + i)); // p0 is the newest
    engine->enqueue(batch, current);
    runTask(engine->settle());
    ASSERT_EQ(looked.size(), 24u);
    EXPECT_EQ(looked.front().path(), QStringLiteral("/uploads/p0.jpg"));
    EXPECT_EQ(looked.back().path(), QStringLiteral("/uploads/p23.jpg"));

    // Six more offered fill the window's 30; what comes after waits for the roll.
    looked.clear();
    engine->enqueue(std::vector<ChatMessage>(batch.begin() + 24, batch.end()), current);
    engine->enqueue({photo(QStringLiteral("late"))}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 6u);
    now = Date::fromMicroseconds(now.microsecondsSinceEpoch + 900'000'000);
    engine->enqueue({photo(QStringLiteral("late"))}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.back().path(), QStringLiteral("/uploads/late.jpg"));
}

TEST_F(AutoDownloadEngineTest, OfAMessageOnlyTheFirstFourAttachmentsAndAfterACancelTheSameAgain)
{
    auto engine = make();
    std::vector<Attachment> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(attachment(QStringLiteral("image"), QStringLiteral("/uploads/a%1.jpg").arg(i)));
    engine->enqueue({message(QStringLiteral("m"), six)}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 4u);
    engine->enqueue({message(QStringLiteral("m"), six)}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 4u); // seen in this window
    engine->cancelPending();
    engine->enqueue({message(QStringLiteral("m"), six)}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 8u);
}

TEST_F(AutoDownloadEngineTest, AtMostTwoRunAndTheBudgetIsReservedWholeAndGivenBack)
{
    hold = true;
    auto engine = make(Engine::Limits{24, 96, 12 * MiB, 900});
    engine->enqueue({photo(QStringLiteral("a"), 1), photo(QStringLiteral("b"), 2), photo(QStringLiteral("c"), 3)},
                    current);
    waitFor([&] { return calls.size() == 2; });
    EXPECT_EQ(engine->activeCount(), 2);
    EXPECT_EQ(engine->queuedCount(), 1);
    // Each reserves its whole cap (10 MiB on Wi-Fi, but only 2 MiB are left for the second).
    EXPECT_EQ(calls[0]->cap, 10 * MiB);
    EXPECT_EQ(calls[1]->cap, 2 * MiB);
    EXPECT_EQ(engine->availableBytes(), 0);
    EXPECT_EQ(calls[0]->request.bearer, QStringLiteral("token-1"));

    // The first fails after 1 MiB: 9 MiB come back, and the third starts with them.
    answer = [](const Call& call) {
        return call.cap == 10 * MiB ? Transfer::failed(Failure::tooLarge, MiB) : Transfer::downloaded("x", 1000);
    };
    calls[0]->gate.finish();
    waitFor([&] { return calls.size() == 3; });
    EXPECT_EQ(calls[2]->cap, 9 * MiB);
    EXPECT_EQ(engine->receivedBytes(), MiB);

    // A window that rolled during a transfer gets nothing back from it.
    now = Date::fromMicroseconds(now.microsecondsSinceEpoch + 900'000'000);
    engine->enqueue({}, current); // rolls: the running ones are cancelled
    runTask(engine->settle());
    EXPECT_EQ(engine->availableBytes(), 12 * MiB);
}

TEST_F(AutoDownloadEngineTest, ADeclaredSizeOverWhatIsLeftEndsWithoutARequestAndStaysSeen)
{
    auto engine = make(Engine::Limits{24, 96, 5 * MiB, 900});
    const auto big = message(QStringLiteral("big"),
                             {attachment(QStringLiteral("image"), QStringLiteral("/uploads/big.jpg"), 6 * MiB)});
    engine->enqueue({big}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tokenReads, 0);
    engine->enqueue({big}, current);
    runTask(engine->settle());
    EXPECT_EQ(looked.size(), 1u);
}

TEST_F(AutoDownloadEngineTest, AForbiddenAnswerRevokesItsChatAndDropsWhatWaits)
{
    answer = [](const Call& call) {
        return call.request.url.path() == u"/uploads/x.jpg" ? Transfer::failed(Failure::forbidden, 0)
                                                            : Transfer::downloaded(call.request.url.path(), 10);
    };
    auto engine = make();
    // x (newest) is refused: y beside it and the waiting z of its chat end, and so does
    // o of another chat, which a later enqueue offers again.
    engine->enqueue({photo(QStringLiteral("x"), 10, QStringLiteral("c")), photo(QStringLiteral("y"), 20, QStringLiteral("c")),
                     photo(QStringLiteral("z"), 30, QStringLiteral("c")), photo(QStringLiteral("o"), 40, QStringLiteral("d"))},
                    current);
    runTask(engine->settle());
    EXPECT_EQ(lookedPaths(), (QStringList{"/uploads/x.jpg"}));
    engine->enqueue({photo(QStringLiteral("w"), 10, QStringLiteral("c")), photo(QStringLiteral("o"), 40, QStringLiteral("d"))},
                    current);
    runTask(engine->settle());
    EXPECT_EQ(lookedPaths(), (QStringList{"/uploads/x.jpg", "/uploads/o.jpg"}));
    EXPECT_EQ(published, (QStringList{"/uploads/o.jpg"}));
}

TEST_F(AutoDownloadEngineTest, ARevokedChatIsFetchedNoMoreUntilTheOwnerChanges)
{
    auto engine = make();
    engine->revoke(QStringLiteral("secret"));
    engine->enqueue({photo(QStringLiteral("y"), 10, QStringLiteral("secret")), photo(QStringLiteral("z"))}, current);
    runTask(engine->settle());
    EXPECT_EQ(lookedPaths(), (QStringList{"/uploads/z.jpg"}));

    current = sessionOf(QStringLiteral("me"), 2);
    engine->setOwner(owner());
    engine->enqueue({photo(QStringLiteral("y"), 10, QStringLiteral("secret"))}, current);
    runTask(engine->settle());
    EXPECT_EQ(lookedPaths().back(), QStringLiteral("/uploads/y.jpg"));
}

TEST_F(AutoDownloadEngineTest, ADeletedOrEditedMessageEndsOnlyItsOwnMediasJobs)
{
    hold = true;
    auto engine = make();
    const auto two = message(QStringLiteral("e"), {attachment(QStringLiteral("image"), QStringLiteral("/uploads/e1.jpg")),
                                                   attachment(QStringLiteral("image"), QStringLiteral("/uploads/e2.jpg"))},
                             30);
    engine->enqueue({photo(QStringLiteral("a"), 10), photo(QStringLiteral("b"), 20), two, photo(QStringLiteral("c"), 40)},
                    current);
    waitFor([&] { return calls.size() == 2; }); // a and b run, e1, e2 and c wait
    engine->dropMessage(QStringLiteral("b"), {});  // deleted while running
    engine->dropMessage(QStringLiteral("e"), {attachment(QStringLiteral("image"), QStringLiteral("/uploads/e2.jpg"))});
    engine->dropMessage(QStringLiteral("unknown"), {});
    EXPECT_TRUE(calls[1]->cancel.isCancelled());
    EXPECT_FALSE(calls[0]->cancel.isCancelled());
    EXPECT_EQ(engine->queuedCount(), 2);
    hold = false;
    calls[0]->gate.finish();
    runTask(engine->settle());
    published.sort();
    EXPECT_EQ(published, (QStringList{"/uploads/a.jpg", "/uploads/c.jpg", "/uploads/e2.jpg"}));
}

TEST_F(AutoDownloadEngineTest, ATransportFailureIsRetriedOnceAndACancelDuringTheWaitEndsIt)
{
    answer = [](const Call&) { return Transfer::failed(Failure::transport, 0); };
    auto engine = make();
    engine->enqueue({photo(QStringLiteral("a"))}, current);
    runTask(engine->settle());
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(pauses, 1);

    pauseGate = SharedTask();
    engine->enqueue({photo(QStringLiteral("b"))}, current);
    waitFor([&] { return pauses == 2; });
    engine->cancelPending();
    pauseGate.finish();
    runTask(engine->settle());
    EXPECT_EQ(calls.size(), 3u); // no second request for b
}

TEST_F(AutoDownloadEngineTest, PublishesOnlyWhatIsStillWantedAndAlwaysDiscardsTheFile)
{
    struct Row {
        const char* name;
        std::function<Transfer(const Call&)> answer;
        std::function<void()> duringPrepare;
        bool prepares;
        bool publishes;
    };
    const Row rows[] = {
        {"published", [](const Call&) { return Transfer::downloaded("f", 500); }, {}, true, true},
        {"over the cap", [](const Call& c) { return Transfer::downloaded("f", c.cap + 1); }, {}, false, false},
        {"turned off while preparing", [](const Call&) { return Transfer::downloaded("f", 500); },
         [this] {
             MediaAutoDownloadRule090 off = settings.policy().wifi;
             off.isEnabled = false;
             settings.set(off, MediaAutoDownloadProfile090::wifi);
         },
         true, false},
        {"signed out while preparing", [](const Call&) { return Transfer::downloaded("f", 500); },
         [this] { current = sessionOf(QStringLiteral("me"), 5); }, true, false},
    };
    for (const Row& row : rows) {
        settings.set(MediaAutoDownloadPolicy090{}.wifi, MediaAutoDownloadProfile090::wifi);
        current = sessionOf(QStringLiteral("me"));
        prepared.clear();
        published.clear();
        discarded.clear();
        preparedDiscarded.clear();
        answer = row.answer;
        duringPrepare = row.duringPrepare;
        auto engine = make();
        engine->enqueue({photo(QStringLiteral("p"))}, current);
        runTask(engine->settle());
        EXPECT_EQ(prepared.size(), row.prepares ? 1u : 0u) << row.name;
        EXPECT_EQ(published.size(), row.publishes ? 1u : 0u) << row.name;
        EXPECT_EQ(engine->publishedCount(), row.publishes ? 1 : 0) << row.name;
        EXPECT_EQ(preparedDiscarded.size(), row.prepares ? 1u : 0u) << row.name;
        EXPECT_EQ(discarded, QStringList{"f"}) << row.name;
    }
}

TEST_F(AutoDownloadEngineTest, ASignOutDuringTheTransferPublishesNothing)
{
    hold = true;
    auto engine = make();
    engine->enqueue({photo(QStringLiteral("p"))}, current);
    waitFor([&] { return calls.size() == 1; });
    // Signed out between the request and its answer: the answer is thrown away.
    current = sessionOf(QStringLiteral("someone"), 2);
    calls[0]->gate.finish();
    runTask(engine->settle());
    EXPECT_TRUE(prepared.empty());
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(discarded, QStringList{"/uploads/p.jpg"});
}

TEST(AutoDownloadEngineLimits, AreClampedToTheirBounds)
{
    struct Row {
        MediaAutoDownloadLimits090 given, expected;
    };
    const Row rows[] = {
        {{0, 0, 0, 10}, {1, 1, 1, 60}},
        {{1000, 1000, 1LL << 30, 7200}, {24, 96, 100 * MiB, 3600}},
        {{3, 50, 7, NAN}, {3, 50, 7, 3600}},
    };
    for (const Row& row : rows) {
        const MediaAutoDownloadLimits090 got = row.given.clamped();
        EXPECT_EQ(got.queue, row.expected.queue);
        EXPECT_EQ(got.offeredPerWindow, row.expected.offeredPerWindow);
        EXPECT_EQ(got.bytesPerWindow, row.expected.bytesPerWindow);
        EXPECT_EQ(got.windowSeconds, row.expected.windowSeconds);
    }
}

TEST(AutoDownloadAuthority, IsMadeOnlyForTheSessionsOwnCurrentUserAndRequestsOnlyTrustedAddresses)
{
    APIRequestSession current = sessionOf(QStringLiteral("me"));
    int reads = 0;
    auto access = std::make_shared<MediaAutoDownloadAuthority090::Access>();
    access->isCurrent = [&](const APIRequestSession& s) { return s == current; };
    access->accessToken = [&]() -> QCoro::Task<std::optional<QString>> {
        ++reads;
        co_return QStringLiteral("t");
    };
    EXPECT_FALSE(MediaAutoDownloadAuthority090::make(QString(), current, access));
    EXPECT_FALSE(MediaAutoDownloadAuthority090::make(QStringLiteral("other"), current, access));
    EXPECT_FALSE(MediaAutoDownloadAuthority090::make(QStringLiteral("me"), sessionOf(QStringLiteral("me"), 3), access));
    const auto authority = MediaAutoDownloadAuthority090::make(QStringLiteral("me"), current, access);
    ASSERT_TRUE(authority);

    for (const char* refused : {"https://other.example/uploads/a.jpg", "http://api.example.ru/uploads/a.jpg",
                                "https://api.example.ru/avatars/a.jpg"})
        EXPECT_FALSE(runTask(authority->request(QUrl(QString::fromLatin1(refused)), QUrl(origin)))) << refused;
    EXPECT_EQ(reads, 0);
    const auto request = runTask(authority->request(QUrl(origin + "/uploads/a.jpg"), QUrl(origin)));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->bearer, QStringLiteral("t"));
    // Signed out while the token was read: no request.
    access->accessToken = [&]() -> QCoro::Task<std::optional<QString>> {
        current = sessionOf(QStringLiteral("me"), 9);
        co_return QStringLiteral("t");
    };
    EXPECT_FALSE(runTask(authority->request(QUrl(origin + "/uploads/a.jpg"), QUrl(origin))));
}

} // namespace
} // namespace qelt
