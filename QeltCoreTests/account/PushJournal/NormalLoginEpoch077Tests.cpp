/*
 * Checks how a successful login becomes a stored epoch and who may read or remove it later. The
 * authority follows the established session and hands out two kinds of token: a success for a
 * fresh login and a permit for a session with no login pending. The store takes a success to write
 * its single record, or a permit to restore it. A login stays pending from its success until the
 * store admits it, and no permit is given meanwhile, so the order of calls matters in these tests.
 * Failures are compared by the case of the thrown error.
 */
#include "PushJournal/NormalLoginEpoch077.h"

#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;

namespace {

using E = NormalLoginEpochError077;
using Kind = NormalLoginSuccessKind077;

// Lower case matters: the last test shows that the upper-case form is refused. It also serves as a
// well-formed epoch value that no login here produced.
const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

InstallationSession077 sessionOf(const QString& owner, const QString& sid)
{
    return InstallationSession077::sessionKey(owner, sid, 1, 1);
}

// Gives the case of the epoch error thrown by the work, or nothing when it returns normally. Other
// exception types pass through, so a test that expects one has to catch it itself.
std::optional<E::Case> failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const E& error) {
        return error.value();
    }
    return std::nullopt;
}

class NormalLoginEpochTest : public ::testing::Test {
protected:
    // Members are built in this order: the root needs the folder's path and the store needs the
    // root. The folder is destroyed last of these, after the store that works in it.
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/NormalLoginEpoch077");
    std::shared_ptr<NormalLoginEpochAuthority077> authority = NormalLoginEpochAuthority077::make();
    NormalLoginEpochStore077 store{root};
    InstallationSession077 alice = sessionOf(QStringLiteral("alice"), QStringLiteral("s1"));

    // Both steps are needed before a login can be admitted: a store whose readiness is absent
    // admits nothing, and the authority gives a success only for the established session.
    NormalLoginEpochTest()
    {
        store.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        authority->establishedSessionDidChange(alice);
    }

    std::optional<NormalLoginEpoch077> admit(const NormalLoginSuccess077& success)
    {
        return test::runTask(store.admitSuccessfulNormalLogin(success));
    }
    // Makes a fresh success and admits it at once, so it leaves nothing pending. Alice must be the
    // established session, since the success is dereferenced unchecked. On a failed admission the
    // error reaches the caller.
    NormalLoginEpoch077 login()
    {
        const std::optional<NormalLoginEpoch077> epoch = admit(*authority->normalLoginSucceeded(alice, Kind::login));
        EXPECT_TRUE(epoch);
        return epoch.value_or(NormalLoginEpoch077{});
    }
    // Establishes the session first, because a permit is given only for the current one. No login
    // may be pending for it, or there is no permit to dereference.
    std::optional<NormalLoginEpoch077> restore(const InstallationSession077& session)
    {
        authority->establishedSessionDidChange(session);
        return test::runTask(store.restore(*authority->currentPermit(session)));
    }
    QByteArray fileBytes() const
    {
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes past the store, replacing the whole content, so a test can plant bytes the store
    // would not produce itself.
    void putFile(const QByteArray& bytes) const
    {
        QDir().mkpath(root);
        QFile file(root + u'/' + NormalLoginEpochStore077::fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(NormalLoginEpochTest, AnAdmissionWritesOneCompactPrivateRecord)
{
    const NormalLoginEpoch077 epoch = login();
    EXPECT_EQ(epoch.bindingHash, alice.bindingKey);
    // The whole file is compared, which pins the key order and the absence of spaces or a final
    // newline, not just the values.
    EXPECT_EQ(fileBytes(), "{\"bindingHash\":\"" + alice.bindingKey.toLatin1() + "\",\"loginEpoch\":\""
                               + epoch.value.toLatin1() + "\",\"ownerHash\":\"" + epoch.ownerHash.toLatin1()
                               + "\",\"schemaVersion\":1}");
    // Starts zeroed, so if the first stat fails the mode reads as 0 and the check against 0700
    // fails.
    struct stat st {};
    ::stat(QFile::encodeName(root).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::stat(QFile::encodeName(store.filePath()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(authority->isPending());

    // A second login of the same session gets a new value and replaces the record, so the restore
    // finds the later one.
    const NormalLoginEpoch077 next = login();
    EXPECT_NE(next.value, epoch.value);
    EXPECT_EQ(restore(alice), next);
}

TEST_F(NormalLoginEpochTest, OnlyTheNewestTokenOfTheSessionIsGood)
{
    const NormalLoginSuccess077 first = *authority->normalLoginSucceeded(alice, Kind::login);
    const NormalLoginSuccess077 second = *authority->normalLoginSucceeded(alice, Kind::register_);
    EXPECT_EQ(authority->currentPermit(alice), std::nullopt) << "no permit while a login waits for its epoch";
    // Announcing the same session again does not drop the pending login: the older success is
    // refused because a newer one exists, and the newer one is still admitted.
    authority->establishedSessionDidChange(alice);
    EXPECT_EQ(failureOf([&] { admit(first); }), E::Case::notCurrent);
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_TRUE(admit(second));

    // The permit is valid when taken and goes stale once bob's session is established, so the
    // store has to check it again at the time of use.
    const NormalLoginCurrent077 permit = *authority->currentPermit(alice);
    authority->establishedSessionDidChange(sessionOf(QStringLiteral("bob"), QStringLiteral("s2")));
    EXPECT_EQ(failureOf([&] { test::runTask(store.restore(permit)); }), E::Case::notCurrent);
    EXPECT_EQ(authority->normalLoginSucceeded(alice, Kind::login), std::nullopt);
}

TEST_F(NormalLoginEpochTest, ARestoreFindsOnlyItsOwnOwnerAndBinding)
{
    const NormalLoginEpoch077 epoch = login();
    EXPECT_EQ(restore(alice), epoch);
    // Same owner with another session id, then another owner with the same id: either difference
    // means no match. That is an empty result and not an error, and the record stays for its own
    // session.
    EXPECT_EQ(restore(sessionOf(QStringLiteral("alice"), QStringLiteral("s2"))), std::nullopt);
    EXPECT_EQ(restore(sessionOf(QStringLiteral("bob"), QStringLiteral("s1"))), std::nullopt);
    EXPECT_TRUE(QFile::exists(store.filePath()));
}

TEST_F(NormalLoginEpochTest, AnythingButTheExactRecordIsCorruptAndStays)
{
    const NormalLoginEpoch077 epoch = login();
    const QByteArray good = fileBytes();
    const QByteArray tail = ",\"schemaVersion\":1}";
    // The record without its schema member and closing brace, so each case below can add its own
    // ending to otherwise valid content.
    const QByteArray body = good.left(good.size() - tail.size());
    const struct {
        const char* name;
        QByteArray bytes;
        bool corrupt;
    } cases[] = {
        {"schema as 1.0", body + ",\"schemaVersion\":1.0}", false},
        {"schema 2", body + ",\"schemaVersion\":2}", true},
        {"schema true", body + ",\"schemaVersion\":true}", true},
        {"extra key", body + ",\"schemaVersion\":1,\"x\":1}", true},
        {"upper-case hex", QByteArray(good).replace(alice.bindingKey.toLatin1(), alice.bindingKey.toUpper().toLatin1()), true},
        {"1025 bytes", body + ",\"schemaVersion\":1" + QByteArray(1025 - good.size(), ' ') + "}", true},
        {"not JSON", "{", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(c.bytes);
        const std::optional<E::Case> failure = failureOf([&] { restore(alice); });
        EXPECT_EQ(failure, c.corrupt ? std::optional(E::Case::corrupt) : std::nullopt);
        if (c.corrupt) {
            EXPECT_EQ(failureOf([&] { login(); }), E::Case::corrupt) << "an admission cannot replace it";
            // The refused login above is still pending and would deny the next case its permit.
            // Leaving the session and establishing it again clears that.
            authority->establishedSessionDidChange(std::nullopt);
            authority->establishedSessionDidChange(alice);
        }
        // Holds for accepted and corrupt content alike: neither the restore nor the refused
        // admission rewrites the file.
        EXPECT_EQ(fileBytes(), c.bytes);
    }
    (void)epoch;
}

TEST_F(NormalLoginEpochTest, ALinkInPlaceOfTheFileIsCorruptAndItsTargetUntouched)
{
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere.json");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("{}");
    target.close();
    ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
    // No login has run here, so the folder must be made before the link can be placed in it.
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::link(elsewhere, root + u'/' + NormalLoginEpochStore077::fileName));
    EXPECT_EQ(failureOf([&] { restore(alice); }), E::Case::corrupt);
    struct stat st {};
    ::stat(QFile::encodeName(elsewhere).constData(), &st);
    // The target began as 0644, so a mode still at 0644 shows that the store's 0600 was not
    // applied through the link.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(NormalLoginEpochTest, ClearingRemovesOnlyThatVeryEpoch)
{
    const NormalLoginEpoch077 epoch = login();
    NormalLoginEpoch077 other = epoch;
    // The owner and binding hashes still match; the value alone is enough to refuse the removal.
    other.value = installation;
    EXPECT_FALSE(test::runTask(store.clearCaptured(other)));
    EXPECT_TRUE(QFile::exists(store.filePath()));
    EXPECT_TRUE(test::runTask(store.clearCaptured(epoch)));
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_FALSE(test::runTask(store.clearCaptured(epoch)));
}

TEST_F(NormalLoginEpochTest, FailedWritesLeaveNoRecord)
{
    login();
    // The second hook runs once the new record is in place, so failing there exercises the
    // rollback. The previous login's record is not brought back either.
    store.setHooks([] {}, [] { throw std::runtime_error("disk"); }, [] {});
    EXPECT_EQ(failureOf([&] { login(); }), E::Case::storageFailure);
    EXPECT_FALSE(QFile::exists(store.filePath())) << "the new record is rolled back";
    EXPECT_TRUE(authority->isPending());

    store.setHooks([] {}, [] {}, [] {});
    authority->establishedSessionDidChange(std::nullopt);
    authority->establishedSessionDidChange(alice);
    login();
    // The first hook runs after the old record is removed and before a new one stands, so a
    // failure here also ends with no file.
    store.setHooks([] { throw std::runtime_error("disk"); }, [] {}, [] {});
    EXPECT_EQ(failureOf([&] { login(); }), E::Case::storageFailure);
    EXPECT_FALSE(QFile::exists(store.filePath())) << "the old record was already gone";
}

TEST_F(NormalLoginEpochTest, ADisabledStoreAdmitsNothingAndStaysPending)
{
    store.setReadiness(std::nullopt);
    EXPECT_FALSE(store.isEnabled());
    // Being disabled gives an empty result and not an error, and the login keeps waiting for its
    // epoch.
    EXPECT_EQ(admit(*authority->normalLoginSucceeded(alice, Kind::login)), std::nullopt);
    EXPECT_TRUE(authority->isPending());
    EXPECT_FALSE(QFile::exists(store.filePath()));
    NormalLoginEpoch077 any{QString(64, u'a'), QString(64, u'b'), installation};
    EXPECT_FALSE(test::runTask(store.clearCaptured(any)));
}

TEST_F(NormalLoginEpochTest, ACancelledTaskTouchesNothing)
{
    const NormalLoginSuccess077 success = *authority->normalLoginSucceeded(alice, Kind::login);
    CancelToken cancel;
    cancel.cancel();
    // The token is cancelled before the work starts. The store reports this as an error, while the
    // authority below simply gives no success.
    EXPECT_EQ(failureOf([&] { test::runTask(store.admitSuccessfulNormalLogin(success, cancel)); }), E::Case::cancelled);
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_EQ(authority->normalLoginSucceeded(alice, Kind::login, cancel), std::nullopt);
}

// Without a root the record lies in the support folder; when there is none to be found,
// every operation fails with a storage failure and nothing is written anywhere else.
TEST_F(NormalLoginEpochTest, WithoutASupportFolderEveryOperationIsAStorageFailure)
{
    NormalLoginEpochStore077 homeless(std::nullopt, [] { return QString(); });
    homeless.setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
    // Taken before the login further down, because a pending login would leave no permit to try
    // the restore with.
    const std::optional<NormalLoginCurrent077> permit = authority->currentPermit(alice);
    ASSERT_TRUE(permit);
    EXPECT_EQ(failureOf([&] { test::runTask(homeless.restore(*permit)); }), E::Case::storageFailure);
    const NormalLoginEpoch077 any{QString(64, u'a'), QString(64, u'b'), installation};
    EXPECT_EQ(failureOf([&] { test::runTask(homeless.clearCaptured(any)); }), E::Case::storageFailure);
    const NormalLoginSuccess077 success = *authority->normalLoginSucceeded(alice, Kind::login);
    EXPECT_EQ(failureOf([&] { test::runTask(homeless.admitSuccessfulNormalLogin(success)); }), E::Case::storageFailure);
    EXPECT_TRUE(authority->isPending());
    // Looks in the filesystem root, where a path joined onto a missing folder would end up.
    EXPECT_FALSE(QFile::exists(u'/' + NormalLoginEpochStore077::fileName));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/NormalLoginEpoch077")));

    NormalLoginEpochStore077 housed(std::nullopt, [&] { return dir.path(); });
    EXPECT_EQ(housed.filePath(), dir.path() + QStringLiteral("/NormalLoginEpoch077/") + NormalLoginEpochStore077::fileName);
}

TEST_F(NormalLoginEpochTest, TheDomainBelongsToTheEpochsOwnerAndBinding)
{
    const NormalLoginEpoch077 epoch = login();
    const PushJournalDomain077 domain = epoch.domain(PushAcknowledgedBinding077{alice, installation});
    EXPECT_EQ(domain.loginEpoch, epoch.value);
    EXPECT_EQ(domain.installationID, installation);
    // Bob shares the session id s1 with alice, but the epoch's hashes are hers, so it gives him no
    // domain.
    EXPECT_EQ(failureOf([&] { epoch.domain({sessionOf(QStringLiteral("bob"), QStringLiteral("s1")), installation}); }),
              E::Case::notCurrent);
    // The session is right this time and the installation id is malformed, which is reported with
    // the journal's error type; failureOf would let that one through.
    const std::optional<PushJournalError077> upper = test::thrownBy<PushJournalError077>(
        [&] { epoch.domain({alice, installation.toUpper()}); });
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->value(), PushJournalError077::Case::invalid);
}

} // namespace
