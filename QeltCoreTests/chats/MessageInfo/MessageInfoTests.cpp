#include "MessageInfo/MessageInfoTexts.h"

#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

Date at(const QString& iso) { return *JSONValue::parseISODate(iso); }

MessageInfo::Member member(const char* id, std::optional<QString> delivered, std::optional<QString> read)
{
    return {QString::fromLatin1(id), QString(), std::nullopt, delivered ? std::optional<Date>(at(*delivered)) : std::nullopt,
            read ? std::optional<Date>(at(*read)) : std::nullopt};
}

QStringList ids(const std::vector<MessageInfo::Member>& members)
{
    QStringList out;
    for (const auto& m : members)
        out << m.userId;
    return out;
}

} // namespace

TEST(MessageInfo, ReadsTheServersAnswer)
{
    const MessageInfo info = MessageInfo::fromJSON(JSONValue::fromData(R"({"direct": "1", "members": [
        {"userId": "a", "readAt": "2024-03-10T09:00:00Z", "name": "\ufeff  Анна  \ufeff", "avatarUrl": ""},
        "not an object",
        {"userId": "", "readAt": "2024-03-10T09:00:00Z"},
        {"userId": 7, "deliveredAt": "2024-03-10T08:00:00Z"},
        {"userId": "a", "deliveredAt": "bad date"}
    ]})"));
    EXPECT_TRUE(info.exact); // the server's answer, with or without an "exact" key
    EXPECT_TRUE(info.direct);
    ASSERT_EQ(info.members.size(), 3u);
    EXPECT_EQ(info.members[0].name, QStringLiteral("Анна"));
    EXPECT_EQ(info.members[0].avatarURL, std::nullopt);
    EXPECT_EQ(info.members[0].deliveredAt, info.members[0].readAt); // read counts as delivered
    EXPECT_EQ(info.members[1].userId, QStringLiteral("7"));
    EXPECT_EQ(info.members[2].userId, QStringLiteral("a")); // the same person twice stays twice
    EXPECT_EQ(info.members[2].deliveredAt, std::nullopt);

    const MessageInfo notAnObject = MessageInfo::fromJSON(JSONValue::fromData("[1, 2]"));
    EXPECT_TRUE(notAnObject.exact);
    EXPECT_FALSE(notAnObject.direct);
    EXPECT_TRUE(notAnObject.members.empty());
    EXPECT_EQ(notAnObject.delivery(), ChatDelivery::sent);
    EXPECT_EQ(MessageInfoTexts::deliveredEmpty(notAnObject), MessageInfoTexts::nobodyDelivered);
}

TEST(MessageInfo, GroupsAndTheOverallState)
{
    MessageInfo info;
    info.exact = true;
    info.members = {member("p1", std::nullopt, std::nullopt), member("late", "2024-03-10T08:00:00Z", "2024-03-10T10:00:00Z"),
                    member("d2", "2024-03-10T09:00:00Z", std::nullopt), member("early", "2024-03-10T07:00:00Z", "2024-03-10T09:00:00Z"),
                    member("tie", "2024-03-10T07:00:00Z", "2024-03-10T09:00:00Z"), member("d1", "2024-03-10T08:30:00Z", std::nullopt),
                    member("p0", std::nullopt, std::nullopt)};
    EXPECT_EQ(ids(info.read()), (QStringList{"early", "tie", "late"}));
    EXPECT_EQ(ids(info.deliveredOnly()), (QStringList{"d1", "d2"}));
    EXPECT_EQ(ids(info.pending()), (QStringList{"p1", "p0"}));

    struct Case {
        const char* name;
        std::vector<MessageInfo::Member> members;
        ChatDelivery delivery;
        std::optional<QString> deliveredEmpty; // asked only while nobody is delivered-only
    };
    const std::vector<Case> cases{
        {"nobody", {}, ChatDelivery::sent, MessageInfoTexts::nobodyDelivered},
        {"all read", {member("a", "2024-03-10T08:00:00Z", "2024-03-10T09:00:00Z"), member("b", std::nullopt, "2024-03-10T09:00:00Z")},
         ChatDelivery::read, MessageInfoTexts::allRead},
        {"all delivered, one unread", {member("a", "2024-03-10T08:00:00Z", "2024-03-10T09:00:00Z"), member("b", "2024-03-10T08:00:00Z", std::nullopt)},
         ChatDelivery::delivered, std::nullopt},
        {"one without any time", {member("a", "2024-03-10T08:00:00Z", "2024-03-10T09:00:00Z"), member("b", std::nullopt, std::nullopt)},
         ChatDelivery::sent, MessageInfoTexts::nobodyDelivered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageInfo value;
        value.exact = true;
        value.members = c.members;
        EXPECT_EQ(value.delivery(), c.delivery);
        if (c.deliveredEmpty) {
            EXPECT_EQ(MessageInfoTexts::deliveredEmpty(value), *c.deliveredEmpty);
        }
        value.exact = false;
        EXPECT_EQ(MessageInfoTexts::deliveredEmpty(value), MessageInfoTexts::needsServer);
    }
}

TEST(MessageInfo, TheFallbackFromTheReadState)
{
    const Date created = at(QStringLiteral("2024-03-10T09:00:00Z"));
    struct Case {
        const char* name;
        std::optional<ChatReadState> state;
        bool direct;
        std::size_t members;
        std::optional<QString> deliveredAt, readAt;
    };
    const auto state = [](std::optional<QString> delivered, std::optional<QString> read) {
        return ChatReadState{delivered ? std::optional<Date>(at(*delivered)) : std::nullopt,
                             read ? std::optional<Date>(at(*read)) : std::nullopt};
    };
    const std::vector<Case> cases{
        {"a group has no members", state("2024-03-10T10:00:00Z", "2024-03-10T10:00:00Z"), false, 0, {}, {}},
        {"read after the message", state(std::nullopt, "2024-03-10T10:00:00Z"), true, 1, "2024-03-10T10:00:00Z",
         "2024-03-10T10:00:00Z"},
        {"read a second before, delivered after", state("2024-03-10T09:30:00Z", "2024-03-10T08:59:59Z"), true, 1,
         "2024-03-10T09:30:00Z", std::nullopt},
        {"no state", std::nullopt, true, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageInfo info = MessageInfo::fallback(created, c.state, c.direct, QStringLiteral(" Борис "), std::nullopt);
        EXPECT_FALSE(info.exact);
        EXPECT_EQ(info.direct, c.direct);
        ASSERT_EQ(info.members.size(), c.members);
        if (c.members == 0)
            continue;
        EXPECT_EQ(info.members[0].userId, QStringLiteral("peer"));
        EXPECT_EQ(info.members[0].name, QStringLiteral(" Борис ")); // as given
        EXPECT_EQ(info.members[0].deliveredAt, c.deliveredAt ? std::optional<Date>(at(*c.deliveredAt)) : std::nullopt);
        EXPECT_EQ(info.members[0].readAt, c.readAt ? std::optional<Date>(at(*c.readAt)) : std::nullopt);
    }
}

TEST(MessageInfoTexts, WordsATimeAgainstToday)
{
    const QTimeZone moscow("Europe/Moscow");
    const QTimeZone berlin("Europe/Berlin");
    const auto local = [](const QTimeZone& zone, int y, int mo, int d, int h, int mi) {
        return Date::fromMilliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch());
    };
    struct Case {
        QTimeZone zone;
        Date date, now;
        QString expected;
    };
    const Date noon = local(moscow, 2024, 3, 10, 12, 0);
    const std::vector<Case> cases{
        {moscow, local(moscow, 2024, 3, 10, 9, 5), noon, QStringLiteral("Сегодня, 09:05")},
        {moscow, local(moscow, 2024, 3, 10, 18, 0), noon, QStringLiteral("Сегодня, 18:00")},
        {moscow, local(moscow, 2024, 3, 10, 0, 0), noon, QStringLiteral("Сегодня, 00:00")},
        {moscow, local(moscow, 2024, 3, 9, 23, 59), noon, QStringLiteral("Вчера, 23:59")},
        {moscow, local(moscow, 2024, 3, 5, 14, 30), noon, QStringLiteral("5 марта, 14:30")},
        {moscow, local(moscow, 2023, 3, 5, 14, 30), noon, QStringLiteral("5 марта 2023, 14:30")},
        {moscow, local(moscow, 2023, 12, 31, 22, 10), local(moscow, 2024, 1, 2, 8, 0),
         QStringLiteral("31 декабря 2023, 22:10")},
        // Each instant with its own offset: winter time, worded in summer.
        {berlin, local(berlin, 2024, 1, 15, 9, 0), local(berlin, 2024, 7, 1, 12, 0), QStringLiteral("15 января, 09:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(MessageInfoTexts::when(c.date, c.now, c.zone), c.expected);
    }
}

TEST(MessageInfoTexts, PreviewsAMessageInOneLine)
{
    const auto message = [](std::optional<QString> text, std::vector<std::pair<QString, std::optional<QString>>> files) {
        ChatMessage m;
        m.text = std::move(text);
        for (auto& [kind, name] : files) {
            Attachment a;
            a.kind = kind;
            a.name = name;
            m.attachments.push_back(a);
        }
        return m;
    };
    struct Case {
        ChatMessage message;
        QString expected;
    };
    const std::vector<Case> cases{
        {message(QStringLiteral("  привет \n"), {{QStringLiteral("image"), std::nullopt}}), QStringLiteral("привет")},
        {message(QStringLiteral(" \n "), {{QStringLiteral("file"), QStringLiteral(" отчёт.pdf")}}), QStringLiteral(" отчёт.pdf")},
        {message(std::nullopt, {{QStringLiteral("file"), QString()}}), QStringLiteral("Файл")},
        {message(std::nullopt, {{QStringLiteral("image"), std::nullopt}, {QStringLiteral("file"), std::nullopt}}), QStringLiteral("Фото")},
        {message(std::nullopt, {{QStringLiteral("video"), std::nullopt}}), QStringLiteral("Видео")},
        {message(std::nullopt, {{QStringLiteral("audio"), std::nullopt}}), QStringLiteral("Голосовое сообщение")},
        {message(std::nullopt, {{QStringLiteral("sticker"), std::nullopt}}), QStringLiteral("Сообщение")},
        {message(std::nullopt, {}), QStringLiteral("Сообщение")},
        // A byte order mark is white space to the core's trimming, as it is to the sender's.
        {message(QStringLiteral("\uFEFF \uFEFF"), {{QStringLiteral("image"), std::nullopt}}), QStringLiteral("Фото")},
        {message(QStringLiteral("\uFEFFпривет\u3000"), {}), QStringLiteral("привет")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(MessageInfoTexts::preview(c.message), c.expected);
    }
}
