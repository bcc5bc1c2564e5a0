/*
 * Runs ShareSender against a test server and a job store in a temporary folder, then checks three
 * things: the outcome, the requests the server logged and what is left of the job in the store.
 * The fixture writes a job with its files, runs the sender to its end and collects the progress
 * values. The cases cover a full delivery, a missing sign-in, a refused chat, cancellation and a
 * failed upload, with later runs resuming from the saved job. A separate test covers reading the
 * signed-in account from secure storage.
 */
#include "Share/ShareSender.h"

#include "ChatsApi/ChatsFixture.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Each test gets its own job store, while the chats API and the server come from ChatsTest. Tests
// pass a job's id to the sender, so changes made to a local ShareJob count only after jobs.save.
class ShareSenderTest : public ChatsTest {
protected:
    // A job of `owner` whose files are in its folder.
    ShareJob job(QStringList chats, std::vector<ShareJob::Message> messages, QString owner = QStringLiteral("u1"))
    {
        // The files are written into staging before create is given that folder, and staging is
        // dropped only afterwards. A file without a stated size gets 3 bytes, so it still exists
        // on disk with content.
        const QString staging = jobs.makeStaging();
        for (const ShareJob::Message& m : messages)
            for (const ShareJob::File& f : m.files)
                writeFile(staging, f.file, QByteArray(int(f.size.value_or(3)), 'z'));
        // messages is moved from here, so the loop that reads it has to come first.
        ShareJob j = ShareJob::make(ShareJob::newId(), Date::now(), std::move(owner), std::move(chats), std::move(messages));
        jobs.create(j, staging);
        jobs.dropStaging(staging);
        return j;
    }
    static ShareJob::File file(const QString& name, std::optional<qint64> size)
    {
        // All files share one display name, so tests tell them apart by the staged name in `file`,
        // which also keys the saved uploads.
        ShareJob::File f;
        f.file = name;
        f.name = QStringLiteral("фото.jpg");
        f.kind = ShareKind::image;
        f.mime = QStringLiteral("image/jpeg");
        f.size = size;
        return f;
    }
    ShareSender::Outcome run(ShareSender& sender, const QString& id, std::shared_ptr<ShareCancellation> cancel = {})
    {
        // Cleared for each run, so a second run in the same test is judged by its own values.
        progress.clear();
        const ShareSender::Outcome out = runTask(sender.run(id, [this](double f) { progress.push_back(f); }, cancel));
        // Delivers events still queued when the task ended, before the test looks at the results.
        QCoreApplication::processEvents();
        return out;
    }
    int requests(const QString& method, const QString& prefix)
    {
        // Matches by prefix: a path ending at the chat's id counts every request below that chat,
        // while adding "/messages" narrows it to deliveries.
        int n = 0;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray())
            if (entry[QStringLiteral("method")].toString() == method && entry[QStringLiteral("path")].toString().startsWith(prefix))
                ++n;
        return n;
    }

    // Declared before jobs, whose initializer needs its path. Members are destroyed in reverse
    // order, so the folder also outlives the store.
    QTemporaryDir shareRoot;
    ShareJobStore jobs{shareRoot.filePath(QStringLiteral("Share"))};
    std::vector<double> progress;
};

} // namespace

TEST_F(ShareSenderTest, AJobOfOneFileToTwoChatsIsUploadedOnceAndSentTwice)
{
    const QString a = makeGroup(QStringLiteral("А"));
    const QString b = makeGroup(QStringLiteral("Б"));
    const ShareJob j = job({a, b}, {ShareJob::Message{{file(QStringLiteral("prep_1.jpg"), 131'072)}, QStringLiteral("подпись")}});
    // The last argument supplies the signed-in user; "u1" matches the owner that job() sets by
    // default.
    ShareSender sender(alice->chats, jobs, [] { return Date::now(); }, [] { return std::optional<QString>(QStringLiteral("u1")); });
    // Taken as a baseline, so the check counts the uploads of this run and not any earlier ones.
    const int uploadsBefore = int(uploads().size());
    EXPECT_EQ(run(sender, j.id), ShareSender::Outcome::sent);
    EXPECT_EQ(int(uploads().size()) - uploadsBefore, 1);
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages")), 1);
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + b + QStringLiteral("/messages")), 1);
    // A job that was fully delivered is removed from the store.
    EXPECT_FALSE(jobs.load(j.id));
    EXPECT_FALSE(sender.failureMessage());
    // 0 at the start, half after the upload (never more during it), then a quarter per delivery.
    ASSERT_GE(progress.size(), 5u);
    EXPECT_DOUBLE_EQ(progress.front(), 0);
    // Two deliveries share the second half: 0.5 + 0.25 = 0.75 after the first, and 1 after the
    // second. These values are exact in binary, so comparing them with == is sound.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 0.75), 1);
    EXPECT_DOUBLE_EQ(progress.back(), 1);
    const auto half = std::find(progress.begin(), progress.end(), 0.5);
    ASSERT_NE(half, progress.end());
    for (auto it = progress.begin(); it != half; ++it)
        EXPECT_LE(*it, 0.5);
    const QJsonObject body = lastBody(QStringLiteral("POST"), QStringLiteral("/api/chats/") + b + QStringLiteral("/messages"));
    // The client id was fixed when the job was made, one per chat and message, so it can be
    // compared with the copy held from before the run.
    EXPECT_EQ(body[QStringLiteral("clientId")].toString(), j.clientIds.at(b)[0]);
    EXPECT_EQ(body[QStringLiteral("text")].toString(), QStringLiteral("подпись"));
    EXPECT_EQ(body[QStringLiteral("attachments")].toArray().size(), 1);
}

TEST_F(ShareSenderTest, WhatARunDoesWithoutASignInOrWithoutAJob)
{
    const QString a = makeGroup();
    const ShareJob j = job({a}, {ShareJob::Message{{}, QStringLiteral("текст")}});
    // An owner function that returns nullopt means nobody is signed in, which differs from passing
    // no function at all.
    ShareSender nobody(alice->chats, jobs, {}, [] { return std::optional<QString>(); });
    // An unknown job counts as sent even without a sign-in, so the lookup decides before the
    // account does, and no progress is reported.
    EXPECT_EQ(run(nobody, QStringLiteral("no-such-job")), ShareSender::Outcome::sent);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(run(nobody, j.id), ShareSender::Outcome::deferred);
    EXPECT_EQ(nobody.failureMessage(), QStringLiteral("Откройте VAMO и войдите"));
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a), 0);
    ASSERT_TRUE(jobs.load(j.id));
    // A deferred run must not keep its lease on the job.
    EXPECT_FALSE(jobs.load(j.id)->leaseUntil);

    // Without an owner check the job goes whoever made it.
    const ShareJob other = job({a}, {ShareJob::Message{{}, QStringLiteral("чужое")}}, QStringLiteral("u9"));
    ShareSender anyone(alice->chats, jobs, {});
    EXPECT_EQ(run(anyone, other.id), ShareSender::Outcome::sent);
}

TEST_F(ShareSenderTest, ARefusedChatStopsTheRunBeforeAnythingIsUploaded)
{
    const QString a = makeGroup();
    // This chat is known just through the remembered policy, so the refusal can be decided without
    // asking the server about it.
    ChatSummary locked;
    locked.id = QStringLiteral("locked-chat");
    locked.readOnly = true;
    alice->chats.frame.rememberChatPolicies({locked});
    // The writable chat comes first, so a sender that checked each chat just before its delivery
    // would already have posted to it.
    ShareJob j = job({a, locked.id}, {ShareJob::Message{{file(QStringLiteral("prep_2.jpg"), 10)}, std::nullopt}});
    j.paused = true;
    jobs.save(j);
    ShareSender sender(alice->chats, jobs, {});
    const int before = int(uploads().size());
    EXPECT_EQ(run(sender, j.id), ShareSender::Outcome::deferred);
    EXPECT_EQ(sender.failureMessage(), QStringLiteral("Нет доступа к этому чату."));
    EXPECT_EQ(int(uploads().size()), before);
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a), 0);
    // The pause set before the run survives the refusal.
    EXPECT_EQ(jobs.load(j.id)->paused, true);
}

TEST_F(ShareSenderTest, ACancelledRunPausesTheJobAndALaterRunSendsWhatIsLeft)
{
    const QString a = makeGroup();
    const ShareJob j = job({a}, {ShareJob::Message{{}, QStringLiteral("первое")}, ShareJob::Message{{}, QStringLiteral("второе")}});
    ShareSender sender(alice->chats, jobs, {});
    auto cancel = std::make_shared<ShareCancellation>();
    // Cancelled before the run starts, so the run reports its initial 0 and stops there.
    cancel->cancel();
    EXPECT_EQ(run(sender, j.id, cancel), ShareSender::Outcome::cancelled);
    EXPECT_EQ(progress, std::vector<double>{0});
    ShareJob kept = *jobs.load(j.id);
    EXPECT_EQ(kept.paused, true);
    EXPECT_FALSE(kept.leaseUntil);
    // Cancelling is not a failure, so there is no message to show.
    EXPECT_FALSE(sender.failureMessage());

    // One delivery already done: the next run sends only the other, and unpauses first.
    kept.sent.insert(kept.clientIds.at(a)[0]);
    jobs.save(kept);
    EXPECT_EQ(run(sender, j.id), ShareSender::Outcome::sent);
    // The log covers both runs, so a count of one also shows that the cancelled run posted
    // nothing.
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages")), 1);
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages"))[QStringLiteral("text")]
                  .toString(),
              QStringLiteral("второе"));

    // Release clears the lease and keeps the pause.
    ShareJob leased = job({a}, {ShareJob::Message{{}, QStringLiteral("x")}});
    // The lease ends 60,000,000 microseconds, one minute, from now, so it is still running when
    // release clears it.
    leased.leaseUntil = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch + 60'000'000);
    leased.paused = true;
    jobs.save(leased);
    runTask(sender.release(leased.id));
    EXPECT_FALSE(jobs.load(leased.id)->leaseUntil);
    EXPECT_EQ(jobs.load(leased.id)->paused, true);
}

// A user id needs both a non-empty refresh token and a profile that decodes. The steps break one
// condition at a time, and the token store is then checked on the same keychain.
TEST(ShareSession, TheApplicationsAccountIsReadAndItsItemsAreNeverDeleted)
{
    InMemorySecureStore keychain;
    EXPECT_FALSE(ShareSession::signedInUserId(keychain));
    keychain.write(TokenStore::Key::refresh, QString(), KeychainAccessibility::afterFirstUnlock);
    keychain.write(TokenStore::Key::user, QStringLiteral(R"({"id":"u7","login":"anna"})"), KeychainAccessibility::afterFirstUnlock);
    EXPECT_FALSE(ShareSession::signedInUserId(keychain)) << "an empty refresh token";
    keychain.write(TokenStore::Key::refresh, QStringLiteral("r1"), KeychainAccessibility::afterFirstUnlock);
    keychain.write(TokenStore::Key::user, QStringLiteral("not json"), KeychainAccessibility::afterFirstUnlock);
    EXPECT_FALSE(ShareSession::signedInUserId(keychain)) << "a profile that does not decode";
    keychain.write(TokenStore::Key::user, QStringLiteral(R"({"id":"u7","login":"anna"})"), KeychainAccessibility::afterFirstUnlock);
    EXPECT_EQ(ShareSession::signedInUserId(keychain), QStringLiteral("u7"));

    UserDefaults defaults{UserDefaults::inMemory};
    ShareSession::Tokens tokens = ShareSession::tokens(keychain, defaults);
    // Clearing the token store leaves the keychain's refresh token in place, so the application
    // stays signed in.
    runTask(tokens.store->clearAsync());
    EXPECT_EQ(keychain.read(TokenStore::Key::refresh), QStringLiteral("r1"));
    // Saving does pass through: the new refresh token replaces r1 in the shared keychain.
    tokens.store->save(QStringLiteral("a2"), QStringLiteral("r2"));
    EXPECT_EQ(keychain.read(TokenStore::Key::refresh), QStringLiteral("r2"));
}

TEST_F(ShareSenderTest, AFailedUploadKeepsWhatWasDoneForTheNextRun)
{
    const QString a = makeGroup();
    const ShareJob j = job({a}, {ShareJob::Message{{file(QStringLiteral("prep_a.jpg"), 40), file(QStringLiteral("prep_b.jpg"), 50)},
                                                   QStringLiteral("альбом")}});
    // The first upload goes through, the second is refused with the server's words.
    server->control("POST", QStringLiteral("/api/__chats/refuse"),
                    QJsonObject{{"path", "/api/chats/upload"}, {"status", 413}, {"skip", 1},
                                {"body", QJsonObject{{"message", "Файл слишком большой"}}}});
    ShareSender sender(alice->chats, jobs, {});
    // Taken before the first run, so the final difference covers both runs.
    const int before = int(uploads().size());
    EXPECT_EQ(run(sender, j.id), ShareSender::Outcome::deferred);
    EXPECT_EQ(sender.failureMessage(), QStringLiteral("Файл слишком большой"));
    const std::optional<ShareJob> kept = jobs.load(j.id);
    ASSERT_TRUE(kept);
    // The finished upload is saved with the job under its staged name, which lets the next run
    // skip it.
    EXPECT_EQ(kept->uploads.size(), 1u);
    EXPECT_TRUE(kept->uploads.count(QStringLiteral("prep_a.jpg")));
    EXPECT_FALSE(kept->leaseUntil);
    EXPECT_FALSE(kept->paused);
    // No message goes out while one of its files is still missing, so nothing is marked as sent.
    EXPECT_TRUE(kept->sent.isEmpty());
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages")), 0);

    // The next run uploads only the second file and sends the album once.
    EXPECT_EQ(run(sender, j.id), ShareSender::Outcome::sent);
    // One upload from each run: prep_a.jpg in the first and prep_b.jpg in the second. Sending
    // prep_a.jpg again would make it three.
    EXPECT_EQ(int(uploads().size()) - before, 2);
    // The album joins the saved upload with the new one, so both attachments arrive in a single
    // message.
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages"))[QStringLiteral("attachments")]
                  .toArray()
                  .size(),
              2);
    EXPECT_FALSE(jobs.load(j.id));
}
