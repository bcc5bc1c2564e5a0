/*
 * Checks how the container keeps the installation identifier and the report state as private files
 * in one folder. Tests act through the container, then look at the folder directly, or plant bytes
 * and links there and see what the container makes of them. The installation lock is held around
 * the calls that load or save the report state and around storedInstallationID and
 * loadOrCreateInstallationID; installationID and clearAccountState are called without it. Refusals
 * are compared by their validation case, and most tests also check what was left on disk.
 */
#include "PushJournal/InstallationContainer077.h"

#include "Harness/TestTask.h"
#include "Support/PrivateFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;

namespace {

using V = InstallationValidation077;
using State = InstallationReportState077;

// A well-formed version 4 UUID: the third group starts with 4 and the fourth with a. The bad
// identifier files below are made by breaking it.
const QString validID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString binding = QString(64, u'b');

// Members initialise in order, so dir must come before root and root before container. The folder
// does not exist at first, nor does its parent, and some tests depend on that.
class InstallationContainerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/support/Installation077");
    InstallationContainer077 container{root};

    QString file(const QString& name) const { return root + u'/' + name; }
    // Writes past the container, so no validation or protection takes place. The file is closed
    // when this returns, which puts the bytes in place before the next read. A failed assertion
    // leaves only this helper, not the test.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(root);
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static mode_t modeOf(const QString& path)
    {
        // Zeroed first, so a failed lstat reads as mode 0 and matches no expected mode.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
};

// Gives no value when the work raised no validation error, so comparing the result with a case
// then fails.
std::optional<V::Case> refusal(const std::function<void()>& work)
{
    const std::optional<V> refused = test::thrownBy<V>(work);
    return refused ? std::optional(refused->value()) : std::nullopt;
}

TEST_F(InstallationContainerTest, MakesOnePrivateIdentifierAndKeepsIt)
{
    const QString first = container.installationID();
    EXPECT_TRUE(InstallationPayload077::validID(first)) << first.toStdString();
    EXPECT_EQ(container.installationID(), first);
    // A new container over the same folder has nothing in memory, so an equal answer must come
    // from the file.
    EXPECT_EQ(InstallationContainer077(root).installationID(), first);
    // 32 hex digits and 4 hyphens, with no line end after them.
    EXPECT_EQ(QFile(file(InstallationContainer077::identifierName)).size(), 36);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(file(InstallationContainer077::identifierName)), 0600u);
    // Signing out keeps the identifier.
    container.clearAccountState();
    EXPECT_EQ(container.installationID(), first);
}

TEST_F(InstallationContainerTest, IdentifierBitsFollowVersionFourWhateverTheRandomBytes)
{
    // All bits clear and all bits set are the extremes: the version and variant bits have to be
    // forced. The byte holding the version must become 0x40 from 0x00 and 0x4F from 0xFF, and the
    // variant byte 0x80 and 0xBF.
    for (unsigned char fill : {0x00, 0xFF, 0x5A}) {
        auto random = [fill](unsigned char* buffer, size_t size) {
            std::fill(buffer, buffer + size, fill);
            return true;
        };
        const QString id = InstallationContainer077::newIdentifier(random);
        EXPECT_TRUE(InstallationPayload077::validID(id)) << id.toStdString();
    }
}

TEST_F(InstallationContainerTest, AFailingRandomSourceWritesNothing)
{
    // The source reports failure through its return value; the buffer must not be used then, or an
    // identifier would be made from bytes nobody filled.
    InstallationContainer077 failing(root, [](unsigned char*, size_t) { return false; });
    EXPECT_EQ(refusal([&] { failing.installationID(); }), V::Case::value);
    EXPECT_FALSE(QFile::exists(file(InstallationContainer077::identifierName)));
}

TEST_F(InstallationContainerTest, BadIdentifierFilesAreRefusedAndLeftAlone)
{
    // The lengths matter: the line end makes 37 bytes and "short" has 35, while the others have
    // the right 36 and fail on content. In the last one the third group starts with 1 instead of
    // 4.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"line end", validID.toUtf8() + '\n'},
        {"upper case", validID.toUpper().toUtf8()},
        {"short", validID.left(35).toUtf8()},
        {"not UTF-8", QByteArray(36, '\xff')},
        {"version 1", QByteArray("0f8fad5b-d9cb-169f-a165-70867728950e")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(InstallationContainer077::identifierName, c.bytes);
        std::lock_guard guard(InstallationContainer077::installationLock());
        EXPECT_EQ(refusal([&] { container.loadOrCreateInstallationID(); }), V::Case::value);
        EXPECT_EQ(refusal([&] { container.storedInstallationID(); }), V::Case::value);
        // Reads the file back because creating a fresh identifier over a bad one would quietly
        // give the installation a new identity.
        QFile kept(file(InstallationContainer077::identifierName));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
    }
}

TEST_F(InstallationContainerTest, AnIdentifierReachedThroughALinkIsRefusedByEveryRead)
{
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(validID.toUtf8());
    target.close();
    ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
    // The target holds a valid identifier, so its content gives no ground for refusal; the link
    // does.
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::link(elsewhere, file(InstallationContainer077::identifierName)));

    std::lock_guard guard(InstallationContainer077::installationLock());
    EXPECT_EQ(refusal([&] { container.storedInstallationID(); }), V::Case::value);
    EXPECT_EQ(refusal([&] { container.loadOrCreateInstallationID(); }), V::Case::value);
    EXPECT_EQ(modeOf(elsewhere), 0644u) << "the link's target was changed";
}

TEST_F(InstallationContainerTest, StoredIdentifierNeverCreatesTheFolder)
{
    std::lock_guard guard(InstallationContainer077::installationLock());
    // A missing file is an ordinary answer here, unlike a bad one, which is refused.
    EXPECT_EQ(container.storedInstallationID(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(InstallationContainerTest, ReportStateRoundTripsPrivatelyAndANewIdentifierDropsIt)
{
    const QString id = container.installationID();
    State state = State::fresh(id, binding);
    // Values other than the fresh ones, including a half second, so that a field lost or rounded
    // on the way to disk breaks the comparison.
    state.nextSequence = 7;
    state.dueAt = 1767323105.5;
    {
        // The guard ends with this block, before installationID is called again below.
        std::lock_guard guard(InstallationContainer077::installationLock());
        container.saveReportState(state);
        EXPECT_EQ(container.loadReportState(id, binding), state);
        EXPECT_EQ(container.loadReportState(std::nullopt, std::nullopt), state);
    }
    EXPECT_EQ(modeOf(file(InstallationContainer077::reportStateName)), 0600u);

    // No identifier but an old state: the state goes before the new identifier is written.
    ASSERT_TRUE(QFile::remove(file(InstallationContainer077::identifierName)));
    const QString fresh = container.installationID();
    EXPECT_NE(fresh, id);
    EXPECT_FALSE(QFile::exists(file(InstallationContainer077::reportStateName)));
}

TEST_F(InstallationContainerTest, AnotherIdentityIsDeletedWithoutError)
{
    const QString id = container.installationID();
    std::lock_guard guard(InstallationContainer077::installationLock());
    container.saveReportState(State::fresh(id, binding));
    // Without both expected texts no comparison takes place.
    EXPECT_TRUE(container.loadReportState(id, std::nullopt));
    // Only the binding differs here. The mismatch deletes the file, so the state is saved again
    // below before the identifier is tried on its own.
    EXPECT_EQ(container.loadReportState(id, QString(64, u'c')), std::nullopt);
    EXPECT_FALSE(QFile::exists(file(InstallationContainer077::reportStateName)));

    container.saveReportState(State::fresh(id, binding));
    EXPECT_EQ(container.loadReportState(validID, binding), std::nullopt);
    EXPECT_FALSE(QFile::exists(file(InstallationContainer077::reportStateName)));
}

TEST_F(InstallationContainerTest, ReportStateSizeLimitIsExact)
{
    const QString id = container.installationID();
    const QByteArray base = State::fresh(id, binding).stored();
    // Pad with a key readers ignore, up to the exact size.
    auto padded = [&](qsizetype size) {
        // The closing brace is cut off, the pad key appended and the object closed again. With a
        // 300-byte base and size 65536, 299 bytes remain, the head adds 8 and the ending 2, so
        // 65227 fill bytes are needed.
        QByteArray bytes = base;
        bytes.chop(1);
        const QByteArray head = ",\"pad\":\"";
        bytes += head + QByteArray(size - bytes.size() - head.size() - 2, 'x') + "\"}";
        return bytes;
    };
    std::lock_guard guard(InstallationContainer077::installationLock());
    // 65536 bytes are still accepted and one more is refused. Unlike a state of another identity,
    // the oversized file stays in place.
    put(InstallationContainer077::reportStateName, padded(65536));
    EXPECT_TRUE(container.loadReportState(id, binding));
    put(InstallationContainer077::reportStateName, padded(65537));
    ::chmod(QFile::encodeName(file(InstallationContainer077::reportStateName)).constData(), 0644);
    EXPECT_EQ(refusal([&] { container.loadReportState(id, binding); }), V::Case::bodySize);
    EXPECT_TRUE(QFile::exists(file(InstallationContainer077::reportStateName)));
    // Protected before its size is judged, so even a refused file is private again.
    EXPECT_EQ(modeOf(file(InstallationContainer077::reportStateName)), 0600u);
}

TEST_F(InstallationContainerTest, InvalidStatesAreNeitherWrittenNorReturned)
{
    const QString id = container.installationID();
    std::lock_guard guard(InstallationContainer077::installationLock());
    container.saveReportState(State::fresh(id, binding));
    State bad = State::fresh(id, binding);
    // Sequences start at 1, so 0 is out of range. The save must refuse before it touches the file,
    // which the load below shows by returning the earlier state.
    bad.nextSequence = 0;
    EXPECT_EQ(refusal([&] { container.saveReportState(bad); }), V::Case::value);
    EXPECT_EQ(container.loadReportState(id, binding), State::fresh(id, binding));

    // stored() serialises without the check that saving makes, which lets the invalid state reach
    // the disk. Loading then refuses it but does not delete it.
    put(InstallationContainer077::reportStateName, bad.stored());
    EXPECT_EQ(refusal([&] { container.loadReportState(id, binding); }), V::Case::value);
    EXPECT_TRUE(QFile::exists(file(InstallationContainer077::reportStateName)));
}

TEST_F(InstallationContainerTest, AReportStateLinkIsNeitherFollowedNorProtected)
{
    const QString id = container.installationID();
    const QString elsewhere = dir.path() + QStringLiteral("/other-file");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // A valid state for this very identity: were the link followed, the load would succeed and the
    // test would notice.
    target.write(State::fresh(id, binding).stored());
    target.close();
    ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
    ASSERT_TRUE(QFile::link(elsewhere, file(InstallationContainer077::reportStateName)));

    std::lock_guard guard(InstallationContainer077::installationLock());
    // A linked report state surfaces as a file error, whereas a linked identifier is refused with
    // a validation case.
    EXPECT_THROW(container.loadReportState(id, binding), PrivateFileError);
    EXPECT_EQ(modeOf(elsewhere), 0644u);
    // A save replaces the link itself, never the file it points at.
    container.saveReportState(State::fresh(id, binding));
    EXPECT_FALSE(QFileInfo(file(InstallationContainer077::reportStateName)).isSymLink());
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), State::fresh(id, binding).stored());
}

TEST_F(InstallationContainerTest, RemovingAMissingStateSucceedsAndCreatesNothing)
{
    // Neither file nor folder exists yet, so clearing has to treat absence as done and must not
    // create the folder on the way.
    EXPECT_NO_THROW(container.clearAccountState());
    EXPECT_FALSE(QFileInfo::exists(root));
}

} // namespace
