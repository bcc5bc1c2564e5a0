// The demo mode of the project's local server, which `scripts/run` starts when no
// server address is configured: the printed sign-in works and the family's chats
// are there with their history.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include "Harness/DemoServer.h"

namespace {

// A request with an empty body goes out as GET, one with a body as POST. The spy's wait turns the
// event loop for up to ten seconds, and the reply is freed on return, so only the parsed document
// leaves. The HTTP status is not looked at: an answer that is no JSON gives a null document, whose
// object() and array() are empty, and it is the callers' checks on the contents that fail then.
QJsonDocument exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& body = {})
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body.isEmpty() ? network.get(request) : network.post(request, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // This is an EXPECT because ASSERT returns without a value, which a function with a result
    // does not allow.
    EXPECT_TRUE(finished.wait(10000));
    return QJsonDocument::fromJson(reply->readAll());
}

} // namespace

TEST(DemoServer, SignsInTheDemoUserToAFamilyWithChatsInRussian)
{
    qelt::test::DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    const QString& base = server.base();

    QNetworkAccessManager network;
    const QJsonObject login = exchange(network, QNetworkRequest(QUrl(base + QStringLiteral("/api/auth/login"))),
                                       R"({"login":"anna","password":"demo-parol"})")
                                  .object();
    const QString token = login.value(QStringLiteral("accessToken")).toString();
    // The later requests carry this token as their Bearer header. A refused sign-in or a missing
    // field reads as an empty string, so it ends the test here instead of showing up as empty
    // lists further down.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(login.value(QStringLiteral("user")).toObject().value(QStringLiteral("firstName")), QStringLiteral("Анна"));

    QNetworkRequest chatsRequest(QUrl(base + QStringLiteral("/api/chats")));
    chatsRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray chats = exchange(network, chatsRequest).array();
    QStringList types;
    QStringList sectionKeys;
    QStringList subgroups;
    // A chat with a string systemKey goes to sectionKeys and is kept out of types, so the group
    // count of 3 below leaves the section chats out. The subgroup condition stands apart from that
    // split and looks at type and familyId alone.
    for (const QJsonValue& chat : chats) {
        const QJsonObject row = chat.toObject();
        if (row.value(QStringLiteral("type")).toString() == u"group" && row.value(QStringLiteral("familyId")).toString() == u"fam-petrov")
            subgroups << row.value(QStringLiteral("title")).toString();
        // The community sections' proposals chats are groups told by their system key.
        if (row.value(QStringLiteral("systemKey")).isString())
            sectionKeys << row.value(QStringLiteral("systemKey")).toString();
        else
            types << row.value(QStringLiteral("type")).toString();
    }
    // Sorting makes the comparison independent of the server's order, while list equality still
    // catches a missing, extra or doubled key.
    sectionKeys.sort();
    EXPECT_EQ(sectionKeys, (QStringList{u"announcements"_qs, u"events"_qs, u"suggestions"_qs, u"voting"_qs}));
    EXPECT_GE(types.count(QStringLiteral("direct")), 2);
    // Beside the suggestions chat (the administrators' one is not hers), the group «Семья»
    // and the two subgroups of the family «Петровы».
    EXPECT_EQ(types.count(QStringLiteral("group")), 3);
    subgroups.sort();
    EXPECT_EQ(subgroups, (QStringList{u"Дача в Сосновке"_qs, u"Рецепты бабушки"_qs}));
    // «Новости семьи» is a real channel, not a chat: Дмитрий's, with all five subscribed.
    EXPECT_EQ(types.count(QStringLiteral("channel")), 0);
    QNetworkRequest mineRequest(QUrl(base + QStringLiteral("/api/channels/mine")));
    mineRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray mine = exchange(network, mineRequest).array();
    QJsonObject news;
    // If no channel has the name, news stays empty and both checks below meet undefined values,
    // which fails them.
    for (const QJsonValue& channel : mine) {
        if (channel.toObject().value(QStringLiteral("name")) == QStringLiteral("Новости семьи"))
            news = channel.toObject();
    }
    EXPECT_EQ(news.value(QStringLiteral("ownerId")), QStringLiteral("d4"));
    EXPECT_EQ(news.value(QStringLiteral("_count")).toObject().value(QStringLiteral("members")), 5);

    QNetworkRequest historyRequest(QUrl(base + QStringLiteral("/api/chats/family/messages")));
    historyRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray history = exchange(network, historyRequest).array();
    ASSERT_GE(history.size(), 5);
    EXPECT_TRUE(history.first().toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("день рождения")));

    // A short clip from the dacha, served whole as an MPEG-4 file.
    QJsonObject clip;
    // A message without attachments yields an empty array and is passed over. With several videos
    // the last one found is kept.
    for (const QJsonValue& message : history)
        for (const QJsonValue& attachment : message.toObject().value(QStringLiteral("attachments")).toArray())
            if (attachment.toObject().value(QStringLiteral("kind")) == QStringLiteral("video"))
                clip = attachment.toObject();
    ASSERT_FALSE(clip.isEmpty());
    EXPECT_EQ(clip.value(QStringLiteral("durationMs")).toInt(), 4000);
    // The attachment's url is a path on this server, so the base goes in front. exchange() does
    // not serve here, as it hands back only parsed JSON while the raw bytes and the content type
    // are needed.
    QNetworkRequest fileRequest(QUrl(base + clip.value(QStringLiteral("url")).toString()));
    fileRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::unique_ptr<QNetworkReply> file(network.get(fileRequest));
    QSignalSpy fetched(file.get(), &QNetworkReply::finished);
    ASSERT_TRUE(fetched.wait(10000));
    const QByteArray body = file->readAll();
    EXPECT_EQ(body.size(), clip.value(QStringLiteral("size")).toInt());
    // An MPEG-4 file opens with a box whose first four bytes are its length and the next four its
    // type, so "ftyp" stands at offset 4.
    EXPECT_EQ(body.mid(4, 4), "ftyp");
    EXPECT_EQ(file->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("video/mp4"));

    EXPECT_TRUE(server.stop());
}

// The tree screen's two views of «Петровы» show one family: Анна's own tree holds everyone of
// the family's formal tree, and beside them only her husband's father, who is of his family.
TEST(DemoServer, AnnasOwnTreeAndTheFamilysFormalTreeShowOneFamily)
{
    qelt::test::DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    const QString& base = server.base();
    QNetworkAccessManager network;
    const QString token = exchange(network, QNetworkRequest(QUrl(base + QStringLiteral("/api/auth/login"))),
                                   R"({"login":"anna","password":"demo-parol"})")
                              .object()
                              .value(QStringLiteral("accessToken"))
                              .toString();
    ASSERT_FALSE(token.isEmpty());
    // It captures by reference, so it is usable only while the network, base and token above live.
    // With no body given, exchange() sends a GET.
    const auto get = [&](const QString& path) {
        QNetworkRequest request(QUrl(base + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return exchange(network, request).object();
    };
    const auto names = [](const QJsonArray& persons) {
        QStringList list;
        for (const QJsonValue& p : persons)
            list << p.toObject().value(QStringLiteral("lastName")).toString() + u' '
                    + p.toObject().value(QStringLiteral("firstName")).toString();
        list.sort();
        return list;
    };
    const QStringList own = names(get(QStringLiteral("/api/users/me"))
                                      .value(QStringLiteral("settings")).toObject()
                                      .value(QStringLiteral("relativesTree")).toObject()
                                      .value(QStringLiteral("persons")).toArray());
    const QStringList formal = names(get(QStringLiteral("/api/families/fam-petrov/tree")).value(QStringLiteral("persons")).toArray());
    ASSERT_EQ(formal.size(), 12);
    // Each formal name takes one entry out of this copy, while own stays whole for the lookup.
    // With 12 different formal names, 13 own ones leave a single entry over; a person listed twice
    // in own would leave a second and fail the last check.
    QStringList beside = own;
    for (const QString& name : formal) {
        EXPECT_TRUE(own.contains(name)) << name.toStdString();
        beside.removeOne(name);
    }
    EXPECT_EQ(beside, QStringList{QStringLiteral("Смирнов Пётр")});
}
