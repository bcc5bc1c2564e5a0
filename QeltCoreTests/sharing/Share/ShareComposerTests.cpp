// The composer that sends a share by itself: who may share where, the progress of the
// preparation and the send, what a pause, a hand-on or a failure says and leaves behind.

#include "Share/ShareComposer.h"

#include "Harness/TestTask.h"
#include "Share/ShareRules.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace qelt::test {
namespace {

ChatSummary chat(const QString& id, const QString& title, bool readOnly = false, std::optional<QString> peer = {})
{
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.readOnly = readOnly;
    c.peerId = std::move(peer);
    return c;
}

// Writes "prep_<n>" for each item, reporting the given fractions first; fails when told.
class FakeMedia final : public ShareMediaPreparing {
public:
    // The parameters are taken by value, so they live in the coroutine's own frame and are still
    // there after a wait at the gate.
    QCoro::Task<ShareJob::File> prepare(ShareIncoming item, QString staging, std::function<void(double)> progress,
                                        std::shared_ptr<ShareCancellation> cancel) override
    {
        Q_UNUSED(cancel);
        ++calls;
        for (double f : reports)
            progress(f);
        if (gate)
            co_await SharedTask(*gate);
        // A throw from here leaves before the file is opened, so a failed call puts nothing in the
        // staging folder, while files of earlier calls are already there.
        if (onCall)
            onCall(calls);
        ShareJob::File f;
        // With sameNameAsItem the file written below replaces the staged original, because both
        // have the same path, and the made counter stays where it was.
        f.file = sameNameAsItem ? QFileInfo(item.url).fileName() : QStringLiteral("prep_%1").arg(++made);
        f.name = QStringLiteral("фото.jpg");
        f.kind = kind;
        f.size = 4;
        QFile out(staging + u'/' + f.file);
        if (out.open(QIODevice::WriteOnly))
            out.write("jpeg");
        co_return f;
    }
    std::vector<double> reports;
    std::optional<SharedTask> gate;
    // Called with the call's number (from 1) before the file is made; may throw.
    std::function<void(int)> onCall;
    ShareKind kind = ShareKind::image;
    bool sameNameAsItem = false;
    int calls = 0;
    int made = 0;
};

// Supplies the composer's dependencies from plain members, with a real job store in a temporary
// folder. The lambdas capture this and read the members when they are called, so a test can change
// me, fetched or outcome in the middle of a share. Composers are locals of the tests and so are
// destroyed before the members their callbacks use.
class ShareComposerTest : public ::testing::Test {
protected:
    ShareComposerTest()
    {
        deps.userId = [this] { return me; };
        deps.snapshot = [this] { return snapshot; };
        deps.fetchChats = [this]() -> QCoro::Task<std::vector<ChatSummary>> {
            ++fetches;
            // The coroutine waits on its own copy of the gate, so a test may finish it through the
            // member and then emplace or reset the member for the next step.
            if (fetchGate)
                co_await SharedTask(*fetchGate);
            if (fetchFails)
                throw std::runtime_error("offline");
            // A copy: the task takes its value by moving it.
            co_return std::vector<ChatSummary>(fetched);
        };
        deps.media = &media;
        deps.donate = [this](std::vector<ChatSummary> chats) {
            ++donations;
            donated = std::move(chats);
        };
        deps.localName = [](const QString& peer) -> std::optional<QString> {
            if (peer == u"u7")
                return QStringLiteral("Мама");
            return std::nullopt;
        };
        // Records the job, reports one half, then waits at the gate. A cancellation is looked at
        // once the gate opens, and it returns before the stored job is touched. Otherwise the job
        // gets its sent marks and the run ends with whatever outcome the test has set, so a run
        // can end as cancelled and still have deliveries to count.
        deps.sender.run = [this](QString jobId, std::function<void(double)> progress,
                                 std::shared_ptr<ShareCancellation> cancel) -> QCoro::Task<ShareSender::Outcome> {
            runs << jobId;
            reports.push_back(progress);
            progress(0.5);
            if (sendGate)
                co_await SharedTask(*sendGate);
            if (cancel && cancel->isCancelled())
                co_return ShareSender::Outcome::cancelled;
            if (std::optional<ShareJob> job = jobs.load(jobId)) {
                // n runs on across the chats, so deliver limits the whole job and not each chat.
                // The default of 1000 marks every id of the small shares used here.
                int n = 0;
                for (const auto& [chatId, ids] : job->clientIds)
                    for (const QString& id : ids)
                        if (n++ < deliver)
                            job->sent.insert(id);
                jobs.save(*job);
            }
            co_return outcome;
        };
        deps.sender.failureMessage = [this] { return failureMessage; };
        // Two of the four chats can be written to. "news" is read-only and "sys" has the system
        // account as its peer, so lists built from this snapshot hold "a" and "b".
        snapshot = ShareSnapshot{QStringLiteral("u1"),
                                 {chat(QStringLiteral("a"), QStringLiteral("Семья")),
                                  chat(QStringLiteral("b"), QStringLiteral("Друзья")),
                                  chat(QStringLiteral("news"), QStringLiteral("Новости"), true),
                                  chat(QStringLiteral("sys"), QStringLiteral("Система"), false, QStringLiteral("vamo-system"))},
                                 {},
                                 Date::now()};
        fetched = snapshot->chats;
    }

    std::unique_ptr<ShareComposer> make()
    {
        // The composer works on the same folder as the fixture's store, which lets a test load a
        // job the composer saved or remove one while it is paused.
        deps.jobs = jobs;
        return std::make_unique<ShareComposer>(deps);
    }
    // An item staged under the composer's staging folder.
    ShareIncoming staged(ShareComposer& c, const QString& name)
    {
        const QString path = staging + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("raw");
        Q_UNUSED(c);
        // The item says image/jpeg and image whatever its name is. A share of "1.pdf" goes out as
        // a document because media.kind sets the kind of the prepared file.
        return ShareIncoming{path, name, QStringLiteral("image/jpeg"), ShareKind::image, 3};
    }
    // Follows the order of a real share: a staging folder, then the copying, then the finished
    // items. The member staging is set first because staged() writes into it, and it afterwards
    // points at the latest share, so a test that needs an earlier folder has to keep its path.
    void begin(ShareComposer& c, std::vector<QString> names, std::optional<QString> text = {})
    {
        staging = jobs.makeStaging();
        c.beginCopying(staging, text);
        std::vector<ShareIncoming> items;
        for (const QString& n : names)
            items.push_back(staged(c, n));
        c.setIncoming(items, {}, 0);
    }
    // Handles the events pending now and returns. Work that may take longer is awaited with
    // waitUntil instead.
    static void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir root;
    // Must stay below root, since members are initialised in order of declaration and the path
    // comes from root.
    ShareJobStore jobs{root.filePath(QStringLiteral("Share"))};
    ShareComposer::Dependencies deps;
    FakeMedia media;
    std::optional<QString> me = QStringLiteral("u1");
    std::optional<ShareSnapshot> snapshot;
    std::vector<ChatSummary> fetched;
    bool fetchFails = false;
    std::optional<SharedTask> fetchGate;
    std::optional<SharedTask> sendGate;
    int fetches = 0;
    int donations = 0;
    std::vector<ChatSummary> donated;
    QStringList runs;
    // The progress callback of each run, kept after the run has ended so that a test can make a
    // late report.
    std::vector<std::function<void(double)>> reports;
    int deliver = 1'000;
    ShareSender::Outcome outcome = ShareSender::Outcome::sent;
    std::optional<QString> failureMessage;
    QString staging;
};

} // namespace

TEST_F(ShareComposerTest, NobodySignedInMeansNoChatsNoPreselectionAndNoRefresh)
{
    // The snapshot and the chats to fetch are still in place, so the empty list below comes from
    // the missing user alone.
    me.reset();
    auto c = make();
    c->start(QStringLiteral("a"));
    EXPECT_EQ(c->access(), ShareComposer::Access(ShareComposer::SignedOut{}));
    EXPECT_TRUE(c->chats().empty());
    EXPECT_TRUE(c->selected().isEmpty());
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(c->canSend());
}

TEST_F(ShareComposerTest, TheSnapshotOfAnotherUserIsIgnoredAndOnlyTheSameUsersRefreshFillsTheList)
{
    snapshot->userId = QStringLiteral("u2");
    // Holds the refresh back, so that the list can be seen empty before the fetched chats arrive.
    fetchGate.emplace();
    auto c = make();
    c->start(std::nullopt);
    EXPECT_TRUE(c->chats().empty());
    fetchGate->finish();
    settle();
    // Read-only chats and the system account are never offered.
    ASSERT_EQ(c->chats().size(), 2u);
    EXPECT_EQ(c->chats()[0].id, QStringLiteral("a"));

    // A refresh landing under another sign-in is dropped; a failing one changes nothing.
    snapshot->userId = QStringLiteral("u1");
    fetched = {chat(QStringLiteral("z"), QStringLiteral("Чужой"))};
    fetchGate.emplace();
    auto d = make();
    d->start(std::nullopt);
    // The user changes while the refresh is waiting. Had its result been taken, the list would
    // hold the single chat "z"; two chats show that the snapshot's list stayed.
    me = QStringLiteral("u2");
    fetchGate->finish();
    settle();
    ASSERT_EQ(d->chats().size(), 2u);
    me = QStringLiteral("u1");
    fetchGate.reset();
    fetchFails = true;
    auto e = make();
    e->start(std::nullopt);
    settle();
    EXPECT_EQ(e->chats().size(), 2u);
}

TEST_F(ShareComposerTest, WhatMaySendAndWhatATogglesChanges)
{
    struct Case {
        const char* name;
        QString preselect;
        QString caption;
        std::optional<QString> sharedText;
        bool canSend;
    };
    const std::vector<Case> cases = {
        {"a caption to a chat", QStringLiteral("a"), QStringLiteral("привет"), {}, true},
        {"a shared text only", QStringLiteral("a"), {}, QStringLiteral("ссылка"), true},
        {"blanks and line breaks only", QStringLiteral("a"), QStringLiteral(" \n\t "), QStringLiteral("  \n"), false},
        {"a caption of a byte order mark", QStringLiteral("a"), QStringLiteral(" \uFEFF "), {}, true},
        {"a read-only chat", QStringLiteral("news"), QStringLiteral("привет"), {}, false},
        {"the system account", QStringLiteral("sys"), QStringLiteral("привет"), {}, false},
        {"a chat not in the list", QStringLiteral("gone"), QStringLiteral("привет"), {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make();
        c->start(k.preselect);
        // A second start with the same chat must neither add it twice nor switch it off.
        c->start(k.preselect);
        // A preselected id is kept even when it is read-only or unknown, so for those cases it is
        // canSend that has to refuse.
        EXPECT_EQ(c->selected(), QStringList{k.preselect});
        c->beginCopying(jobs.makeStaging(), k.sharedText);
        c->setIncoming({}, {}, 0);
        c->setCaption(k.caption);
        // The caption with U+FEFF may be sent although isTrimmedWhiteSpace counts that character
        // as white space, so the check for a blank caption cannot simply be trimmed().
        EXPECT_EQ(c->canSend(), k.canSend);
    }
    auto c = make();
    c->start(std::nullopt);
    // Unlike the preselection in start, toggle refuses a chat that is read-only or not in the
    // list.
    c->toggle(QStringLiteral("news"));
    c->toggle(QStringLiteral("nowhere"));
    EXPECT_TRUE(c->selected().isEmpty());
    c->toggle(QStringLiteral("b"));
    c->toggle(QStringLiteral("a"));
    // The selection keeps the order of the taps, not the order of the list.
    EXPECT_EQ(c->selected(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    c->toggle(QStringLiteral("b"));
    EXPECT_EQ(c->selected(), QStringList{QStringLiteral("a")});
    // Names come from the user's own names for people; unknown ids read "Чат".
    ChatSummary direct = chat(QStringLiteral("d"), QStringLiteral("Ольга Петрова"));
    direct.type = QStringLiteral("direct");
    direct.peerId = QStringLiteral("u7");
    EXPECT_EQ(c->displayTitle(direct), QStringLiteral("Мама"));
}

TEST_F(ShareComposerTest, PreparationProgressRunsToAThirdAndSendingFromThere)
{
    // Four items share the first 0.3, 0.075 each, so the last one starts at 0.225. Without
    // clamping, a report of 1.7 would take it to 0.225 + 1.7 * 0.075 = 0.3525, beyond the limit
    // checked below, and a NaN would fail that comparison too.
    media.reports = {1.7, -0.2, std::nan("")};
    sendGate.emplace();
    auto c = make();
    c->start(QStringLiteral("a"));
    begin(*c, {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg"), QStringLiteral("4.jpg")});
    std::vector<ShareProgress> seen;
    // Connected after the items are set, so what is seen belongs to the send. Repeats of the same
    // progress are skipped, and the test for empty comes first because back() needs an element.
    QObject::connect(c.get(), &ShareComposer::changed, [&] {
        if (c->progress() && (seen.empty() || !(seen.back() == *c->progress())))
            seen.push_back(*c->progress());
    });
    c->send();
    ASSERT_TRUE(waitUntil([&] { return !runs.isEmpty(); }));
    settle();
    std::vector<double> starts;
    // Keeps the labels of single items and leaves out the general preparing text, which starts
    // with the same word.
    for (const ShareProgress& p : seen)
        if (p.label.startsWith(QStringLiteral("Готовим")) && p.label != ShareTexts::preparing)
            starts.push_back(p.fraction);
    // Each item's own start, then its clamped reports (1 and 0 and 0) in between.
    for (double f : {0.0, 0.075, 0.15, 0.225})
        EXPECT_NE(std::find_if(starts.begin(), starts.end(), [f](double s) { return std::abs(s - f) < 1e-9; }),
                  starts.end())
            << f;
    for (double s : starts)
        EXPECT_LE(s, 0.3 + 1e-9);
    const auto sending = std::find_if(seen.begin(), seen.end(), [](const ShareProgress& p) {
        return p.label == ShareTexts::sendingNow;
    });
    ASSERT_NE(sending, seen.end());
    EXPECT_DOUBLE_EQ(sending->fraction, 0.3);
    // The fake is held at its gate after reporting one half, so the value stands still: 0.3 + 0.7
    // * 0.5 = 0.65.
    EXPECT_DOUBLE_EQ(c->progress()->fraction, 0.3 + 0.7 * 0.5);
    sendGate->finish();
    ASSERT_TRUE(waitUntil([&] { return c->finished(); }));
    EXPECT_EQ(c->progress(), (ShareProgress{1.0, ShareTexts::sent}));
}

TEST_F(ShareComposerTest, ATextOnlyShareStartsSendingAtZeroAndASuccessDonatesOnceAndCloses)
{
    snapshot->chats.erase(snapshot->chats.begin());
    // The fetched list has to lose the chat as well, or the refresh would bring it back.
    fetched = snapshot->chats;
    auto c = make();
    c->start(QStringLiteral("b"));
    begin(*c, {}, QStringLiteral("https://example.org"));
    const QString folder = staging;
    std::optional<double> firstSend;
    QObject::connect(c.get(), &ShareComposer::changed, [&] {
        if (!firstSend && c->progress() && c->progress()->label == ShareTexts::sendingNow)
            firstSend = c->progress()->fraction;
    });
    c->send();
    ASSERT_TRUE(waitUntil([&] { return c->finished(); }));
    // With no items there is nothing to prepare, so sending has the whole range and starts at 0
    // instead of 0.3. The fake reports one half soon after, which is why only the first fraction
    // is kept.
    EXPECT_EQ(firstSend, 0.0);
    EXPECT_EQ(donations, 1);
    ASSERT_EQ(donated.size(), 1u);
    EXPECT_EQ(donated[0].id, QStringLiteral("b"));
    // The folder may still be there for a moment after the composer has finished, so its removal
    // is waited for.
    ASSERT_TRUE(waitUntil([&] { return !QDir(folder).exists(); }));
}

TEST_F(ShareComposerTest, AHandedOnOrStoppedRunSaysHowFarItGot)
{
    // Three documents go as three messages: to two chats, six deliveries, four of them made.
    media.kind = ShareKind::file;
    // Each chat has three client ids, so the fake marks three for one chat and one for the other.
    deliver = 4;
    outcome = ShareSender::Outcome::deferred;
    failureMessage = QStringLiteral("Ошибка сети. Проверьте подключение.");
    auto c = make();
    c->start(QStringLiteral("a"));
    c->toggle(QStringLiteral("b"));
    begin(*c, {QStringLiteral("1.pdf"), QStringLiteral("2.pdf"), QStringLiteral("3.pdf")});
    c->send();
    ASSERT_TRUE(waitUntil([&] { return c->error().has_value(); }));
    EXPECT_EQ(c->error(), QStringLiteral("Отправлено: 4 из 6. Ошибка сети. Проверьте подключение. Оставшиеся "
                                         "сообщения появятся в VAMO, когда вы откроете приложение."));
    EXPECT_FALSE(c->progress());
    EXPECT_FALSE(c->canSend());
    EXPECT_FALSE(c->finished());
    // A handed-on share cannot be sent again from here; it stays open just to show its message,
    // and dismissing that finishes it.
    c->dismissError();
    EXPECT_TRUE(c->finished());
    // The job stays for the application to import.
    EXPECT_TRUE(jobs.load(runs.value(0)));

    // No cancelSend is needed, as the outcome alone makes the composer pause. failureMessage is
    // still set, but the text for a stopped run leaves it out.
    outcome = ShareSender::Outcome::cancelled;
    auto d = make();
    d->start(QStringLiteral("a"));
    d->toggle(QStringLiteral("b"));
    begin(*d, {QStringLiteral("1.pdf"), QStringLiteral("2.pdf"), QStringLiteral("3.pdf")});
    d->send();
    ASSERT_TRUE(waitUntil([&] { return d->hasPausedBatch() && !d->isSending(); }));
    EXPECT_EQ(d->error(), QStringLiteral("Отправлено: 4 из 6. Отправка остановлена. Повтор продолжит оставшиеся "
                                         "сообщения."));
    EXPECT_FALSE(d->finished());
}

TEST_F(ShareComposerTest, AReportOfAStoppedRunIsNotTheProgressOfItsResumption)
{
    sendGate.emplace();
    auto c = make();
    c->start(QStringLiteral("a"));
    begin(*c, {QStringLiteral("1.jpg")});
    c->send();
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 1; }));
    c->cancelSend();
    // The fake looks at the cancellation after its gate, so the gate has to open before the
    // stopped run can end.
    sendGate->finish();
    ASSERT_TRUE(waitUntil([&] { return c->hasPausedBatch() && !c->isSending(); }));

    sendGate.emplace();
    c->send();
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 2; }));
    settle();
    // The stopped run reports late, from its own start: the resumed one shows its own.
    reports.front()(0.9);
    settle();
    ASSERT_TRUE(c->progress());
    // A resumed job has its files already, so sending covers the whole range and the fake's one
    // half shows as 0.5, not 0.65. Had the late 0.9 been taken, it would show here instead.
    EXPECT_DOUBLE_EQ(c->progress()->fraction, 0.5);
    sendGate->finish();
    ASSERT_TRUE(waitUntil([&] { return c->finished(); }));
}

TEST_F(ShareComposerTest, AStoppedShareResumesTheSameJobAndAVanishedOneSaysSo)
{
    sendGate.emplace();
    auto c = make();
    c->start(QStringLiteral("a"));
    begin(*c, {QStringLiteral("1.jpg")});
    c->send();
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 1; }));
    c->cancelSend();
    sendGate->finish();
    ASSERT_TRUE(waitUntil([&] { return c->hasPausedBatch() && !c->isSending(); }));
    EXPECT_EQ(media.made, 1);
    // The selection is frozen while paused.
    c->toggle(QStringLiteral("b"));
    EXPECT_EQ(c->selected(), QStringList{QStringLiteral("a")});

    // Without a gate the resumed run goes straight through.
    sendGate.reset();
    std::vector<ShareProgress> seen;
    QObject::connect(c.get(), &ShareComposer::changed, [&] {
        if (c->progress())
            seen.push_back(*c->progress());
    });
    c->send();
    // Checked before any events are handled: the first progress has to appear during the call to
    // send() itself.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (ShareProgress{0, ShareTexts::preparing}));
    ASSERT_TRUE(waitUntil([&] { return c->finished(); }));
    EXPECT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1], runs[0]);
    // The resumed run uses the file made the first time; a second preparation would raise this to
    // 2.
    EXPECT_EQ(media.made, 1);
    const auto sending = std::find_if(seen.begin(), seen.end(), [](const ShareProgress& p) {
        return p.label == ShareTexts::sendingNow;
    });
    ASSERT_NE(sending, seen.end());
    EXPECT_DOUBLE_EQ(sending->fraction, 0);

    // A paused job that is gone meanwhile is not reported as sent.
    outcome = ShareSender::Outcome::cancelled;
    auto d = make();
    d->start(QStringLiteral("a"));
    begin(*d, {}, QStringLiteral("текст"));
    d->send();
    ASSERT_TRUE(waitUntil([&] { return d->hasPausedBatch() && !d->isSending(); }));
    jobs.remove(runs.last());
    outcome = ShareSender::Outcome::sent;
    d->send();
    ASSERT_TRUE(waitUntil([&] { return !d->isSending(); }));
    EXPECT_FALSE(d->finished());
    EXPECT_FALSE(d->hasPausedBatch());
    EXPECT_EQ(d->error(), ShareTexts::prepareFailed);
    // Two runs belong to the first composer and one to the second, whose retry found no job and
    // never reached the sender. The single donation is likewise the first composer's.
    EXPECT_EQ(runs.size(), 3);
    EXPECT_EQ(donations, 1);
}

TEST_F(ShareComposerTest, ClosingRemovesAPausedJobAndARunStoppedByTheClose)
{
    outcome = ShareSender::Outcome::cancelled;
    auto c = make();
    c->start(QStringLiteral("a"));
    begin(*c, {}, QStringLiteral("текст"));
    c->send();
    ASSERT_TRUE(waitUntil([&] { return c->hasPausedBatch() && !c->isSending(); }));
    const QString paused = runs.last();
    ASSERT_TRUE(jobs.load(paused));
    c->close();
    EXPECT_TRUE(c->finished());
    ASSERT_TRUE(waitUntil([&] { return !jobs.load(paused); }));

    sendGate.emplace();
    auto d = make();
    d->start(QStringLiteral("a"));
    begin(*d, {}, QStringLiteral("текст"));
    d->send();
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 2; }));
    const QString running = runs.last();
    // The run is still at its gate. It then ends as cancelled, which in the first half of this
    // test left a paused batch; after a close there must be neither a batch nor a job.
    d->close();
    sendGate->finish();
    ASSERT_TRUE(waitUntil([&] { return !d->isSending(); }));
    ASSERT_TRUE(waitUntil([&] { return !jobs.load(running); }));
    EXPECT_FALSE(d->hasPausedBatch());
}

TEST_F(ShareComposerTest, FailuresBeforeTheJobKeepTheStagedItemsAndSayWhy)
{
    struct Case {
        const char* name;
        bool refuse;
        bool fail;
        bool signOut;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"a refusal", true, false, false, QStringLiteral("Видео слишком длинное")},
        {"any other failure", false, true, false, ShareTexts::prepareFailed},
        {"a sign-out before the job", false, false, true, ShareTexts::signedOut},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        me = QStringLiteral("u1");
        // The count restarts for each case, because onCall lets call 1 through and acts from call
        // 2 on.
        media.calls = 0;
        media.made = 0;
        // The first file is prepared, then the second fails or the user signs out meanwhile.
        media.onCall = [&](int call) {
            if (call < 2)
                return;
            if (k.refuse)
                throw ShareRejected(QStringLiteral("Видео слишком длинное"));
            if (k.fail)
                throw std::runtime_error("disk");
            // Another user instead of nobody: the share was begun under "u1", so this counts as a
            // sign-out too.
            if (k.signOut)
                me = QStringLiteral("u2");
        };
        auto c = make();
        c->start(QStringLiteral("a"));
        begin(*c, {QStringLiteral("1.jpg"), QStringLiteral("2.jpg")});
        c->send();
        ASSERT_TRUE(waitUntil([&] { return !c->isSending(); }));
        EXPECT_EQ(c->error(), k.shown);
        EXPECT_FALSE(c->progress());
        EXPECT_TRUE(runs.isEmpty());
        // The prepared copies went; the staged originals stay for another try.
        const QStringList left = QDir(staging).entryList(QDir::Files, QDir::Name);
        // The first call wrote prep_1 into this same folder, so a listing with just the two
        // originals shows that the cleanup ran and spared them.
        EXPECT_EQ(left, (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
    }

    // A prepared file named like a staged original is never deleted by a failure.
    media.onCall = [&](int) { me = QStringLiteral("u9"); };
    // The prepared file is now 1.jpg itself, so a cleanup that deleted prepared files by name
    // alone would take the user's original with it.
    media.sameNameAsItem = true;
    // The last case left "u2" signed in. The share has to begin under "u1" for the switch to "u9"
    // during preparation to count as a sign-out.
    me = QStringLiteral("u1");
    auto c = make();
    c->start(QStringLiteral("a"));
    begin(*c, {QStringLiteral("1.jpg")});
    c->send();
    ASSERT_TRUE(waitUntil([&] { return !c->isSending(); }));
    EXPECT_EQ(c->error(), ShareTexts::signedOut);
    EXPECT_TRUE(QFile::exists(staging + QStringLiteral("/1.jpg")));
}

} // namespace qelt::test
