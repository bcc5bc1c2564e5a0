/*
 * Covers the security page of an account: the list of signed-in devices, signing them out, and
 * changing the login or password. ProfileStore makes the SecurityStore, whose actions are
 * coroutines that raise a busy flag, call the server and return a SecurityResult holding the text
 * to show. StoreSecurity wraps the store and reports results through a signal instead. A changed
 * login is written back to the fixture's user source, where the tests read it. Failures and delays
 * come from answers forced on the fake server.
 */
#include "ProfileFixture.h"

#include "Account/ProfileStore.h"
#include "Account/SecurityStore.h"

#include <QtCore/QDirIterator>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QTimer>
#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(UserSessionTests, ReadsTheServerShape)
{
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_FALSE(UserSession::fromJSON(JSONValue::fromData("[]"), utc));
    // An empty device kind and a device name made only of spaces both count as absent. The
    // unreadable lastActiveAt is passed over and lastSeenAt is used in its place.
    const auto s = UserSession::fromJSON(JSONValue::fromData(R"({"id": "s1", "userAgent": "Qelt/1.0", "ip": "10.0.0.1",
        "createdAt": "2024-01-05T09:07:00.000Z", "expiresAt": "2024-02-05T09:07:00Z", "deviceKind": "",
        "deviceName": "  \n", "lastActiveAt": "nonsense", "lastSeenAt": "2024-01-06T10:00:00Z"})"),
                                         utc);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, QStringLiteral("s1"));
    EXPECT_EQ(s->deviceKind, std::nullopt);
    EXPECT_EQ(s->deviceName, std::nullopt);
    EXPECT_EQ(s->lastActiveAt, JSONValue::parseISODate(u"2024-01-06T10:00:00Z"));
    EXPECT_EQ(s->expiresAt, JSONValue::parseISODate(u"2024-02-05T09:07:00Z"));
    EXPECT_EQ(s->subtitle(utc), QStringLiteral("10.0.0.1 · 05.01.2024 09:07"));
    // The creation time is shown in the given zone: 09:07 UTC is 12:07 in Moscow, three hours
    // ahead.
    EXPECT_EQ(s->subtitle(QTimeZone("Europe/Moscow")), QStringLiteral("10.0.0.1 · 05.01.2024 12:07"));

    // lastUsedAt is preferred to lastSeenAt although it is a year older, so the choice goes by
    // member and not by the latest time.
    const auto bare = UserSession::fromJSON(JSONValue::fromData(R"({"deviceName": " Ноутбук ", "lastUsedAt": "2024-01-01T00:00:00Z", "lastSeenAt": "2025-01-01T00:00:00Z"})"), utc);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id.size(), 36); // a random UUID
    // Each session without an id gets its own random one, so two of them do not look like the same
    // entry.
    EXPECT_NE(bare->id, UserSession::fromJSON(JSONValue::fromData("{}"), utc)->id);
    EXPECT_EQ(bare->deviceName, QStringLiteral("Ноутбук"));
    EXPECT_EQ(bare->lastActiveAt, JSONValue::parseISODate(u"2024-01-01T00:00:00Z"));
    EXPECT_EQ(bare->subtitle(utc), QString());
    UserSession ipOnly;
    ipOnly.ip = QStringLiteral("::1");
    // The separator appears only between two parts, so an address alone stands without it.
    EXPECT_EQ(ipOnly.subtitle(utc), QStringLiteral("::1"));
}

TEST(SecurityResultTests, MessageOfEitherCase)
{
    EXPECT_EQ(SecurityResult::done(QStringLiteral("a")).message(), QStringLiteral("a"));
    EXPECT_EQ(SecurityResult::failed(QStringLiteral("b")).message(), QStringLiteral("b"));
    EXPECT_FALSE(SecurityResult::failed(QStringLiteral("b")).isDone());
}

class SecurityStoreTest : public ProfileTest {
protected:
    // Given the fixture's recording user source, so a login changed through a security store can
    // be read from session.current.
    ProfileStore profile{*client, nullptr, session};
};

TEST_F(SecurityStoreTest, ListsTheSessionsAndSignsOutTheOthers)
{
    // These tokens create a second session for the same user, which is why the list below has two
    // entries.
    const auto other = server->issueTokens(QStringLiteral("u1"));
    auto security = profile.makeSecurity();
    EXPECT_EQ(security->sessions(), FetchState<std::vector<UserSession>>::idle());
    EXPECT_FALSE(security->isBusy());
    EXPECT_EQ(security->loginLabel(), QStringLiteral("@alice"));
    EXPECT_EQ(security->currentLogin(), QStringLiteral("alice"));

    runTask(security->loadSessions());
    ASSERT_TRUE(security->sessions().value());
    EXPECT_EQ(security->sessions().value()->size(), 2u);

    auto signOut = security->signOutEverywhere();
    // The coroutine runs up to its first suspension when called, so the busy flag is already up
    // before the task is awaited.
    EXPECT_TRUE(security->isBusy());
    const SecurityResult result = runTask(std::move(signOut));
    EXPECT_EQ(result, SecurityResult::done(QStringLiteral("Все сессии завершены. Возможно, потребуется повторный вход.")));
    EXPECT_FALSE(security->isBusy());
    ASSERT_TRUE(security->sessions().value());
    ASSERT_EQ(security->sessions().value()->size(), 1u);
    EXPECT_EQ(security->sessions().value()->at(0).deviceName, QStringLiteral("Этот компьютер"));
    // This device is still signed in; the other one is not.
    EXPECT_NO_THROW(runTask(client->get(QStringLiteral("/users/me"))));
    // The last request to this address is a GET, which shows the list was loaded again after the
    // sign-out and not just trimmed locally.
    const QJsonArray before = server->requests(QStringLiteral("/api/users/me/sessions"));
    EXPECT_EQ(before.last().toObject()[u"method"].toString(), QStringLiteral("GET"));
    Q_UNUSED(other);
}

TEST_F(SecurityStoreTest, AFailedListKeepsTheOneShownAndOtherwiseSaysWhy)
{
    auto security = profile.makeSecurity();
    // This answer serves one request: the first load fails with nothing to show, and the next one
    // reaches the server's real list.
    server->force(QStringLiteral("/api/users/me/sessions"),
                  answer(500, messageBody("Сервер недоступен")));
    runTask(security->loadSessions());
    EXPECT_EQ(security->sessions().errorMessage(), QStringLiteral("Ошибка: Сервер недоступен"));

    runTask(security->loadSessions());
    ASSERT_TRUE(security->sessions().value());
    // A 200 whose body is not a session list is treated as a failed load, so the list already
    // shown stays.
    server->force(QStringLiteral("/api/users/me/sessions"), answer(200, R"({"nothing": true})"));
    runTask(security->loadSessions());
    EXPECT_TRUE(security->sessions().value());

    // Limited to DELETE, so that a GET of the same address cannot use up the forced answer.
    server->force(QStringLiteral("/api/users/me/sessions"), TestServer::Answer(500, messageBody("нет"), {}, 0,
                                                                                QStringLiteral("DELETE")));
    EXPECT_EQ(runTask(security->signOutEverywhere()), SecurityResult::failed(QStringLiteral("Ошибка: нет")));
    EXPECT_FALSE(security->isBusy());
}

TEST_F(SecurityStoreTest, ChangesTheLogin)
{
    auto security = profile.makeSecurity();
    // Spaces and the line break around the login are removed before it is sent and stored.
    EXPECT_EQ(runTask(security->changeLogin(QStringLiteral("  alice2 \n"))), SecurityResult::done(QStringLiteral("Логин изменён")));
    EXPECT_EQ(session.current->login, QStringLiteral("alice2"));
    EXPECT_EQ(security->loginLabel(), QStringLiteral("@alice2"));
    EXPECT_FALSE(security->isBusy());

    // Taken by boris.
    EXPECT_EQ(runTask(security->changeLogin(QStringLiteral("boris"))),
              SecurityResult::failed(QStringLiteral("Ошибка: логин занят или некорректен")));
    // A success status is not enough: a body that is not a user gives the same text as a login
    // already taken.
    server->force(QStringLiteral("/api/users/me/login"), answer(200, "[]"));
    EXPECT_EQ(runTask(security->changeLogin(QStringLiteral("alice3"))),
              SecurityResult::failed(QStringLiteral("Ошибка: логин занят или некорректен")));
}

// A request the sign-out cut short was not refused: it says the network, not the login or password.
TEST_F(SecurityStoreTest, AChangeCutShortBySignOutIsNoRefusal)
{
    // The method goes with the address it calls, so one loop can delay exactly the request that
    // each change makes.
    const struct {
        QString path;
        std::function<QCoro::Task<SecurityResult>(SecurityStore&)> change;
    } cases[] = {
        {QStringLiteral("/api/users/me/login"),
         [](SecurityStore& s) { return s.changeLogin(QStringLiteral("alice4")); }},
        {QStringLiteral("/api/users/me/password"),
         [](SecurityStore& s) { return s.changePassword(QStringLiteral("alice-password"), QStringLiteral("другой-пароль")); }},
    };
    for (const auto& c : cases) {
        // The previous pass ended signed out, so each pass signs in again and makes a new store.
        signIn(QStringLiteral("u1"));
        auto security = profile.makeSecurity();
        // The answer is held for 400 ms and the sign-out comes after 50 ms, so it falls while the
        // request is open. The timer needs a running event loop, which runTask provides while it
        // waits.
        server->force(c.path, TestServer::Answer(200, "{}", {}, 400));
        QTimer::singleShot(50, [this] { signOut(); });
        EXPECT_EQ(runTask(c.change(*security)), SecurityResult::failed(QStringLiteral("Ошибка сети. Проверьте подключение.")))
            << c.path.toStdString();
        EXPECT_FALSE(security->isBusy());
    }
}

TEST_F(SecurityStoreTest, ThePortTellsEachAnswerOnceAndAnActionOutlivesIt)
{
    // The test keeps its own share of the store, so the store can still be watched after the port
    // is destroyed.
    std::shared_ptr<SecurityStore> store = profile.makeSecurity();
    auto port = std::make_unique<StoreSecurity>(store);
    std::vector<std::pair<SecurityAction, SecurityResult>> answers;
    QObject::connect(port.get(), &SecurityPort::answered, [&](SecurityAction action, const SecurityResult& result) {
        answers.emplace_back(action, result);
    });
    int busyChanges = 0;
    QObject::connect(port.get(), &SecurityPort::isBusyChanged, [&] { ++busyChanges; });

    port->changeLogin(QStringLiteral("boris"));
    EXPECT_TRUE(port->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 5000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, SecurityAction::login);
    EXPECT_EQ(answers[0].second, SecurityResult::failed(QStringLiteral("Ошибка: логин занят или некорректен")));
    // One change when the action starts and one when it ends.
    EXPECT_EQ(busyChanges, 2);

    // The port goes before the answer: the store still finishes the change.
    port->changeLogin(QStringLiteral("alice2"));
    port.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isBusy(); }, 5000));
    EXPECT_EQ(session.current->login, QStringLiteral("alice2"));
    // The second change succeeded, but the port that would have announced it is gone, so the count
    // stays at one.
    EXPECT_EQ(answers.size(), 1u);
}

// Everything Qt logs while the body runs.
class LogCapture {
public:
    // Qt takes a plain function as its handler, so the lines have to be static and are emptied for
    // each capture. While a capture lives, messages are collected here and not passed on to the
    // previous handler, which the destructor puts back.
    LogCapture() { s_lines = {}; m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category comes before the text so that a search covers both; it can be null in the
        // context Qt passes.
        s_lines.append(QString::fromUtf8(context.category ? context.category : "") + u' ' + message);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST_F(SecurityStoreTest, ChangesThePasswordWithoutLeavingItAnywhere)
{
    // Mixes Latin and Cyrillic letters, so the searches below also have to get the encoding right.
    const QString secret = QStringLiteral("n3w-Секрет-пароль");
    auto security = profile.makeSecurity();
    // Switches on every level of the matching log categories, so debug lines are captured and
    // searched as well.
    QLoggingCategory::setFilterRules(QStringLiteral("ru.soluvan.qelt.*=true"));
    LogCapture logs;

    int busyChanges = 0;
    QObject::connect(security.get(), &SecurityStore::isBusyChanged, [&] { ++busyChanges; });
    // Five characters are one short of the minimum of six. The refusal comes before any request,
    // so neither the busy flag nor the request count moves.
    EXPECT_EQ(runTask(security->changePassword(QStringLiteral("alice-password"), QStringLiteral("12345"))),
              SecurityResult::failed(QStringLiteral("Новый пароль минимум 6 символов")));
    EXPECT_EQ(busyChanges, 0);
    EXPECT_EQ(requestCount(SecurityStore::passwordPath), 0);

    EXPECT_EQ(runTask(security->changePassword(QStringLiteral("wrong"), secret)),
              SecurityResult::failed(QStringLiteral("Текущий пароль неверен")));
    EXPECT_EQ(runTask(security->changePassword(QStringLiteral("alice-password"), secret)),
              SecurityResult::done(QStringLiteral("Пароль изменён")));
    // Two attempts reached the server, the refused one and the accepted one, and each switched the
    // flag on and off.
    EXPECT_EQ(busyChanges, 4);
    EXPECT_FALSE(security->isBusy());

    // The message of the forced 502 is not shown: an error status here gives the wrong-password
    // text, unlike the network text of a request cut short by a sign-out.
    server->force(QStringLiteral("/api/users/me/password"), answer(502, messageBody("шлюз")));
    const SecurityResult refused = runTask(security->changePassword(secret, QStringLiteral("другой-пароль")));
    EXPECT_EQ(refused, SecurityResult::failed(QStringLiteral("Текущий пароль неверен")));

    // The server took the new one.
    signOut();
    // Signing in afresh with the new password proves that the server stored it and that the store
    // did not merely report success.
    const JSONValue login = runTask(client->post(QStringLiteral("/auth/login"),
                                                 JSONValue::object({{QStringLiteral("identifier"), QStringLiteral("alice")},
                                                                    {QStringLiteral("password"), secret}}),
                                                 false));
    EXPECT_TRUE(login[u"accessToken"].nonEmptyString());

    // Nowhere in the logs, nowhere in the cache folder.
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(secret) || line.contains(QStringLiteral("alice-password"))) << line.toStdString();
    // Walks every file under the fixture's folder, subfolders included, and searches the raw
    // bytes, so the password would be found in a binary file too.
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << file.fileName().toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
