/*
 * Exercises the strict JSON readers and the owner-only protection of files and folders, the latter
 * against a real temporary directory. The JSON tests pass a failing call to caseOf and compare the
 * case of the validation error it threw; text that is no JSON container shows up as a
 * JSONParseError instead. The protection tests share a fixture whose file and folder start with
 * wider modes than wanted, so both a tightened mode and an untouched one can be told from the
 * start.
 */
#include "Push/ProtectItem.h"
#include "Push/StrictJSON077.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qelt;

namespace {

using V = InstallationValidation077;

// Catches the validation error alone; another exception type passes through and fails the test. If
// nothing is thrown, the failure is recorded first, and the returned case merely satisfies the
// signature.
V::Case caseOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const V& error) {
        return error.value();
    }
    ADD_FAILURE() << "no validation error";
    return V::Case::schema;
}

TEST(StrictJSON, DocumentsAreObjectsWithinTheLimit)
{
    // The text is seven bytes long, so a limit of 7 admits it and 6 refuses it: the limit is
    // inclusive.
    EXPECT_EQ(decodeJSONObject077(R"({"a":1})", 7).size(), 1u);
    EXPECT_EQ(caseOf([] { decodeJSONObject077(R"({"a":1})", 6); }), V::Case::bodySize);
    EXPECT_EQ(caseOf([] { decodeJSONObject077("[1]", 100); }), V::Case::fields);
    // An array parses and is then refused for its shape, whereas a bare number or string already
    // fails as a parse error.
    EXPECT_THROW(decodeJSONObject077("5", 100), JSONParseError);
    EXPECT_THROW(decodeJSONObject077(R"("text")", 100), JSONParseError);
}

TEST(StrictJSON, KeysAreExactlyTheAllowedOnes)
{
    const JSONObject object = decodeJSONObject077(R"({"a":1,"b":2})", 100);
    // An optional key may be absent, as "c" is here. The next call requires "c" and fails; the
    // last allows only "a", so "b" is one too many.
    EXPECT_NO_THROW(requireExactKeys077(object, {"a"}, {"b", "c"}));
    EXPECT_EQ(caseOf([&] { requireExactKeys077(object, {"a", "c"}, {"b"}); }), V::Case::fields);
    EXPECT_EQ(caseOf([&] { requireExactKeys077(object, {"a"}); }), V::Case::fields);
}

TEST(StrictJSON, SafeIntegersAndNullableStrings)
{
    const JSONObject object = decodeJSONObject077(
        R"({"one":1.0,"max":9007199254740991,"over":9007199254740992,"half":1.5,"yes":true,"text":"1","none":null})", 200);
    // 1.0 counts as an integer because its value is whole. The upper bound is 2^53 - 1, so "max"
    // passes and the next integer, "over", is refused.
    EXPECT_EQ(jsonSafeInteger077(object.find(u"one")), 1);
    EXPECT_EQ(jsonSafeInteger077(object.find(u"max")), 9007199254740991);
    for (const char* key : {"over", "half", "yes", "text", "none", "missing"})
        EXPECT_EQ(caseOf([&] { jsonSafeInteger077(object.find(QString::fromUtf8(key))); }), V::Case::value) << key;
    EXPECT_EQ(jsonNullableString077(object.find(u"text")), QStringLiteral("1"));
    // An explicit null reads as no value, while an absent key is an error, so the two stay
    // distinguishable.
    EXPECT_EQ(jsonNullableString077(object.find(u"none")), std::nullopt);
    for (const char* key : {"one", "yes", "missing"})
        EXPECT_EQ(caseOf([&] { jsonNullableString077(object.find(QString::fromUtf8(key))); }), V::Case::value) << key;
}

TEST(StrictJSON, WholePatternMatchesUseTheFirstMatch)
{
    const QRegularExpression version(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){1,3}$"));
    EXPECT_TRUE(matchesWholePattern077(QStringLiteral("1.2.3"), version));
    // In this regex dialect $ also matches just before a final line end, so the pattern alone
    // would accept this text. The match covers five of six characters, which is why its length has
    // to count too.
    EXPECT_FALSE(matchesWholePattern077(QStringLiteral("1.2.3\n"), version));
    EXPECT_FALSE(matchesWholePattern077(QStringLiteral(" 1.2"), version));
    // The first match of "a|ab" in "ab" is "a", which does not reach the end.
    EXPECT_FALSE(matchesWholePattern077(QStringLiteral("ab"), QRegularExpression(QStringLiteral("a|ab"))));
}

// Uses lstat so that a link would report its own mode, not its target's. A failed call gives 0,
// which differs from every mode expected here.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class ProtectItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        file = root.filePath(QStringLiteral("installation-id"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        // Gives mode 0604; the read bit for others is what protection must remove and what a
        // refused call must leave.
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        folder = root.filePath(QStringLiteral("Installation077"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    QTemporaryDir root;
    QString file;
    QString folder;
};

TEST_F(ProtectItemTest, MakesFilesAndFoldersOwnerOnly)
{
    EXPECT_EQ(protectItem(file, false), 0);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(protectItem(folder, true), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    char value[16] = {};
    // A missing attribute returns -1, which the clamp below turns into an empty array, so the
    // comparison fails cleanly instead of using a negative length.
    const ssize_t n = ::getxattr(QFile::encodeName(file).constData(), "user.xdg.robots.backup", value, sizeof(value));
    EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(n, 0))), QByteArray("false"));
}

TEST_F(ProtectItemTest, NeverFollowsALinkNorTakesTheOtherKind)
{
    const QString link = root.filePath(QStringLiteral("report-state.json"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(protectItem(link, false), ELOOP);
    EXPECT_EQ(modeOf(file), 0604u) << "the link's target must keep its mode";
    EXPECT_EQ(protectItem(folder, false), EISDIR);
    EXPECT_EQ(protectItem(file, true), ENOTDIR);
    const QString fifo = root.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Opening a FIFO for reading normally waits for a writer, so this also checks that the call
    // returns at all.
    EXPECT_EQ(protectItem(fifo, false), EINVAL);
    EXPECT_EQ(protectItem(root.filePath(QStringLiteral("missing")), false), ENOENT);
}

TEST_F(ProtectItemTest, AFileSystemWithoutUserAttributesIsNoFailure)
{
    // procfs records no user attributes: the flag cannot be set there.
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(excludeFromBackups(fd), 0);
    ::close(fd);
    EXPECT_EQ(excludeFromBackups(-1), EBADF);
}

TEST_F(ProtectItemTest, AnExclusionFailureIsPassedOnAndLeavesTheModes)
{
    // The third argument replaces the backup exclusion step. Its error must come back unchanged,
    // with the mode still 0604.
    EXPECT_EQ(protectItem(file, false, [](int) { return EACCES; }), EACCES);
    EXPECT_EQ(modeOf(file), 0604u);
}

} // namespace
