#include "Runtime/Showcase.h"

#include <QtCore/QBuffer>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {
DemoRequest requestOf(const char* method, const char* url, const QByteArray& body, bool withBody = true)
{
    QByteArray copy = body;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return DemoRequest::fromRequest(method, QUrl(QString::fromLatin1(url)), withBody ? &buffer : nullptr);
}
} // namespace

TEST(Showcase, InterceptsOnlyTheDiscardPortOfLoopback)
{
    EXPECT_TRUE(Showcase::intercepts(QUrl(QStringLiteral("http://127.0.0.1:9/api/chats"))));
    EXPECT_TRUE(Showcase::intercepts(QUrl(QStringLiteral("https://127.0.0.1:9/"))));
    EXPECT_FALSE(Showcase::intercepts(QUrl(QStringLiteral("http://127.0.0.1:8080/api/chats"))));
    EXPECT_FALSE(Showcase::intercepts(QUrl(QStringLiteral("http://localhost:9/api/chats"))));
    EXPECT_FALSE(Showcase::intercepts(QUrl()));
}

TEST(Showcase, AnswersEveryRequestWithServerUnavailable)
{
    ShowcaseNetworkManager network;
    QNetworkRequest login(QUrl(QStringLiteral("http://127.0.0.1:9/api/auth/login")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(login, QByteArray(R"({"login":"a","password":"b"})")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    const JSONValue body = JSONValue::fromData(reply->readAll());
    EXPECT_EQ(body[QStringLiteral("message")].stringValue(), QStringLiteral("Витрина: сервер недоступен"));
    EXPECT_EQ(body[QStringLiteral("statusCode")].intValue(), 503);
}

TEST(Showcase, ReadsTheRequestItAnswers)
{
    const DemoRequest list = requestOf("", "http://127.0.0.1:9/api/chats?limit=5&limit=7&flag", {}, false);
    EXPECT_EQ(list.method, QStringLiteral("GET"));
    EXPECT_EQ(list.path, QStringLiteral("/chats"));
    EXPECT_EQ(list.query.value(QStringLiteral("limit")), QStringLiteral("7"));
    EXPECT_TRUE(list.query.contains(QStringLiteral("flag")));
    EXPECT_EQ(list.query.value(QStringLiteral("flag")), QString());
    EXPECT_EQ(list.body, std::nullopt);
    EXPECT_TRUE(list.params.isEmpty());
    EXPECT_EQ(requestOf("GET", "http://127.0.0.1:9/api", {}).path, QString());
    EXPECT_EQ(requestOf("GET", "http://127.0.0.1:9/other", {}).path, QStringLiteral("/other"));

    const DemoRequest post = requestOf("POST", "http://127.0.0.1:9/api/auth/login", R"({"login":"a"})");
    ASSERT_TRUE(post.body);
    EXPECT_EQ((*post.body)[QStringLiteral("login")].stringValue(), QStringLiteral("a"));
    EXPECT_EQ(requestOf("POST", "http://127.0.0.1:9/x", "not json").body, std::nullopt);
    EXPECT_TRUE(requestOf("POST", "http://127.0.0.1:9/x", "").body->isNull());
    // A body of many read pieces is read whole, however large.
    const QByteArray huge = '"' + QByteArray(3 << 20, 'x') + '"';
    const std::optional<JSONValue> read = requestOf("POST", "http://127.0.0.1:9/x", huge).body;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stringValue().value_or(QString()).size(), 3 << 20);
    EXPECT_EQ(demoAnswer(post).status, 503);
}

TEST(Showcase, TheDemoSessionStartsWithTheSampleProfile)
{
    DemoSession session;
    ASSERT_TRUE(session.user());
    const User user = *session.user();
    EXPECT_EQ(user.id, QStringLiteral("demo-me"));
    EXPECT_EQ(user.phone, QString());
    EXPECT_EQ(user.birthDate, (BirthDay{1988, 4, 17}));
    EXPECT_EQ(user.gender, QStringLiteral("male"));
    EXPECT_FALSE(user.isAdmin || user.readOnly || user.isSystemAccount);
    QSignalSpy changed(&session, &DemoSession::userChanged);
    User other = user;
    other.firstName = QStringLiteral("Пётр");
    session.setUser(other);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session.user()->firstName, QStringLiteral("Пётр"));
}

TEST(Showcase, TheSharedDemoSessionIsOneAndStartsWithTheSampleProfile)
{
    DemoSession& shared = DemoSession::shared();
    EXPECT_EQ(&shared, &DemoSession::shared());
    ASSERT_TRUE(shared.user());
    EXPECT_EQ(shared.user()->id, QStringLiteral("demo-me"));
}
