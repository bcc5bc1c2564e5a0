// The read-status sheet of a group message over the application's real container, signed
// in to the fake server: it lists who got the message and who read it, and follows the
// chat's "chat:read" events while it is open.

#include "ChatPane/MessageInfoSheet.h"
#include "MessageInfo/MessageInfoStore.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "MessageInfo/MessageInfoTexts.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Alice, Boris and Vera in one group; Alice wrote its only message a minute ago.
std::unique_ptr<TestServer> groupWithAMessage()
{
    const QJsonArray users{
        QJsonObject{{"id", "u1"}, {"login", "alice"}, {"password", "alice-password"}, {"name", "Алиса"}},
        QJsonObject{{"id", "u2"}, {"login", "boris"}, {"password", "boris-password"}, {"name", "Борис"}},
        QJsonObject{{"id", "u3"}, {"login", "vera"}, {"password", "vera-password"}, {"name", "Вера"}}};
    const QJsonObject seed{{"users", users}, {"appVersion", QJsonObject{{"version", "1.0.0"}, {"minVersion", "1.0.0"}}}};
    auto server = TestServer::withSeed(QJsonDocument(seed).toJson());
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "g1"}, {"type", "group"}, {"title", "Дача"}, {"members", QJsonArray{"u1", "u2", "u3"}},
                                {"owner", "u1"}});
    server->control("POST", QStringLiteral("/api/__room/seed"),
                    QJsonObject{{"chatId", "g1"}, {"senderId", "u1"}, {"count", 1},
                                {"startMs", double(QDateTime::currentMSecsSinceEpoch() - 60'000)}});
    return server;
}

// A member reads the chat on their own device: the server marks it and tells the others.
bool readAs(TestServer& server, const QString& userId, const QString& chatId)
{
    const QString token = server.issueTokens(userId).first;
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.baseURL().toString() + QStringLiteral("/chats/%1/read").arg(chatId)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.post(request, QByteArray("{}"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

QStringList rowTitles(const MessageInfoSheet& sheet)
{
    QStringList titles;
    for (const auto& row : sheet.rows())
        titles << row.first;
    return titles;
}

} // namespace

TEST(MessageInfoServer, AGroupMessagesSheetListsWhoReadItAndFollowsTheChatsReadEvents)
{
    TempHome home;
    std::unique_ptr<TestServer> server = groupWithAMessage();
    SignedInApp app(server->baseURL().toString().chopped(4), home.path());
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ChatPane* pane = app.openChat(
        ChatRoute::make(QStringLiteral("g1"), QStringLiteral("Дача"), std::nullopt, QStringLiteral("group")));
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    ASSERT_TRUE(eventually([&] { return room && accepted(*room, QStringLiteral("seed 0")); }));
    const ChatMessage message = *accepted(*room, QStringLiteral("seed 0"));

    pane->handleAction(ChatMessageAction::of(ChatMessageAction::Kind::info), message);
    MessageInfoSheet* sheet = nullptr;
    ASSERT_TRUE(eventually([&] { return (sheet = pane->findChild<MessageInfoSheet*>()) != nullptr; }));
    // Nobody has had it yet: both others wait under "Ещё не доставлено", without a time.
    const auto timeOf = [&](const QString& name) -> std::optional<QString> {
        for (const auto& [title, value] : sheet->rows())
            if (title == name)
                return value;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return rowTitles(*sheet).size() == 2; })) << rowTitles(*sheet).join(u'|').toStdString();
    EXPECT_TRUE(sheet->sectionTitles().contains(MessageInfoTexts::pending));
    EXPECT_TRUE(sheet->notes().contains(MessageInfoTexts::nobodyRead)) << sheet->notes().join(u'|').toStdString();
    EXPECT_EQ(timeOf(QStringLiteral("Борис")), QString());
    EXPECT_EQ(timeOf(QStringLiteral("Вера")), QString());

    // Boris reads the chat elsewhere: while the sheet is open it lists him as read, with a time.
    ASSERT_TRUE(readAs(*server, QStringLiteral("u2"), QStringLiteral("g1")));
    ASSERT_TRUE(eventually([&] { return timeOf(QStringLiteral("Борис")).value_or(QString()).size() > 0; }))
        << rowTitles(*sheet).join(u'|').toStdString();
    EXPECT_FALSE(sheet->notes().contains(MessageInfoTexts::nobodyRead));
    const QStringList titles = rowTitles(*sheet);
    // Read rows come first; Vera still waits, without a time.
    EXPECT_LT(titles.indexOf(QStringLiteral("Борис")), titles.indexOf(QStringLiteral("Вера")));
    EXPECT_EQ(timeOf(QStringLiteral("Вера")), QString());
    EXPECT_TRUE(sheet->sectionTitles().contains(MessageInfoTexts::pending));

    // Closed, it follows nothing more.
    QPointer<MessageInfoSheet> shown(sheet);
    sheet->doneButton()->click();
    ASSERT_TRUE(eventually([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(app.closeChat());
}
