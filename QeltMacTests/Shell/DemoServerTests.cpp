// The demo mode of the project's local server, which `scripts/run` starts when no
// server address is configured: the printed sign-in works and the family's chats
// are there with their history.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Sends a GET when the body is empty and a POST otherwise, then waits for the answer. A timeout is
// recorded but does not stop the caller; an empty or unreadable answer becomes a null document,
// whose object and array are empty, so the caller's own checks fail next.
QJsonDocument exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& body = {})
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body.isEmpty() ? network.get(request) : network.post(request, body));
    // Set up before the event loop runs again, so the end of the request cannot slip by unseen.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(10000));
    return QJsonDocument::fromJson(reply->readAll());
}

} // namespace

TEST(DemoServer, SignsInTheDemoUserToAFamilyWithChatsInRussian)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty());
    QProcess server;
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The server
    // prints the port it got as its first line.
    server.start(node, {QStringLiteral(QELT_SOURCE_DIR "/testserver/server.js"), QStringLiteral("--demo"),
                        QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(10000));
    // Output may come in pieces, so this waits for a whole line; half a port number would give a
    // wrong address. A server that stays quiet for ten seconds ends the test with its error
    // output.
    while (!server.canReadLine())
        ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().constData();
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(server.readLine().trimmed());

    QNetworkAccessManager network;
    const QJsonObject login = exchange(network, QNetworkRequest(QUrl(base + QStringLiteral("/api/auth/login"))),
                                       R"({"login":"anna","password":"demo-parol"})")
                                  .object();
    const QString token = login.value(QStringLiteral("accessToken")).toString();
    // Stops here without a token, since the requests below would only fail for lack of one.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(login.value(QStringLiteral("user")).toObject().value(QStringLiteral("firstName")), QStringLiteral("Анна"));

    QNetworkRequest chatsRequest(QUrl(base + QStringLiteral("/api/chats")));
    chatsRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray chats = exchange(network, chatsRequest).array();
    QStringList types;
    for (const QJsonValue& chat : chats)
        types << chat.toObject().value(QStringLiteral("type")).toString();
    // Direct chats may grow in number, while the group and the channel are counted exactly. An
    // answer that is no array leaves the list empty and fails all three.
    EXPECT_GE(types.count(QStringLiteral("direct")), 2);
    EXPECT_EQ(types.count(QStringLiteral("group")), 1);
    EXPECT_EQ(types.count(QStringLiteral("channel")), 1);

    QNetworkRequest historyRequest(QUrl(base + QStringLiteral("/api/chats/family/messages")));
    historyRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray history = exchange(network, historyRequest).array();
    ASSERT_GE(history.size(), 5);
    EXPECT_TRUE(history.first().toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("день рождения")));

    server.closeWriteChannel(); // the server ends when its input closes
    EXPECT_TRUE(server.waitForFinished(10000));
}
