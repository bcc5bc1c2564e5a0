/*
 * Exercises the calls for people search, blocking, contact matching, public profiles and avatars
 * against a test server, together with the profile store that uses the avatar call. An answer is
 * first checked for its shape, then decoded, and for contacts and public profiles also remembered
 * for the current sign-in. Signing out or switching accounts cuts off both the remembered data and
 * the answers still on their way. The tests compare the result with the requests the server
 * recorded, since a refused call must leave no trace there.
 */
#include "ProfileFixture.h"

#include "Account/ProfileAPI.h"
#include "Account/ProfileStore.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace {

// The element type handed to the contact templates. They need a static fromJSON that returns an
// optional, where nullopt leaves the element out of the list.
struct Match {
    QString userId;
    QString phone;
    static std::optional<Match> fromJSON(const JSONValue& json)
    {
        // The user id is required and must not be empty, while a missing phone becomes an empty
        // string. Of the two elements in the contacts test, the one with just a phone is dropped.
        const auto id = json[u"userId"].nonEmptyString();
        if (!id)
            return std::nullopt;
        return Match{*id, json[u"phone"].stringValue().value_or(QString())};
    }
};

class ProfileAPITest : public ProfileTest {
protected:
    // Built from the client before the test body runs, so the base fixture must already have
    // created it in its constructor.
    ProfileAPI api{*client};
};

TEST_F(ProfileAPITest, SearchesPeopleAndRefusesAnAnswerThatIsNoList)
{
    const auto found = runTask(api.searchUsers(QStringLiteral("bor")));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, QStringLiteral("u2"));
    EXPECT_EQ(found[0].login, QStringLiteral("boris"));
    EXPECT_EQ(server->requests(QStringLiteral("/api/users/search")).last().toObject()[u"query"].toString(),
              QStringLiteral("q=bor"));

    // An empty query is still sent, as "q=", rather than being answered locally.
    runTask(api.searchUsers(QString()));
    EXPECT_EQ(server->requests(QStringLiteral("/api/users/search")).last().toObject()[u"query"].toString(),
              QStringLiteral("q="));

    // One bad element does not spoil the list: the entry without an id and the bare number are
    // skipped, leaving one user.
    server->force(QStringLiteral("/api/users/search"), answer(200, R"([{"id": "u9"}, {"login": "no id"}, 5])"));
    EXPECT_EQ(runTask(api.searchUsers(QStringLiteral("x"))).size(), 1u);
    server->force(QStringLiteral("/api/users/search"), answer(200, R"({"users": []})"));
    const auto odd = runTask(settle(api.searchUsers(QStringLiteral("x"))));
    // The server answered 200, but a body that is no list is reported as a failure with status
    // 500. settle returns that failure as a value, so its status can be read.
    EXPECT_EQ(odd.httpStatus(), 500);
}

TEST_F(ProfileAPITest, BlocksAndUnblocksAPersonOnlyByASinglePathSegment)
{
    const QString path = QStringLiteral("/api/users/u2/block");
    runTask(api.block(QStringLiteral("u2")));
    ASSERT_EQ(requestCount(path), 1);
    EXPECT_EQ(server->requests(path).last().toObject()[u"method"].toString(), QStringLiteral("POST"));
    runTask(api.unblock(QStringLiteral("u2")));
    ASSERT_EQ(requestCount(path), 2);
    EXPECT_EQ(server->requests(path).last().toObject()[u"method"].toString(), QStringLiteral("DELETE"));

    // An id that is no single path segment sends nothing.
    const int before = int(server->requests().size());
    EXPECT_THROW(runTask(api.unblock(QStringLiteral(".."))), ValidationError);
    EXPECT_EQ(int(server->requests().size()), before);
}

TEST_F(ProfileAPITest, MatchesContactsAndRemembersTheListForTheSignIn)
{
    // No value means that nothing was remembered yet. It differs from the remembered empty list
    // checked further down.
    EXPECT_FALSE(api.savedMatches<Match>().has_value());
    server->force(QStringLiteral("/api/users/match-contacts"),
                  answer(200, R"([{"userId": "u2", "phone": "+79000000000"}, {"phone": "+7"}])"));
    const auto matches = runTask(api.matchContacts<Match>({QStringLiteral("+79000000000"), QStringLiteral("+7")}));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].userId, QStringLiteral("u2"));
    const auto saved = api.savedMatches<Match>();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 1u);

    // Not a list: a failure, and the remembered list stays.
    server->force(QStringLiteral("/api/users/match-contacts"), answer(200, R"({"matches": []})"));
    EXPECT_EQ(runTask(settle(api.matchContacts<Match>({}))).httpStatus(), 500);
    EXPECT_EQ(api.savedMatches<Match>()->size(), 1u);

    server->force(QStringLiteral("/api/users/match-contacts"), answer(200, "[]"));
    EXPECT_TRUE(runTask(api.matchContacts<Match>({})).empty());
    EXPECT_TRUE(api.savedMatches<Match>()->empty());

    // Another sign-in sees nothing of it.
    signOut();
    signIn(QStringLiteral("u2"));
    EXPECT_FALSE(api.savedMatches<Match>().has_value());
}

TEST_F(ProfileAPITest, UploadsTheAvatarAndHandsTheUserToTheSession)
{
    ProfileStore profile(*client, nullptr, session);
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is 4 bytes, 19 characters of text and 2 bytes, 25 in all, so the terminating
        // zero stays out of the file. The same 25 bytes are expected back from the server.
        file.write(QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9", 25));
    }
    // The task is held so that the busy flag and the second call can be checked while it is open.
    auto upload = profile.uploadAvatar(photo);
    EXPECT_TRUE(profile.isUploadingAvatar());
    EXPECT_EQ(runTask(profile.uploadAvatar(photo)), std::nullopt); // one at a time
    EXPECT_EQ(runTask(std::move(upload)), QStringLiteral("Фото профиля обновлено"));
    EXPECT_FALSE(profile.isUploadingAvatar());
    ASSERT_TRUE(session.current->avatarUrl);
    EXPECT_TRUE(session.current->avatarUrl->startsWith(QStringLiteral("/uploads/avatars/u1-")));
    const QJsonObject sent = server->requests(QStringLiteral("/api/users/me/avatar")).last().toObject();
    EXPECT_TRUE(sent[u"headers"].toObject()[u"content-type"].toString().startsWith(
        QStringLiteral("multipart/form-data; boundary=")));
    // The photo is there under its new address, as on the real server: "updated" holds.
    QUrl address = server->baseURL();
    // The avatar address is a path without a host, so it is placed on the server's base address.
    address.setPath(*session.current->avatarUrl);
    QNetworkAccessManager network;
    // Declared after the manager and so destroyed before it, which keeps the reply from being
    // deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
    // The reply finishes only while the event loop runs, and qWaitFor runs it for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9", 25));

    server->force(QStringLiteral("/api/users/me/avatar"), answer(413, messageBody("Файл слишком большой")));
    EXPECT_EQ(runTask(profile.uploadAvatar(photo)), QStringLiteral("Не удалось загрузить фото: Файл слишком большой"));
    // A file that cannot be read is shown with the general network text, and the busy flag is
    // cleared just as after a refusal by the server.
    EXPECT_EQ(runTask(profile.uploadAvatar(folder.filePath(QStringLiteral("missing.jpg")))),
              QStringLiteral("Не удалось загрузить фото: Ошибка сети. Проверьте подключение."));
    EXPECT_FALSE(profile.isUploadingAvatar());
}

// An upload that ends after its sign-in, or answers with someone else's record, must
// not put that record into the account now signed in, nor say anything.
TEST_F(ProfileAPITest, AnAvatarAnswerOutsideItsSignInIsNotInstalled)
{
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    struct Case {
        const char* name;
        QByteArray answer;
        bool switchAccount;
    };
    const std::vector<Case> cases{
        {"the account switched meanwhile", R"({"id": "u1", "login": "alice", "avatarUrl": "/uploads/avatars/u1-9.jpg"})",
         true},
        {"another person's record", R"({"id": "u2", "login": "boris", "avatarUrl": "/uploads/avatars/u2-9.jpg"})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QStringLiteral("u1"));
        // The first case leaves u2 as the current user, so the session's user is fetched again for
        // each case.
        session.current = runTask(client->get(QStringLiteral("/users/me"))).decode<User>();
        session.installed.clear();
        server->clearRequests();
        // In the switching case the answer is held back, which leaves time to change the account
        // while the upload is open.
        server->force(QStringLiteral("/api/users/me/avatar"), answer(200, c.answer, c.switchAccount ? 10000 : 0));
        ProfileStore profile(*client, nullptr, session);
        // The outer optional tells whether the upload ended at all, the inner one is the text to
        // show. The expected result is a finished upload with no text.
        std::optional<std::optional<QString>> shown;
        // The lambda must stay a named variable until the task ends: a coroutine reaches its
        // captures through the lambda object, which a temporary would not keep alive.
        auto upload = [&]() -> QCoro::Task<void> { shown = co_await profile.uploadAvatar(photo); };
        auto running = upload();
        if (c.switchAccount) {
            // The switch has to wait until the server has the request. Otherwise the upload might
            // be stopped before sending, which is a different case.
            ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount(QStringLiteral("/api/users/me/avatar")) == 1; },
                                        15000));
            signOut();
            signIn(QStringLiteral("u2"));
            session.current = runTask(client->get(QStringLiteral("/users/me"))).decode<User>();
        }
        runTask(std::move(running), std::chrono::seconds(30));
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, std::nullopt);
        EXPECT_TRUE(session.installed.empty());
        EXPECT_FALSE(profile.isUploadingAvatar());
    }
}

TEST_F(ProfileAPITest, AStaleSessionSendsNoAvatar)
{
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    // Taken before signing out. The same person signs in again below, so what makes it stale is
    // the sign-in and not the user id.
    const APIRequestSession old = client->requestSession();
    signOut();
    signIn(QStringLiteral("u1"));
    TaskContext ctx;
    ctx.session = old;
    // The result is a cancellation, not an error, and the count below shows that it came before
    // any request.
    EXPECT_TRUE(runTask(settle(api.uploadAvatar(photo, ctx))).cancelled());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/avatar")), 0);
}

TEST_F(ProfileAPITest, PublicProfileIsRememberedForTheSignIn)
{
    EXPECT_EQ(api.savedPublicProfile(QStringLiteral("u2")), std::nullopt);
    const PublicProfile card = runTask(api.publicProfile(QStringLiteral("u2")));
    EXPECT_EQ(card.login, QStringLiteral("boris"));
    EXPECT_EQ(api.savedPublicProfile(QStringLiteral("u2")), card);
    // An id is one path segment.
    runTask(settle(api.publicProfile(QStringLiteral("../me"))));
    // Resolved as a path, "../me" would reach this address. The count of 1 is the fixture's own
    // request.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 1);
}

} // namespace
