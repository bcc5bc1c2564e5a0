#include "Secrets/FlutterKeychain.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "Harness/SecretServiceFixture.h"
#include "Harness/TestTask.h"
#include "SecretsTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <random>

namespace qelt {
namespace {

using test::runTask;

class TokenStoreKillTests : public test::SecretServiceTest {};

QString accessOf(qint64 n) { return QStringLiteral("access-") + QString::number(n); }
QString refreshOf(qint64 n) { return QStringLiteral("refresh-") + QString::number(n); }

// The number of the last pair the child reported saved, or -1.
qint64 lastReported(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    bool ok = false;
    const qint64 n = lines.isEmpty() ? -1 : lines.constLast().toLongLong(&ok);
    return ok ? n : -1;
}

// A child process saves pairs into the real Secret Service in a loop and is killed
// at a random moment; the pair found afterwards must be one that was saved whole:
// the last one reported or the one under way, never a token of each, never an
// access token without its refresh token.
TEST_F(TokenStoreKillTests, APairSavedWhenTheProcessIsKilledIsOneOfTheSavedPairs)
{
    constexpr int trials = 25;
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 60); // milliseconds into the saving

    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    FlutterKeychain keychain(uniqueService());
    TokenStore tokens{keychain, settings};
    runTask(tokens.saveAsync(accessOf(0), refreshOf(0)));

    qint64 current = 0;
    int killedMidway = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        QProcess child;
        child.setProgram(QStringLiteral(QELT_TOKEN_SAVE_LOOP));
        child.setArguments({uniqueService(), QString::number(current + 1)});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted(10'000));
        // Once one pair is saved the loop is running; then kill it somewhere in a save.
        ASSERT_TRUE(test::waitUntil([&] { return child.canReadLine() || child.state() != QProcess::Running; }));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        QThread::msleep(pause(random));
        child.kill(); // SIGKILL, this child only
        ASSERT_TRUE(child.waitForFinished(10'000));
        const qint64 reported = lastReported(child.readAllStandardOutput());
        ASSERT_GT(reported, current);

        const TokenStore::StoredIdentity found = runTask(tokens.load());
        ASSERT_TRUE(found.access && found.refresh)
            << "access " << found.access.value_or("none").toStdString() << ", refresh "
            << found.refresh.value_or("none").toStdString();
        const qint64 n = found.access->mid(7).toLongLong();
        EXPECT_EQ(*found.access, accessOf(n));
        EXPECT_EQ(*found.refresh, refreshOf(n)) << "a mixed pair: " << found.access->toStdString();
        EXPECT_TRUE(n == reported || n == reported + 1) << "found " << n << ", last saved " << reported;
        // The load finished a cut save: the items themselves are that pair again.
        EXPECT_EQ(keychain.read(TokenStore::Key::access), found.access);
        EXPECT_EQ(keychain.read(TokenStore::Key::refresh), found.refresh);
        EXPECT_EQ(keychain.read(TokenStore::Key::pending), std::nullopt);
        if (n == reported + 1)
            ++killedMidway;
        current = std::max(n, reported);
        if (HasFailure())
            break;
    }
    RecordProperty("killedMidway", killedMidway);
    runTask(tokens.clearAsync());
}

} // namespace
} // namespace qelt
