// The demo's families as their people see them: a family the user creates waits for an
// administrator in the user's own list, as its moderator, and starts with an empty tree;
// what a member proposes reaches an administrator's open queue as it is sent, and an answer to
// an event reaches the other members' open pages.

#include "ChatPaneServerFixture.h"

#include "CommunityServices/CommunityServices.h"

#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

std::optional<Membership> membershipNamed(const MyFamiliesStore& store, const QString& name)
{
    if (!store.items())
        return std::nullopt;
    for (const Membership& membership : *store.items())
        if (membership.family.name == name)
            return membership;
    return std::nullopt;
}

// Another person's client: one JSON request to the demo server, waited for.
class Member {
public:
    Member(QString base, const QString& login, const QString& password) : m_base(std::move(base))
    {
        m_token = send("/api/auth/login", QJsonObject{{"login", login}, {"password", password}})["accessToken"].toString();
    }
    QJsonObject send(const QString& path, const QJsonObject& body)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    bool signedIn() const { return !m_token.isEmpty(); }

private:
    QString m_base;
    QString m_token;
    QNetworkAccessManager m_network;
};

} // namespace

TEST(FamiliesDemo, ACreatedFamilyWaitsInItsCreatorsListAsTheirsAndStartsWithAnEmptyTree)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    const QString name = QStringLiteral("Петровские");

    QString familyId;
    {
        SignedInApp olya(server.base(), home.path());
        ASSERT_TRUE(olya.signIn(QStringLiteral("olya"), QStringLiteral("olya-demo")));
        MyFamiliesStore& families = olya.services->community().current()->myFamilies();
        families.load();
        runTask(families.create(name, QString()));
        ASSERT_TRUE(waitUntil([&] { return membershipNamed(families, name).has_value(); }, patience));
        const Membership created = *membershipNamed(families, name);
        EXPECT_EQ(created.roleBadge(), QStringLiteral("Модератор"));
        EXPECT_EQ(created.statusBadge(), QStringLiteral("На модерации"));
        EXPECT_FALSE(created.canOpen());
        familyId = created.family.id;
    }

    TempHome second;
    SignedInApp dima(server.base(), second.path());
    ASSERT_TRUE(dima.signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));
    const FamiliesAPI api = dima.services->community().current()->familiesAPI();
    runTask(api.approveFamily(familyId));
    const FamilyDetail detail = runTask(api.detail(familyId));
    EXPECT_EQ(detail.countsText(), QStringLiteral("1 участник · 0 в древе"));
}

TEST(FamiliesDemo, AMembersProposedEventAndPollReachAnAdministratorsOpenQueue)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    SignedInApp dima(server.base(), home.path());
    ASSERT_TRUE(dima.signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));
    auto queue = dima.services->community().current()->moderationStore();
    queue->load();
    ASSERT_TRUE(waitUntil([&] { return queue->loaded(); }, patience));
    const auto waiting = [&](const QString& title) {
        return std::any_of(queue->content().begin(), queue->content().end(),
                           [&](const PendingContent& content) { return content.title == title; });
    };

    Member olya(server.base(), QStringLiteral("olya"), QStringLiteral("olya-demo"));
    ASSERT_TRUE(olya.signedIn());
    olya.send("/api/events", QJsonObject{{"title", "Шашлыки у реки"}, {"familyId", "fam-petrov"},
                                         {"startsAt", "2030-06-01T10:00:00.000Z"}});
    EXPECT_TRUE(waitUntil([&] { return waiting(QStringLiteral("Шашлыки у реки")); }, patience));
    olya.send("/api/polls", QJsonObject{{"question", "Кто везёт мангал?"}, {"familyId", "fam-petrov"},
                                        {"options", QJsonArray{"Дима", "Серёжа"}}});
    EXPECT_TRUE(waitUntil([&] { return waiting(QStringLiteral("Кто везёт мангал?")); }, patience));
    queue.reset();
}

TEST(FamiliesDemo, AnAnswerToAnEventReachesAnotherMembersOpenPagesWithoutARefresh)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    SignedInApp dima(server.base(), home.path());
    ASSERT_TRUE(dima.signIn(QStringLiteral("dima"), QStringLiteral("dima-demo")));
    CommunityServices& community = *dima.services->community().current();
    auto list = community.eventsStore(QStringLiteral("fam-petrov"));
    auto details = community.eventDetailsStore(QStringLiteral("ev-late"));
    list->load();
    details->load();
    ASSERT_TRUE(waitUntil([&] { return list->items() && details->details(); }, patience));
    ASSERT_TRUE(details->details()->participants.isEmpty());
    const auto going = [&] {
        for (const FamilyEvent& event : *list->items())
            if (event.id == u"ev-late")
                return event.participantsCount;
        return qint64(-1);
    };
    ASSERT_EQ(going(), 0);

    Member olya(server.base(), QStringLiteral("olya"), QStringLiteral("olya-demo"));
    olya.send("/api/events/ev-late/rsvp", QJsonObject{{"rsvp", "going"}});
    EXPECT_TRUE(waitUntil([&] { return details->details() && details->details()->participants.size() == 1; }, patience));
    EXPECT_TRUE(waitUntil([&] { return going() == 1; }, patience));
    list.reset();
    details.reset();
}

