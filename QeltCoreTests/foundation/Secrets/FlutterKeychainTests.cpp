/*
 * Checks FlutterKeychain against a running Secret Service, in two ways. The fixture tests work
 * under names from uniqueService() and remove what they wrote. The locked and prompt tests need a
 * service in a special state, so runOnPrivateBus starts this same binary again on a bus of its
 * own, where an environment variable makes the test body play its scenario instead of starting a
 * child. The parent then judges the child by its exit status and its printed summary. The locked
 * scenario relies on a daemon started by its setup script, the prompt scenario on a
 * FakeSecretService it creates itself.
 */
#include "Secrets/FlutterKeychain.h"
#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"
#include "Support/GLibSetup.h"

#include "Harness/SecretServiceFixture.h"
#include "FakeSecretService.h"
#include "SecretsTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qelt {
namespace {

using test::keychainErrorOf;
constexpr auto whenUnlocked = KeychainAccessibility::whenUnlocked;
constexpr auto afterFirstUnlock = KeychainAccessibility::afterFirstUnlock;

// Empty on purpose: it gives the suite its own name. Tests that do not need the fixture's service
// use plain TEST under other suite names.
class FlutterKeychainTests : public test::SecretServiceTest {};

TEST(FlutterKeychainServiceTests, FlutterServiceName)
{
    EXPECT_EQ(FlutterKeychain::flutterService, QStringLiteral("flutter_secure_storage_service"));
    // 7 + 6 + 7 + 7 letters and 3 underscores make 30, a check that does not depend on the literal
    // above.
    EXPECT_EQ(FlutterKeychain::flutterService.size(), 30);
}

TEST_F(FlutterKeychainTests, WriteReadUpdateAndRemove)
{
    FlutterKeychain keychain(uniqueService());
    keychain.write("token", "first", afterFirstUnlock);
    EXPECT_EQ(keychain.read("token"), "first");
    EXPECT_EQ(keychain.accessibility("token"), afterFirstUnlock);

    // Overwrites an existing item, with a dash and Cyrillic letters to show that text outside
    // ASCII survives the round trip.
    keychain.write("token", "second — ключ", afterFirstUnlock);
    EXPECT_EQ(keychain.read("token"), "second — ключ");
    EXPECT_EQ(keychain.accessibility("token"), afterFirstUnlock);

    keychain.remove("token");
    EXPECT_EQ(keychain.read("token"), std::nullopt);
    // The class is stored apart from the value, so removal has to clear both.
    EXPECT_EQ(keychain.accessibility("token"), std::nullopt);
}

TEST_F(FlutterKeychainTests, ClassChangeKeepsOneItemWithTheNewClass)
{
    FlutterKeychain keychain(uniqueService());
    keychain.write("token", "old", whenUnlocked);
    EXPECT_EQ(keychain.accessibility("token"), whenUnlocked);
    // The class changes in both directions, here to afterFirstUnlock and below back to
    // whenUnlocked, since each could leave something of the previous class behind.
    keychain.write("token", "new", afterFirstUnlock);
    EXPECT_EQ(keychain.read("token"), "new");
    EXPECT_EQ(keychain.accessibility("token"), afterFirstUnlock);
    keychain.write("token", "back", whenUnlocked);
    EXPECT_EQ(keychain.accessibility("token"), whenUnlocked);
    keychain.remove("token");
    // One remove must be enough: a second item left over from a class change could still answer
    // this read.
    EXPECT_EQ(keychain.read("token"), std::nullopt);
    EXPECT_EQ(keychain.accessibility("token"), std::nullopt);
}

TEST_F(FlutterKeychainTests, NeverWrittenKeyIsAbsentAndRemovable)
{
    FlutterKeychain keychain(uniqueService());
    EXPECT_EQ(keychain.read("missing"), std::nullopt);
    // Removing what is not there counts as success, so callers need not look first.
    EXPECT_NO_THROW(keychain.remove("missing"));
    EXPECT_EQ(keychain.accessibility("missing"), std::nullopt);
}

TEST_F(FlutterKeychainTests, KeysAndServicesAreSeparate)
{
    FlutterKeychain one(uniqueService());
    // The second name begins with the whole of the first, so a lookup by prefix instead of by
    // equality would show up here.
    FlutterKeychain other(uniqueService() + "-other");
    one.write("a", "1", afterFirstUnlock);
    one.write("b", "2", afterFirstUnlock);
    EXPECT_EQ(other.read("a"), std::nullopt);
    one.remove("a");
    EXPECT_EQ(one.read("b"), "2");
    one.remove("b");
}

TEST_F(FlutterKeychainTests, ItemWithoutClassHasAbsentAccessibilityAndIsRewritten)
{
    // An item left by another writer has no class record.
    FlutterKeychain keychain(uniqueService());
    keychain.write("token", "value", afterFirstUnlock);
    // The class record is an entry with the same key under the service name plus ".accessibility".
    // A keychain opened on that name deletes the record alone and leaves the value.
    FlutterKeychain(uniqueService() + ".accessibility").remove("token");
    EXPECT_EQ(keychain.read("token"), "value");
    EXPECT_EQ(keychain.accessibility("token"), std::nullopt);
    // The value is the same as before, so a write that skipped unchanged values would leave the
    // class record missing.
    keychain.write("token", "value", afterFirstUnlock);
    EXPECT_EQ(keychain.accessibility("token"), afterFirstUnlock);
    keychain.remove("token");
}

TEST_F(FlutterKeychainTests, UsableFromAnotherThread)
{
    FlutterKeychain keychain(uniqueService());
    std::optional<QString> seen;
    std::thread worker([&] {
        keychain.write("token", "from thread", afterFirstUnlock);
        seen = keychain.read("token");
    });
    // The join also orders the memory: `seen` is a plain variable and may be read only after it.
    worker.join();
    EXPECT_EQ(seen, "from thread");
    EXPECT_EQ(keychain.read("token"), "from thread");
    keychain.remove("token");
}

// The Secret Service client registers GLib types the network monitor's load registers too:
// a keychain call waits while such a load is under way, and goes on once it is over.
TEST_F(FlutterKeychainTests, ACallWaitsWhileAGLibLoadIsUnderWay)
{
    FlutterKeychain keychain(uniqueService());
    // Begun before the worker exists, so the write cannot slip in ahead of the load.
    GLibSetup::begin();
    // Atomic because this thread reads it while the worker may be writing it.
    std::atomic<bool> written{false};
    std::thread worker([&] {
        keychain.write("token", "after the load", afterFirstUnlock);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A slow machine cannot fail this check, since a worker that has not started yet leaves the
    // flag false as well. It is an EXPECT because returning here would destroy a joinable thread,
    // which ends the process.
    EXPECT_FALSE(written) << "the write went on during the load";
    // Must come before the join, or the worker would wait for the load and this thread for the
    // worker.
    GLibSetup::end();
    worker.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(keychain.read("token"), "after the load");
    keychain.remove("token");
}

// The locked collection runs in a private Secret Service of its own (a child
// process), because locking the shared one would disturb tests running beside it.
constexpr char lockedChildVariable[] = "QELT_SECRETS_LOCKED_CHILD";

QString defaultCollection()
{
    return QStringLiteral("/org/freedesktop/secrets/aliases/default");
}

void lockDefaultCollection()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock");
    // Lock takes an array of object paths, so even a single collection is sent as a list.
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Items of the service in the default collection, counted without unlocking it.
int itemCount(const QString& service)
{
    // The attribute map can be sent as a D-Bus argument only after its type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.secrets", defaultCollection(), "org.freedesktop.Secret.Collection", "SearchItems");
    // Matches the service name exactly, so the class record, kept under the name with
    // ".accessibility", is not counted: one write gives 1, not 2.
    call << QVariant::fromValue(QMap<QString, QString>{{"server", service}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // -1 keeps a failed call apart from a service that has no items.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst()).size());
}

void lockedScenario()
{
    FlutterKeychain keychain(QStringLiteral("qelt-test-locked"));
    keychain.write("token", "kept", afterFirstUnlock);
    // Asserted before locking, because the same count at the end proves nothing unless the item
    // was there to begin with.
    ASSERT_EQ(itemCount("qelt-test-locked"), 1);
    lockDefaultCollection();

    struct Row {
        const char* what;
        std::function<void()> op;
    };
    // Missing keys are expected to report the lock too, rather than absence or success. As every
    // operation is refused, no row changes what the next one sees.
    const Row rows[] = {
        {"read", [&] { keychain.read("token"); }},
        {"read missing", [&] { keychain.read("missing"); }},
        {"read all", [&] { keychain.readAll({"token", "missing"}); }},
        {"accessibility", [&] { keychain.accessibility("token"); }},
        {"write same class", [&] { keychain.write("token", "lost?", afterFirstUnlock); }},
        {"write other class", [&] { keychain.write("token", "lost?", whenUnlocked); }},
        {"write new", [&] { keychain.write("new", "n", afterFirstUnlock); }},
        {"remove", [&] { keychain.remove("token"); }},
        {"remove missing", [&] { keychain.remove("missing"); }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(keychainErrorOf(row.op), KeychainError::locked()) << row.what;
    // The refused writes and removes left the item where it was.
    EXPECT_EQ(itemCount("qelt-test-locked"), 1);
}

// Runs this test binary again on a private session bus of its own (dbus-run-session),
// with `variable` set so that the named test plays its scenario there; `setup` is
// shell run first on that bus. Fails the calling test with the child's output.
void runOnPrivateBus(const char* variable, const QString& test, const QString& setup)
{
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
        || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
        // Where the variable is set, missing tools are a failure, so the tests cannot drop out
        // unnoticed; elsewhere they are skipped.
        if (qEnvironmentVariableIsSet("QELT_REQUIRE_SECRET_SERVICE"))
            FAIL() << "dbus-run-session or gnome-keyring-daemon missing";
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
    }
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    for (const char* sub : {"runtime", "data", "home"}) {
        ASSERT_TRUE(QDir(sandbox.path()).mkdir(sub));
        // The XDG rules want the runtime directory open to its owner only; the other two are
        // treated alike.
        QFile::setPermissions(sandbox.filePath(sub), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the child take the scenario branch. Without it the child would start a child of its
    // own, and so on.
    env.insert(variable, "1");
    // Points the keyring's files and sockets into the temporary folder, away from those of the
    // user running the tests.
    env.insert("XDG_RUNTIME_DIR", sandbox.filePath("runtime"));
    env.insert("XDG_DATA_HOME", sandbox.filePath("data"));
    env.insert("HOME", sandbox.filePath("home"));
    // With no display known, nothing started on this bus can open a window on the user's desktop.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // A keyring daemon started by the setup outlives the test and, ending with the bus, may
    // make its runtime folder again after the sandbox is gone: end it here, by its PID.
    const QString script = setup
        + QStringLiteral("\"$0\" --gtest_filter=%1; status=$?\n"
                         "owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                         "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null "
                         "| awk '/uint32/ {print $2}')\n"
                         "if [ -n \"$owner\" ] && [ \"$owner\" != $$ ]; then\n"
                         "  kill \"$owner\" 2>/dev/null\n"
                         "  for i in $(seq 1 100); do kill -0 \"$owner\" 2>/dev/null || break; sleep 0.05; done\n"
                         "fi\n"
                         "exit $status\n")
              .arg(test);
    // In the script, .arg() applies to the literal only, so percent signs in `setup`, such as
    // printf's %s, stay as they are. The test's status is saved before the daemon is ended and
    // returned last, so the clean-up cannot change the result.
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // bash -c takes the argument after the script as $0, which is how the script finds this binary
    // without its path being quoted into the text.
    child.start("dbus-run-session", {"--", "bash", "-c", script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(90'000)) << "child did not finish";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test exits with 0 as well. The
    // summary line shows that one test really ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(FlutterKeychainLockedTests, LockedCollectionIsReportedAndKeepsItems)
{
    // The child's side; the parent, without the variable, goes on below.
    if (qEnvironmentVariableIsSet(lockedChildVariable)) {
        lockedScenario();
        return;
    }
    // The name must be this test's own, as it becomes the child's filter. The setup unlocks a
    // keyring with a password from standard input, then polls for the bus name up to 100 times,
    // 0.1 s apart, so the scenario does not start before the service is there.
    runOnPrivateBus(lockedChildVariable, "FlutterKeychainLockedTests.LockedCollectionIsReportedAndKeepsItems",
                    QStringLiteral(
                        "printf %s locked-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
                        "for i in $(seq 1 100); do\n"
                        "  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break\n"
                        "  sleep 0.1\n"
                        "done\n"));
}

// The first write on a desktop without a keyring: the Secret Service asks the user for
// the new keyring's password, and the write waits for the answer however long it takes.
constexpr char promptChildVariable[] = "QELT_SECRETS_PROMPT_CHILD";

void promptScenario()
{
    struct Row {
        const char* what;
        bool dismissed;
    };
    // Each round has a service of its own and so starts without a keyring. Its destructor gives up
    // the bus name before the next round claims it.
    for (const Row row : {Row{"password given", false}, Row{"prompt dismissed", true}}) {
        SCOPED_TRACE(row.what);
        // The prompt takes several of the job's time-outs.
        test::FakeSecretService service({std::chrono::milliseconds(600), row.dismissed});
        FlutterKeychain keychain(QStringLiteral("qelt-test-prompt"));
        // The limit is 150 ms and the prompt takes 600 ms, four times as long, so a write bound by
        // the limit would fail before the answer came.
        const auto error = keychainErrorOf([&] {
            KeychainQueue::runBlocking([&] { keychain.write("token", "первый вход", afterFirstUnlock); },
                                       {std::chrono::milliseconds(150)});
        });
        // One write must ask the user once, though it stores both a value and a class.
        EXPECT_EQ(service.prompts(), 1);
        if (row.dismissed) {
            // A dismissed prompt is reported like a locked keyring, and nothing may have been
            // stored.
            EXPECT_EQ(error, KeychainError::locked());
            EXPECT_EQ(service.itemCount(), 0);
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(keychain.read("token"), "первый вход");
            EXPECT_EQ(keychain.readAll({"token"}).value("token"), "первый вход");
        }
    }
}

TEST(FlutterKeychainPromptTests, TheFirstWriteWaitsForTheNewKeyringsPrompt)
{
    if (qEnvironmentVariableIsSet(promptChildVariable)) {
        promptScenario();
        return;
    }
    // The setup is empty because the scenario's own FakeSecretService has to own the bus name; a
    // daemon started here would compete for it.
    runOnPrivateBus(promptChildVariable, "FlutterKeychainPromptTests.TheFirstWriteWaitsForTheNewKeyringsPrompt", {});
}

// The one pass finds what the item-by-item reads find, and nothing of other services.
TEST_F(FlutterKeychainTests, ReadAllAnswersWhatEachReadAnswers)
{
    FlutterKeychain keychain(uniqueService());
    FlutterKeychain other(uniqueService() + "-other");
    keychain.write("access", "a-1", afterFirstUnlock);
    keychain.write("user", R"({"name": "Алиса — ✓"})", whenUnlocked);
    // An empty value is still an item: it has to be in the result, unlike a key that was never
    // written.
    keychain.write("empty", "", afterFirstUnlock);
    // The key is asked for below but exists only in the other service, so a pass that ignored the
    // service name would return it.
    other.write("refresh", "not mine", afterFirstUnlock);
    const QStringList keys{"access", "refresh", "user", "empty", "missing"};
    const QHash<QString, QString> all = keychain.readAll(keys);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<QString> one = keychain.read(key);
        // Presence is compared apart from the value, because value() on an absent key gives a
        // default string that looks like the empty item.
        EXPECT_EQ(all.contains(key), one.has_value());
        if (one) {
            EXPECT_EQ(all.value(key), *one);
        }
    }
    // Five keys are asked for; "refresh" and "missing" drop out, which leaves access, user and
    // empty. The count also catches entries that were not asked for, which the loop would not see.
    EXPECT_EQ(all.size(), 3);
    for (const char* key : {"access", "user", "empty"})
        keychain.remove(key);
    other.remove("refresh");
}

} // namespace
} // namespace qelt
