/*
 * Feeds a call ledger with calls placed at chosen seconds after a fixed instant and checks which
 * ones it finds, reuses, cancels, resumes or forgets. The ledger tests pass the time in as an
 * argument, which lets them probe each limit exactly at its edge. The ledger's parts are linked:
 * answering a call fills acceptedCall and removing that call clears it, while the reported entry
 * outlives both. The file tests store ledgers as JSON, directly or through a worker queue, and
 * compare whole values after loading; content that cannot be read in full yields an empty ledger.
 */
#include "CallSystem/CallKitLedger.h"

#include "Api/AppConfig.h"
#include "Harness/TestTask.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

using L = CallKitLedger;

const Date t0 = Date::fromMilliseconds(1'700'000'000'000);
// Rounds to whole microseconds, so fractions of a millisecond survive: at(0.0015) is 1500
// microseconds after t0.
Date at(double seconds) { return Date::fromMicroseconds(t0.microsecondsSinceEpoch + std::llround(seconds * 1e6)); }

QString upload(const char* name) { return AppConfig::apiBaseURL() + QStringLiteral("/uploads/") + QLatin1String(name); }

// Builds the call through make, so the identifier comes out in upper case: shown("a", ...) is
// later listed as "A". The avatar is a raw reference, which make resolves or drops.
L::Call shown(const char* id, const char* room, const char* session, double when, bool answered = false,
              std::optional<QString> callerId = std::nullopt, std::optional<QString> avatar = std::nullopt)
{
    return L::Call::make(QLatin1String(id), QLatin1String(room), QLatin1String(session), QStringLiteral("Аня"), false,
                         at(when), answered, std::move(callerId), avatar);
}

// Keeps the ledger's own order, so comparisons also check where a call was placed.
QStringList ids(const QList<L::Call>& calls)
{
    QStringList result;
    for (const L::Call& call : calls)
        result << call.callKitId;
    return result;
}

TEST(CallKitLedger, MakingNormalisesIdentifierAndAvatar)
{
    const L::Call call = shown("ab-cd", "r", "s", 0, false, std::nullopt, QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(call.callKitId, QStringLiteral("AB-CD"));
    EXPECT_EQ(call.callerAvatarUrl, upload("a.jpg"));
    // The path is the same as above but the host is foreign, so the avatar is dropped while the
    // call itself is still made.
    EXPECT_EQ(shown("x", "r", "s", 0, false, std::nullopt, QStringLiteral("https://evil.example.org/uploads/a.jpg")).callerAvatarUrl,
              std::nullopt);
    EXPECT_EQ(L::SystemCall::make(QStringLiteral("ab"), true, false).callKitId, QStringLiteral("AB"));
    EXPECT_EQ(L::AcceptedCall::make(u"r"_qs, u"n"_qs, true, u"ab"_qs, u"s"_qs, t0).callKitId, QStringLiteral("AB"));
}

TEST(CallKitLedger, AddReplacesLookupsAndSessions)
{
    L ledger;
    ledger.add(shown("a", "r1", "s1", 0, true));
    ledger.add(shown("b", "r1", "s1", 5));
    // Adding a known identifier again removes the old entry and appends the new one, hence B
    // before A. The reported time moves from 0 to 10.
    ledger.add(shown("a", "r2", "s2", 10));
    EXPECT_EQ(ids(ledger.calls), (QStringList{"B", "A"}));
    EXPECT_EQ(ledger.reported.value(u"A"_qs), at(10));
    // The lookup upper-cases its argument, so "a" finds the stored "A".
    EXPECT_EQ(ledger.call(u"a"_qs)->roomId, u"r2"_qs);
    EXPECT_EQ(ledger.call(u"zz"_qs), std::nullopt);
    // Call A moved to r2 when it was replaced, which leaves only B in r1.
    EXPECT_EQ(ledger.callsInRoom(u"r1"_qs).size(), 1);
    // An empty room or session is treated as unknown and matches nothing.
    EXPECT_TRUE(ledger.callsInRoom(QString()).isEmpty());
    EXPECT_EQ(ledger.callForSession(QString()), std::nullopt);
    EXPECT_EQ(ledger.callForSession(u"S1"_qs), std::nullopt); // sessions compare exactly

    // Two calls of one session: only the later one counts, even when the earlier is answered.
    L twice;
    twice.add(shown("old", "r", "s", 0, true));
    twice.add(shown("new", "r", "s", 1));
    EXPECT_EQ(twice.callForSession(u"s"_qs)->callKitId, u"NEW"_qs);
    // NEW is unanswered and both flags are false, so there is nothing to reuse, and the answered
    // OLD is not taken in its place. Either flag alone is enough to get NEW.
    EXPECT_EQ(twice.incomingToReuse(u"s"_qs, false, false), std::nullopt);
    EXPECT_EQ(twice.incomingToReuse(u"s"_qs, true, false)->callKitId, u"NEW"_qs);
    EXPECT_EQ(twice.incomingToReuse(u"s"_qs, false, true)->callKitId, u"NEW"_qs);
    EXPECT_EQ(twice.incomingToReuse(QString(), true, true), std::nullopt);
    // This question looks at every call of the session: OLD was answered, so the answer is yes
    // even though the session's current call is NEW.
    EXPECT_TRUE(twice.isAnsweredSession(u"s"_qs));
    EXPECT_FALSE(twice.isAnsweredSession(QString()));
}

TEST(CallKitLedger, AnsweringMakesTheAcceptedCallAndAddInheritsItsCaller)
{
    L ledger;
    ledger.add(shown("a", "r", "s", 0, false, u"u1"_qs, QStringLiteral("/uploads/a.jpg")));
    // An unknown identifier must not leave an accepted call behind.
    EXPECT_EQ(ledger.markAnswered(u"zz"_qs, at(1)), std::nullopt);
    EXPECT_EQ(ledger.acceptedCall, std::nullopt);
    const auto answered = ledger.markAnswered(u"a"_qs, at(2));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->answered);
    EXPECT_TRUE(ledger.calls[0].answered);
    ASSERT_TRUE(ledger.acceptedCall);
    // The accepted call carries the time of answering, 2, not the time the call was shown, 0.
    EXPECT_EQ(ledger.acceptedCall->acceptedAt, at(2));
    EXPECT_EQ(ledger.acceptedCall->callerId, u"u1"_qs);
    EXPECT_EQ(ledger.acceptedCall->callerAvatarUrl, upload("a.jpg"));

    // A re-added answered call without caller takes the accepted one's, when all three ids match.
    ledger.add(shown("a", "r", "s", 3, true));
    EXPECT_EQ(ledger.calls[0].callerId, u"u1"_qs);
    EXPECT_EQ(ledger.calls[0].callerAvatarUrl, upload("a.jpg"));
    // Identifier and room still match but the session differs, so the caller is not inherited. The
    // accepted call itself stays as it was.
    ledger.add(shown("a", "r", "other", 4, true));
    EXPECT_EQ(ledger.calls[0].callerId, std::nullopt);

    // Exactly 1800 s counts and survives a prune; a second later neither.
    EXPECT_TRUE(ledger.acceptedCallAt(at(1802)));
    // The call was accepted at 2, so 1802 is an age of 1800 s and 1803 one of 1801 s.
    EXPECT_FALSE(ledger.acceptedCallAt(at(1803)));
    // Pruning works on a copy, because the removal below still needs the accepted call.
    L kept = ledger;
    kept.prune(at(1802), std::nullopt);
    EXPECT_TRUE(kept.acceptedCall);
    kept.prune(at(1803), std::nullopt);
    EXPECT_FALSE(kept.acceptedCall);

    // Removing the call clears the accepted call too, although the listed call now has session
    // "other" and the accepted one has "s".
    EXPECT_EQ(ledger.remove(u"a"_qs)->callKitId, u"A"_qs);
    EXPECT_FALSE(ledger.acceptedCall);
    EXPECT_TRUE(ledger.calls.isEmpty());
    EXPECT_TRUE(ledger.isOurs(u"a"_qs)); // reported stays
    EXPECT_EQ(ledger.remove(u"a"_qs), std::nullopt);
}

TEST(CallKitLedger, CancelMarksAndRingingCalls)
{
    L ledger;
    ledger.markCancelled(QString(), t0);
    EXPECT_TRUE(ledger.cancelled.isEmpty());
    ledger.markCancelled(u"Sx"_qs, t0);
    // A mark counts for less than 30 s: at 29.9 it holds, at 30 it no longer does.
    EXPECT_TRUE(ledger.isCancelled(u"Sx"_qs, at(29.9)));
    EXPECT_FALSE(ledger.isCancelled(u"Sx"_qs, at(30)));
    EXPECT_FALSE(ledger.isCancelled(u"sx"_qs, at(1)));
    // The entry stays stored beyond its effect and is pruned only at an age of 60 s.
    ledger.prune(at(59.9), std::nullopt);
    EXPECT_TRUE(ledger.cancelled.contains(u"Sx"_qs));
    ledger.prune(at(60), std::nullopt);
    EXPECT_FALSE(ledger.cancelled.contains(u"Sx"_qs));

    // Three calls in one room: A and B are ringing in different sessions, while C is already
    // answered and so must never be listed for cancelling.
    ledger.add(shown("a", "r", "s1", 0));
    ledger.add(shown("b", "r", "s2", 0));
    ledger.add(shown("c", "r", "s1", 0, true));
    EXPECT_EQ(ids(ledger.ringingCallsToCancel(u"r"_qs, u"s1"_qs)), (QStringList{"A"}));
    // A session equal to the room, like an empty one, stands for the whole room, so ringing calls
    // of all its sessions are listed.
    EXPECT_EQ(ids(ledger.ringingCallsToCancel(u"r"_qs, u"r"_qs)), (QStringList{"A", "B"}));
    EXPECT_EQ(ids(ledger.ringingCallsToCancel(u"r"_qs, QString())), (QStringList{"A", "B"}));
    EXPECT_TRUE(ledger.ringingCallsToCancel(QString(), QString()).isEmpty());
}

TEST(CallKitLedger, CallerAvatarsOfLiveCalls)
{
    L ledger;
    ledger.add(shown("a", "r", "s", 0, false, u"u"_qs, QStringLiteral("/uploads/a.jpg")));
    // The last argument is an age limit in seconds that is itself excluded: 29 is inside a limit
    // of 30, 30 is not.
    EXPECT_EQ(ledger.callerAvatarURL(u"r"_qs, u"s"_qs, at(29), 30), upload("a.jpg"));
    EXPECT_EQ(ledger.callerAvatarURL(u"r"_qs, u"s"_qs, at(30), 30), std::nullopt);
    EXPECT_EQ(ledger.callerAvatarURL(u"other"_qs, u"s"_qs, at(1), 30), std::nullopt);
    EXPECT_EQ(ledger.callerAvatarURL(QString(), u"s"_qs, at(1), 30), std::nullopt);

    // A rejected reference changes nothing.
    EXPECT_FALSE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, u"u"_qs, u"https://evil.example.org/uploads/b.jpg"_qs, at(1)));
    EXPECT_EQ(ledger.calls[0].callerAvatarUrl, upload("a.jpg"));
    EXPECT_FALSE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, std::nullopt, u"/uploads/b.jpg"_qs, at(1))); // other caller
    // An unanswered call takes a new avatar only while it is younger than 45 s: 45 is refused,
    // 44.9 accepted.
    EXPECT_FALSE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, u"u"_qs, u"/uploads/b.jpg"_qs, at(45)));
    EXPECT_TRUE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, u"u"_qs, u"/uploads/b.jpg"_qs, at(44.9)));
    EXPECT_EQ(ledger.calls[0].callerAvatarUrl, upload("b.jpg"));

    // At 41 the call is still under the 45 s limit, so the refusals below come from the cancel
    // mark alone. The lookup's limit of 100 rules out age there as well.
    ledger.markCancelled(u"s"_qs, at(40));
    EXPECT_FALSE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, u"u"_qs, u"/uploads/c.jpg"_qs, at(41)));
    EXPECT_EQ(ledger.callerAvatarURL(u"r"_qs, u"s"_qs, at(41), 100), std::nullopt);

    // Answered: at any age, and the accepted call follows.
    ledger.markAnswered(u"a"_qs, at(42));
    EXPECT_TRUE(ledger.updateCallerAvatar(u"r"_qs, u"s"_qs, u"u"_qs, u"/uploads/d.jpg"_qs, at(5000)));
    EXPECT_EQ(ledger.acceptedCall->callerAvatarUrl, upload("d.jpg"));
    EXPECT_EQ(ledger.callerAvatarURL(u"r"_qs, u"s"_qs, at(5000), 30), upload("d.jpg"));
}

TEST(CallKitLedger, PhantomsAndResumes)
{
    const QList<L::SystemCall> none;
    L ledger;
    ledger.add(shown("a", "r", "s", 0));
    ledger.add(shown("b", "", "s2", 0, true));
    // Only the first entry goes through make and is upper-cased; the others keep their text as
    // written.
    const QList<L::SystemCall> system{L::SystemCall::make(u"a"_qs, false, false), {u"b"_qs, true, false},
                                      {u"x"_qs, false, false}, {u"A"_qs, false, true}};
    // At 59 a call shown at 0 still counts as fresh and holds back the whole answer; at 100 it no
    // longer does.
    EXPECT_EQ(ledger.phantomCalls(std::nullopt, at(59), system), std::nullopt); // a fresh call
    // An empty string still counts as an active room; only nullopt means that there is none.
    EXPECT_EQ(ledger.phantomCalls(QString(), at(100), system), std::nullopt);    // a room is active
    // X was never reported by this ledger and the second A has ended, so neither is listed. The
    // identifiers come back as the system gave them, hence the lower-case "b".
    EXPECT_EQ(ledger.phantomCalls(std::nullopt, at(100), system), (QStringList{"A", "b"}));
    // An empty list means that the check ran and found nothing, whereas nullopt means that no
    // check was made.
    EXPECT_EQ(ledger.phantomCalls(std::nullopt, at(100), none), QStringList());

    // An answered call with an empty room is skipped.
    EXPECT_EQ(ledger.resumeCandidate(system, at(100)), std::nullopt);
    // Until now A was unanswered and therefore no candidate; answering it makes it one.
    ledger.markAnswered(u"a"_qs, at(100));
    const L::Resume resume{u"r"_qs, u"Аня"_qs, false, u"A"_qs, u"s"_qs, std::nullopt, std::nullopt};
    EXPECT_EQ(ledger.resumeCandidate(system, at(101)), resume);
    EXPECT_EQ(ledger.resumeCandidate({{u"A"_qs, true, true}}, at(101)), std::nullopt); // only ended ones

    // From the accepted call alone, matched as the system carries the identifier.
    ledger.removeAllCalls();
    // Clearing the calls leaves acceptedCall in place, and that alone is enough to resume.
    EXPECT_EQ(ledger.resumeCandidate({{u"A"_qs, false, false}}, at(101)), resume);
    EXPECT_EQ(ledger.resumeCandidate({{u"a"_qs, false, false}}, at(101)), std::nullopt);
    // Accepted at 100, the call is 1801 s old here, one second over the limit.
    EXPECT_EQ(ledger.resumeCandidate({{u"A"_qs, false, false}}, at(1901)), std::nullopt);
}

TEST(CallKitLedger, PruneKeepsTheActiveRoomAndRecentEntries)
{
    L ledger;
    ledger.add(shown("a", "active", "s1", 0));
    ledger.add(shown("b", "other", "s2", 0));
    ledger.add(shown("c", "other", "s3", 0.1));
    L noRoom = ledger;
    // At 300, A is kept by the active room and C by its age of 299.9 s, while B has reached 300 s
    // and goes.
    ledger.prune(at(300), u"active"_qs);
    EXPECT_EQ(ids(ledger.calls), (QStringList{"A", "C"}));
    // With no active room, A loses its protection, and C is now exactly 300 s old.
    noRoom.prune(at(300.1), std::nullopt);
    EXPECT_TRUE(noRoom.calls.isEmpty());
    EXPECT_TRUE(noRoom.isOurs(u"b"_qs));
    // Reported entries last a day. At 86400, A and B have reached the limit, while C, added 0.1 s
    // later, has not.
    noRoom.prune(at(86399.9), std::nullopt);
    EXPECT_EQ(noRoom.reported.size(), 3);
    noRoom.prune(at(86400), std::nullopt);
    EXPECT_EQ(noRoom.reported.keys(), (QList<QString>{"C"}));
    EXPECT_FALSE(noRoom.isOurs(u"b"_qs));
}

class CallKitLedgerFileTest : public ::testing::Test {
protected:
    // Declared before the file, whose initialiser reads its path. Every test gets an empty
    // directory of its own.
    QTemporaryDir dir;
    CallKitLedgerFile file = CallKitLedgerFile::fromDirectory(dir.path());

    // A failed ASSERT here leaves only this helper, not the test that called it.
    void write(const QByteArray& bytes)
    {
        QFile out(file.url);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
};

TEST_F(CallKitLedgerFileTest, RoundTripsEveryFieldPrivately)
{
    EXPECT_EQ(file.url, dir.path() + QStringLiteral("/callkit_calls_v1.json"));
    // A file that does not exist yet loads as an empty ledger.
    EXPECT_EQ(file.load(), L());
    L ledger;
    ledger.add(shown("a", "r", "s", 0.0015, false, u"u"_qs, QStringLiteral("/uploads/a.jpg")));
    ledger.add(shown("b", "r2", "s2", 1.25));
    ledger.markAnswered(u"a"_qs, at(2.5));
    ledger.markCancelled(u"s9"_qs, at(3.125));
    file.save(ledger);
    EXPECT_EQ(file.load(), ledger);
    EXPECT_EQ(QFileInfo(file.url).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    QFile in(file.url);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_TRUE(bytes.startsWith("{\"acceptedCall\":{\"acceptedAt\":1700000002500,\"callId\":\"s\","
                                 "\"callKitId\":\"A\",\"callerAvatarUrl\":"))
        << bytes.toStdString();
    // Times are stored in milliseconds and keep their fraction: 0.0015 s after t0 becomes
    // 1700000000001.5.
    EXPECT_TRUE(bytes.contains("\"shownAt\":1700000000001.5,")) << bytes.toStdString();
    // Call B has no caller or avatar; such values are left out instead of being written as null.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains(' '));
}

TEST_F(CallKitLedgerFileTest, BadFilesLoadEmptyAndStay)
{
    // An unknown key and a null acceptedCall are tolerated; the one reported entry is still read.
    write(R"({"calls":[],"cancelled":{},"reported":{"A":1},"extra":[1],"acceptedCall":null})");
    EXPECT_EQ(file.load().reported.size(), 1);
    // Missing sections, incomplete calls, a time given as text or out of range, cut-off JSON and a
    // top-level array each discard the whole content, including the parts that could be read.
    for (const char* bad : {R"({"calls":[],"cancelled":{}})", R"({"calls":[],"cancelled":{},"reported":{"A":"1"}})",
                            R"({"calls":[{"callKitId":"A"}],"cancelled":{},"reported":{}})",
                            R"({"calls":[],"cancelled":{},"reported":{},"acceptedCall":{"callId":"s"}})",
                            R"({"calls":[],"cancelled":{},"reported":{"A":1e300}})", "{\"calls\":", "[]"}) {
        write(bad);
        EXPECT_EQ(file.load(), L()) << bad;
        EXPECT_TRUE(QFileInfo::exists(file.url));
    }
}

// Loading takes the stored texts as they are; only the initialisers upper-case an
// identifier, so a lower-case one in the file is not the upper-case one looked up.
TEST_F(CallKitLedgerFileTest, StoredIdentifiersAreLoadedAsTheyAre)
{
    write(R"({"calls":[{"answered":true,"callId":"s","callKitId":"ab-cd","callerName":"Аня","roomId":"r",)"
          R"("shownAt":1700000000000,"video":false}],"cancelled":{"s":1700000000000},)"
          R"("reported":{"ef-01":1700000000000},"acceptedCall":{"acceptedAt":1700000000000,"callId":"s",)"
          R"("callKitId":"ab-cd","callerName":"Аня","roomId":"r","video":true}})");
    const L ledger = file.load();
    ASSERT_EQ(ledger.calls.size(), 1);
    EXPECT_EQ(ledger.calls[0].callKitId, u"ab-cd"_qs);
    ASSERT_TRUE(ledger.acceptedCall);
    EXPECT_EQ(ledger.acceptedCall->callKitId, u"ab-cd"_qs);
    EXPECT_TRUE(ledger.reported.contains(u"ef-01"_qs));
    // The lookup turns its argument into "AB-CD" and compares that with the stored lower-case
    // text, so the loaded call is not found.
    EXPECT_FALSE(ledger.call(u"ab-cd"_qs));
    EXPECT_FALSE(ledger.isOurs(u"ef-01"_qs));
    // The accepted call is matched as the system call carries its identifier.
    const auto resume = ledger.resumeCandidate({L::SystemCall{u"ab-cd"_qs, true, false}}, t0);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->callKitId, u"ab-cd"_qs);
    // Saving does not change the case either, so the ledger survives another round trip.
    file.save(ledger);
    EXPECT_EQ(file.load(), ledger);
}

TEST(CallKitLedgerFile, DefaultDirectoryIsPrivateUnderTheStateFolder)
{
    const std::optional<QString> folder = CallKitLedgerFile::defaultDirectory();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->endsWith(u"/qelt/voip")) << folder->toStdString();
    EXPECT_EQ(QFileInfo(*folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(CallKitLedgerFile::defaultDirectory(), folder); // an existing folder is fine
}

TEST_F(CallKitLedgerFileTest, WorkerLoadsAndSaves)
{
    SerialQueue worker(QStringLiteral("ru.soluvan.qelt.test-ledger"));
    L ledger;
    ledger.add(shown("a", "r", "s", 0));
    // The save is finished before the load is queued, so the load reads the complete file.
    test::runTask(file.saveOn(worker, ledger));
    EXPECT_EQ(test::runTask(file.loadOn(worker)), ledger);
}

} // namespace

} // namespace qelt
