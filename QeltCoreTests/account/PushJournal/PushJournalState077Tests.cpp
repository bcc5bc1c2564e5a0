/*
 * Checks the stored state of the push journal in two layers: first the state value with its
 * invariants and stored form, then the disk object that reads and writes it as a file. Most tests
 * start from accepted(), a state that validates, and change it in one respect, so that a failure
 * points to one rule. The disk tests put raw bytes or a folder or link at the path and expect
 * anything but a valid state in a regular file to be reported as corrupt. Writes are checked for
 * what they leave behind when they fail. The last test covers the raw values of the journal's
 * statuses.
 */
#include "PushJournal/PushJournalState077.h"

#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace qelt;

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Platform = InstallationSnapshot077::Platform;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString registration = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString epoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
const QString attempt = QStringLiteral("886313e1-3b8a-4372-9b90-0c9aee199e5d");

// The token holds a slash and a space on purpose: the stored body is compared with a fresh
// encoding of the request, so such characters have to come out the same each time.
PushGenerationRequest077 requestOf(qint64 sequence, quint64 revision = 3)
{
    return PushGenerationRequest077::make(
        installation, registration, sequence,
        PushGenerationProvider077::make(revision, Platform::ios, QStringLiteral("fcm:a/b c"), QStringLiteral("apns"),
                                        std::nullopt, std::nullopt));
}

PushGenerationACK077 ackOf(const PushGenerationRequest077& request)
{
    // The reply is decoded against the request it answers, so it repeats that request's sequence,
    // and its registration id is the one requestOf uses.
    const QByteArray reply = R"({"ok":true,"schemaVersion":1,"registrationId":")" + registration.toLatin1()
                             + R"(","acceptedSequence":)" + QByteArray::number(request.sequence)
                             + R"(,"messageSound":"silent"})";
    return PushGenerationACK077::decode(reply, request);
}

// A journal whose second request was accepted and is tried again after a change.
State accepted()
{
    State state;
    state.domain = PushJournalDomain077::make(QStringLiteral("alice"), QString(64, u'b'), epoch, installation);
    // The next sequence is one above the request in the entry: request 2 goes with 3. The entry,
    // the proof and the request also share revision 3.
    state.nextSequence = 3;
    const PushGenerationRequest077 request = requestOf(2);
    // The fractions .5 and .25 are exact in binary, so the state can be compared for equality
    // after a trip through the stored text.
    state.entry = State::Entry{3, request.encoded(), State::Phase::accepted, 1, 1767323000.5, 1767323900.25, attempt,
                               945.5};
    state.proof = PushGenerationProof077{state.domain, 3, ackOf(request)};
    state.rateNotBefore = 1767320000;
    state.configurationKey = QStringLiteral("cfg");
    return state;
}

std::optional<J::Case> journalFailure(const std::function<void()>& work)
{
    // Gives the case of the thrown journal error, or nothing if none was thrown, so a test can
    // compare the exact reason and not just the type.
    const std::optional<J> thrown = test::thrownBy<J>(work);
    return thrown ? std::optional(thrown->value()) : std::nullopt;
}

TEST(PushJournalState, StoredFormReadsBackExactly)
{
    const State state = accepted();
    EXPECT_NO_THROW(state.validate());
    EXPECT_EQ(State::fromStored(state.stored()), state);
    // A state with only a domain is valid too: it has neither entry nor proof, and its sequence is
    // still at the start.
    State bare;
    bare.domain = state.domain;
    EXPECT_NO_THROW(bare.validate());
    EXPECT_EQ(State::fromStored(bare.stored()), bare);
}

TEST(PushJournalState, EveryInvariantIsChecked)
{
    // Sequence 1 under revision 2, one behind accepted() in both. Only the last valid case uses
    // it.
    const PushGenerationRequest077 older = requestOf(1, 2);
    // Some rows change more than one member, to keep other rules from failing first. "Body of
    // another sequence" drops the proof and goes back to pending, so only the mismatch between
    // body and next sequence is left. "No entry, with proof" sets the sequence to 1, since any
    // other would be wrong without an entry.
    const struct {
        const char* name;
        std::function<void(State&)> change;
    } cases[] = {
        {"schema 2", [](State& s) { s.schemaVersion = 2; }},
        {"upper-case owner hash", [](State& s) { s.domain.ownerHash = s.domain.ownerHash.toUpper(); }},
        {"sequence 0", [](State& s) { s.nextSequence = 0; }},
        {"sequence beyond 2^53", [](State& s) { s.nextSequence = State::maxNextSequence + 1; }},
        {"negative suspension", [](State& s) { s.suspendedUntil = -1; }},
        {"infinite suspension", [](State& s) { s.suspendedUntil = INFINITY; }},
        {"suspension beyond the far future", [](State& s) { s.suspendedUntil = distantFutureSeconds077 + 1; }},
        {"no entry, sequence 2", [](State& s) { s.entry.reset(); s.proof.reset(); s.nextSequence = 2; }},
        {"no entry, with proof", [](State& s) { s.entry.reset(); s.nextSequence = 1; }},
        {"body of another sequence", [](State& s) { s.nextSequence = 4; s.proof.reset(); s.entry->phase = State::Phase::pending; }},
        {"body re-encodes otherwise", [](State& s) { s.entry->body.replace("{", "{ "); }},
        {"attempts 5", [](State& s) { s.entry->attempts = 5; }},
        {"retry delay 899.5", [](State& s) { s.entry->retryDelay = 899.5; }},
        {"retry delay 3960.5", [](State& s) { s.entry->retryDelay = 3960.5; }},
        {"attempt id without attempts", [](State& s) { s.entry->attempts = 0; s.entry->windowStart.reset(); }},
        {"window without attempts", [](State& s) { s.entry->attempts = 0; s.entry->attemptID.reset(); }},
        {"accepted without proof", [](State& s) { s.proof.reset(); }},
        {"proof of another domain", [](State& s) { s.proof->domain.loginEpoch = attempt; }},
        {"proof sequence equals next", [](State& s) { s.proof->ack.acceptedSequence = 3; }},
        {"proof of a newer revision", [](State& s) { s.proof->providerRevision = 4; }},
        {"older proof of the previous sequence",
         [&](State& s) {
             // The proof still acknowledges sequence 2, the request in the entry, but now names
             // revision 2 while the entry has 3. One request cannot belong to two revisions. The
             // last valid case has the same older revision with sequence 1, which is fine.
             s.entry->phase = State::Phase::pending;
             s.proof->providerRevision = 2;
         }},
    };
    for (const auto& c : cases) {
        State state = accepted();
        c.change(state);
        EXPECT_THROW(state.validate(), Error) << c.name;
    }
    const struct {
        const char* name;
        // The counterparts of the rows above. Both ends of the retry delay belong to the range:
        // 900 and 3960 pass, 899.5 and 3960.5 do not.
        std::function<void(State&)> change;
    } valid[] = {
        {"retry delay 900", [](State& s) { s.entry->retryDelay = 900; }},
        {"retry delay 3960", [](State& s) { s.entry->retryDelay = 3960; }},
        {"untried pending entry",
         [](State& s) {
             // The new entry is built in full, including the copy of the old body, before it
             // replaces the old one.
             s.entry = State::Entry{3, s.entry->body, State::Phase::pending, 0, std::nullopt, 0, std::nullopt, 900};
             s.proof.reset();
         }},
        {"older proof of an earlier sequence",
         [&](State& s) {
             s.entry->phase = State::Phase::pending;
             s.proof->providerRevision = 2;
             s.proof->ack = ackOf(older);
         }},
    };
    for (const auto& c : valid) {
        State state = accepted();
        c.change(state);
        EXPECT_NO_THROW(state.validate()) << c.name;
    }
}

class PushJournalDiskTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The journal folder does not exist yet; a write through disk has to create it, while put
    // makes it itself.
    PushJournalDisk077 disk{dir.path() + QStringLiteral("/journal")};
    QString path = disk.fileURL();

    void put(const QByteArray& bytes)
    {
        // Writes past the disk object and its checks, so that a test can place content which
        // disk.write would refuse.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PushJournalDiskTest, WritesPrivatelyAndReadsBack)
{
    EXPECT_EQ(path, dir.path() + QStringLiteral("/journal/provider-reservation.json"));
    // A missing file is no error: it reads as no state, unlike a damaged one.
    EXPECT_EQ(disk.read(path), std::nullopt);
    disk.write(accepted(), path);
    EXPECT_EQ(disk.read(path), accepted());
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask removes the file type bits and leaves the permissions: the owner alone may read the
    // file or enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PushJournalDiskTest, TheDefaultFileLiesInItsOwnSupportFolder)
{
    PushJournalDisk077 fallback;
    EXPECT_TRUE(fallback.fileURL().endsWith(QStringLiteral("/PushRegistration077/provider-reservation.json")));
}

TEST_F(PushJournalDiskTest, AnythingButAValidStateInARegularFileIsCorrupt)
{
    const QByteArray good = accepted().stored();
    // Makes a readable state of an exact size by replacing the closing brace with an extra member.
    // The opening part, the filler and the final 2 bytes add up to the size asked for.
    auto padded = [&](qsizetype size) {
        QByteArray b = good;
        b.chop(1);
        const QByteArray head = ",\"pad\":\"";
        return b + head + QByteArray(size - b.size() - head.size() - 2, 'x') + "\"}";
    };
    put(padded(65536));
    // The limit is inclusive: 65536 bytes are read, with the unknown member ignored, and 65537 are
    // refused.
    EXPECT_EQ(disk.read(path), accepted());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"65537 bytes", padded(65537)},
        {"not JSON", "{"},
        {"mistyped member", QByteArray(good).replace("\"nextSequence\":3", "\"nextSequence\":\"3\"")},
        {"broken invariant", QByteArray(good).replace("\"nextSequence\":3", "\"nextSequence\":4")},
    };
    for (const auto& c : cases) {
        put(c.bytes);
        EXPECT_EQ(journalFailure([&] { disk.read(path); }), J::Case::corrupt) << c.name;
        EXPECT_EQ(bytes(), c.bytes) << "a bad file is left as it is";
    }
    QFile::remove(path);
    QDir().mkdir(path);
    EXPECT_EQ(journalFailure([&] { disk.read(path); }), J::Case::corrupt) << "a folder";
    QDir().rmdir(path);
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere.json");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(good);
    target.close();
    ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
    // The target holds a valid state, so the refusal can only come from the link. The unchanged
    // mode 0644 afterwards shows that reading did not tighten the permissions of the file behind
    // it.
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_EQ(journalFailure([&] { disk.read(path); }), J::Case::corrupt) << "a link";
    struct stat st {};
    ::stat(QFile::encodeName(elsewhere).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PushJournalDiskTest, FailedWritesLeaveTheOldFile)
{
    disk.write(accepted(), path);
    const QByteArray old = bytes();

    State invalid = accepted();
    invalid.nextSequence = 0;
    EXPECT_EQ(journalFailure([&] { disk.write(invalid, path); }), J::Case::corrupt);
    State huge = accepted();
    // Too large to be stored, which is a storage failure; the state with sequence 0 before it is
    // reported as corrupt. Neither touches the file.
    huge.configurationKey = QString(70000, u'k');
    EXPECT_EQ(journalFailure([&] { disk.write(huge, path); }), J::Case::storageFailure);
    EXPECT_EQ(bytes(), old);

    State next = accepted();
    next.rateNotBefore = 1767330000;
    EXPECT_THROW(disk.write(next, path, [] { throw J(J::Case::revisionConflict); }), J);
    EXPECT_EQ(bytes(), old);

    int checks = 0;
    // The check runs twice in a write, before the file is replaced and again after it. An error
    // from the second run reaches the caller although the new state is already on disk, so a
    // thrown error does not prove that nothing was written.
    auto lateFailure = [&] {
        if (++checks == 2)
            throw J(J::Case::revisionConflict);
    };
    EXPECT_EQ(journalFailure([&] { disk.write(next, path, lateFailure); }), J::Case::revisionConflict);
    EXPECT_EQ(disk.read(path), next) << "a check failing after the write leaves the new file";
}

TEST(PushJournalStatus, RawValuesReadBack)
{
    for (PushJournalStatus077 status : allCases<PushJournalStatus077>)
        EXPECT_EQ(fromRawValue<PushJournalStatus077>(rawValue(status)), status);
    // Makes a change in the number of statuses show up here. The raw values are case-sensitive, so
    // "Accepted" matches none.
    EXPECT_EQ(allCases<PushJournalStatus077>.size(), 14u);
    EXPECT_EQ(fromRawValue<PushJournalStatus077>(u"Accepted"), std::nullopt);
}

} // namespace
