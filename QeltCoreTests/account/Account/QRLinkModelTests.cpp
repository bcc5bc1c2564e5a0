/*
 * Drives sign-in by QR code against the fake server. start() asks for a link, shows its code and
 * keeps a wait request open; a confirmation hands the answer to a callback that signs the session
 * in, an expired or unknown link is replaced by a new one, and other failures are waited out. The
 * fixture supplies that callback and the pause between attempts, recording both, and plays the
 * phone through the server's control addresses. The loop runs on after start() returns, so the
 * tests poll for conditions instead of checking straight away.
 */
#include "Account/QRLinkModel.h"

#include "Account/AccountFixture.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {

using test::runTask;

namespace {

using Phase = QRLinkModel::Phase;

} // namespace

class QRLinkModelTest : public test::AccountTest {
protected:
    QRLinkModelTest()
    {
        // Both callbacks capture the fixture, so they may run only while its members are alive;
        // the destructor sees to that.
        model = std::make_unique<QRLinkModel>(
            *client,
            [this](JSONValue answer) -> QCoro::Task<void> {
                // The copy is taken before the next line moves the answer away. It lets a test
                // tell "no answer came" from "an answer came but signed nobody in".
                signedInAnswers.push_back(answer);
                co_await QRLinkModel::finishLinkSignIn(std::move(answer), tokens, *client, *session);
            },
            [this](std::chrono::milliseconds pause, CancelToken) -> QCoro::Task<void> {
                // Returns at once, so retries cost no real time and only the requested length is
                // checked.
                pauses.push_back(pause);
                co_return;
            });
    }

    ~QRLinkModelTest() override
    {
        // Dropping the model may leave a loop still winding down, and its callbacks use the
        // fixture's tokens and session. The count is static, so it can still be read once the
        // model is gone.
        model.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return QRLinkModel::loopsInFlight() == 0; }, 15000));
    }

    // The phone's side.
    void phone(const char* what, QJsonObject body = {})
    {
        runTask(client->post(QStringLiteral("/__devicelink/") + QString::fromLatin1(what),
                             JSONValue::fromData(QJsonDocument(body).toJson()), false));
    }
    QJsonArray links()
    {
        const JSONValue answer = runTask(client->get(QStringLiteral("/__devicelink/links")));
        return QJsonDocument::fromJson(answer.encoded()).object().value("links").toArray();
    }
    int waits() { return int(server->requests().size()); }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }
    bool showing() { return model->phase().kind == Phase::Kind::showing; }

    std::unique_ptr<QRLinkModel> model;
    std::vector<JSONValue> signedInAnswers;
    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(QRLinkModelTest, ShowsTheCodeAndSignsInWhenThePhoneConfirms)
{
    EXPECT_EQ(model->phase(), Phase::loading());
    model->start();
    ASSERT_TRUE(waitFor([&] { return showing(); }));
    EXPECT_TRUE(model->phase().text.startsWith(QStringLiteral("vamo-link:link-1:")));
    // Showing the code and holding the wait request are separate moments; the phone confirms only
    // after both have been seen.
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));

    phone("confirm", {{"userId", "u1"}});
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
    EXPECT_EQ(model->phase(), Phase::done());
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->id, QStringLiteral("u1"));
    EXPECT_FALSE(model->isRunning());
    // The wait carried no bearer.
    for (const QJsonValue r : server->requests(QStringLiteral("/api/auth/link/link-1/wait")))
        EXPECT_FALSE(r.toObject().value("headers").toObject().contains("authorization"));
}

// The phone confirmed, but the keychain will not keep the tokens: the panel says so.
TEST_F(QRLinkModelTest, TokensTheKeychainWillNotKeepFailTheCodeWithTheirText)
{
    model->start();
    ASSERT_TRUE(waitFor([&] { return showing(); }));
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));
    // The lock goes on once the wait is already open, so the failure falls on saving the tokens
    // and not on getting the code.
    keychain.setLocked(true, true);
    phone("confirm", {{"userId", "u1"}});
    ASSERT_TRUE(waitFor([&] { return model->phase().kind == Phase::Kind::failed; }));
    keychain.setLocked(false, false);
    EXPECT_EQ(model->phase(), Phase::failed(AuthSession::tokensNotSavedText));
    EXPECT_NE(session->status(), AuthSession::Status::authenticated);
}

TEST_F(QRLinkModelTest, RenewsAnExpiredCode)
{
    std::vector<Phase> seen;
    QObject::connect(model.get(), &QRLinkModel::phaseChanged, [&] { seen.push_back(model->phase()); });
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));
    // Kept for comparison: the phase is "showing" for the old code too, so only a different text
    // proves the renewal.
    const QString first = model->phase().text;

    phone("expire");
    ASSERT_TRUE(waitFor([&] { return showing() && model->phase().text != first; }));
    EXPECT_TRUE(model->phase().text.startsWith(QStringLiteral("vamo-link:link-2:")));
    // Progress in between.
    ASSERT_GE(seen.size(), 3u);
    // The last phase seen is the second code, so the one before it must be the loading step
    // between the two codes.
    EXPECT_EQ(seen[seen.size() - 2], Phase::loading());

    phone("confirm", {{"userId", "u3"}});
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
    EXPECT_EQ(session->user()->id, QStringLiteral("u3"));
}

TEST_F(QRLinkModelTest, ANotFoundLinkIsRenewedAndOtherFailuresWaitAgain)
{
    // The forced 500 serves one request. The second wait gets the server's normal handling and
    // stays open, so the count settles at two with a single pause of 2000 ms, still on the first
    // link.
    server->force(QStringLiteral("/api/auth/link/link-1/wait"), test::answer(500, "{}"));
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 2; }));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    EXPECT_TRUE(model->phase().text.startsWith(QStringLiteral("vamo-link:link-1:")));

    // Starting again takes a new link, link-2, whose wait is answered 404. That leads to link-3
    // without a pause, so the number of pauses stays at one.
    model->cancel();
    server->force(QStringLiteral("/api/auth/link/link-2/wait"), test::answer(404, "{}"));
    model->start();
    ASSERT_TRUE(waitFor([&] { return showing() && model->phase().text.startsWith(QStringLiteral("vamo-link:link-3:")); }));
    EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(QRLinkModelTest, AnUnknownStatusWaitsAgainAtOnce)
{
    // The last argument lets this answer serve two requests; the third wait is held open. "OK" in
    // capitals is not the status that signs in, and it causes neither a pause nor a new code.
    server->force(QStringLiteral("/api/auth/link/link-1/wait"),
                  test::TestServer::Answer(200, R"({"status": "OK"})", {}, 0, {}, 2));
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 3; }));
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(showing());
    EXPECT_TRUE(signedInAnswers.empty());
}

TEST_F(QRLinkModelTest, AStartWithoutALinkIsNotSupported)
{
    // An empty link id, a missing code, an empty body and text that is not JSON all end in the
    // same phase, though the status is 200.
    const std::vector<QByteArray> bodies{R"({"linkId": "", "qr": "x"})", R"({"linkId": "l"})", "", "not json"};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        server->force(QStringLiteral("/api/auth/link/start"), test::answer(200, body));
        model->start();
        ASSERT_TRUE(waitFor([&] { return model->phase().kind == Phase::Kind::failed; }));
        EXPECT_EQ(model->phase(), Phase::failed(QRLinkModel::notSupported));
        model->cancel();
    }
    // With an error status the panel shows the message the server sent instead of the fixed text.
    server->force(QStringLiteral("/api/auth/link/start"), test::answer(503, R"({"message": "Сервис недоступен"})"));
    model->start();
    ASSERT_TRUE(waitFor([&] { return model->phase() == Phase::failed(QStringLiteral("Сервис недоступен")); }));
}

TEST_F(QRLinkModelTest, ANumericLinkIdIsWaitedOnAsItsText)
{
    // The id arrives as a number and has to become the path segment "42" for the wait to reach the
    // address forced below.
    server->force(QStringLiteral("/api/auth/link/start"), test::answer(200, R"({"linkId": 42, "qr": "code"})"));
    server->force(QStringLiteral("/api/auth/link/42/wait"), test::answer(200, R"({"status": "expired"})"));
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/42/wait")).size() == 1; }));
    // The forced code reads "code", so this prefix can only belong to the link that replaced it
    // after "expired".
    ASSERT_TRUE(waitFor([&] { return showing() && model->phase().text.startsWith(QStringLiteral("vamo-link:")); }));
}

TEST_F(QRLinkModelTest, CancellingEndsTheLoopAndRestartingLeavesOne)
{
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));
    const Phase shown = model->phase();
    // A second start without a cancel abandons link-1 and goes on with link-2.
    model->start();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-2/wait")).size() == 1; }));
    model->cancel();
    // Cancelling ends the waiting but leaves the phase as it was, so the second code is still the
    // one showing.
    EXPECT_EQ(model->phase().kind, Phase::Kind::showing);
    EXPECT_NE(model->phase(), shown);
    // The phone confirms the abandoned links: nobody signs in.
    phone("confirm", {{"userId", "u1"}, {"linkId", "link-1"}});
    phone("confirm", {{"userId", "u1"}, {"linkId", "link-2"}});
    // There is no event to wait for when nothing should happen, so a late answer gets a fixed 200
    // ms to turn up.
    QTest::qWait(200);
    EXPECT_TRUE(signedInAnswers.empty());
    EXPECT_NE(session->status(), AuthSession::Status::authenticated);
}

TEST_F(QRLinkModelTest, AnAnswerWithoutBothTokensSignsNobodyIn)
{
    // The refresh token is missing. The access token must not be kept on its own either, or half a
    // sign-in would remain.
    runTask(QRLinkModel::finishLinkSignIn(JSONValue::fromData(R"({"status": "ok", "accessToken": "a"})"), tokens,
                                          *client, *session));
    EXPECT_FALSE(tokens.accessToken());
    EXPECT_NE(session->status(), AuthSession::Status::authenticated);
}

} // namespace qelt
