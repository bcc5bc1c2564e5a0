#include "Push/EndpointFixture.h"

#include "Contacts/ContactAliasAPI080.h"

#include <atomic>

using namespace qelt;
using namespace qelt::test;

namespace {

using V = ContactAliasValidation080;

class ContactAliasEndpointsTest : public EndpointTest {
protected:
    ContactAliasSession080 session()
    {
        const auto s = runTask(ContactAliasAPI080(*client).contactAliasSession080());
        EXPECT_TRUE(s.has_value());
        return s.value_or(ContactAliasSession080{});
    }
    PhoneBookAccessCheck accessCheck()
    {
        return [this] { return access.load(); };
    }
    std::atomic<PhoneBookAccess> access{PhoneBookAccess::granted};
};

template<typename T>
std::optional<V::Case> validation(const Settled<T>& settled)
{
    const auto e = settled.template errorAs<V>();
    return e ? std::optional(e->value()) : std::nullopt;
}

template<typename T>
bool apiCancelled(const Settled<T>& settled)
{
    return settled.cancelled();
}

} // namespace

TEST_F(ContactAliasEndpointsTest, SessionAndTransportRoundTrip)
{
    EXPECT_FALSE(runTask(ContactAliasAPI080(*client).contactAliasSession080()));
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    EXPECT_EQ(s.ownerID, "u1");
    EXPECT_EQ(s.ownershipRevision, cache->scope().generation);

    const ContactAliasTransport080 transport = ContactAliasAPI080(*client).contactAliasTransport080(accessCheck());
    const auto got = runTask(transport.get(s, {}));
    EXPECT_EQ(got.status, 200);
    const auto snapshot = ContactAliasSnapshot080::fromJSON(got.body);
    const auto write = ContactAliasWrite080::fromBaseRevision(snapshot.revision(),
                                                              {ContactAliasEntry080::fromUserId("u2", "Боря")});
    const auto put = runTask(transport.put(write, s, {}));
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(ContactAliasSnapshot080::fromJSON(put.body).revision().decimal(), "1");
    // A stale base is answered 409 and delivered as it is.
    EXPECT_EQ(runTask(transport.put(write, s, {})).status, 409);

    const auto log = featureLog("aliases");
    ASSERT_GE(log.size(), 2);
    const QJsonObject headers = log[1].toObject()["headers"].toObject();
    EXPECT_EQ(headers["cache-control"].toString(), "no-store");
    EXPECT_EQ(log[1].toObject()["body"].toObject()["baseRevision"].toString(), "0");

    const auto source = runTask(ContactAliasAPI080(*client).getContactAliasSource080(s));
    EXPECT_FALSE(source.selected);
    const auto selected = runTask(ContactAliasAPI080(*client).selectContactAliasSource080(source.revision, s));
    EXPECT_EQ(selected.entries().size(), 1u);
}

TEST_F(ContactAliasEndpointsTest, StatusesAndSizes)
{
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    const ContactAliasTransport080 transport = ContactAliasAPI080(*client).contactAliasTransport080(accessCheck());

    server->force("/api/users/me/contact-aliases", answer(500, "<html>oops</html>"));
    const auto html = runTask(transport.get(s, {}));
    EXPECT_EQ(html.status, 500);
    EXPECT_TRUE(html.body.isNull());

    server->force("/api/users/me/contact-aliases", answer(200, jsonOfSize(8388608)));
    EXPECT_EQ(runTask(transport.get(s, {})).status, 200);
    server->force("/api/users/me/contact-aliases", answer(200, jsonOfSize(9000000)));
    const auto big = runTask(settle(transport.get(s, {})));
    const auto error = big.errorAs<APIError>();
    ASSERT_TRUE(error && error->as<APIError::Transport>());
    EXPECT_EQ(error->as<APIError::Transport>()->code, URLErrorCode::dataLengthExceedsMaximum);
    EXPECT_EQ(error->as<APIError::Transport>()->description, "contact alias response too large");

    server->force("/api/users/me/contact-aliases/source",
                  answer(201, R"({"schemaVersion":1,"revision":"0","selected":false,"isCurrentSource":false,"canWrite":false})"));
    EXPECT_EQ(runTask(settle(ContactAliasAPI080(*client).getContactAliasSource080(s))).httpStatus(), 201);

    server->clearRequests();
    const auto maximum = runTask(settle(ContactAliasAPI080(*client).selectContactAliasSource080(
        ContactAliasRevision080::fromDecimal("9223372036854775807"), s)));
    EXPECT_EQ(validation(maximum), V::Case::revision);
    EXPECT_EQ(server->requests().size(), 0);

    server->force("/api/users/me/contact-aliases/source", answer(409, R"({"message":"revision"})"));
    const auto conflict = runTask(settle(ContactAliasAPI080(*client).selectContactAliasSource080(ContactAliasRevision080::fromDecimal("0"), s)));
    EXPECT_EQ(conflict.httpStatus(), 409);
}

TEST_F(ContactAliasEndpointsTest, PhoneBookAccessGuardsWrites)
{
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    const ContactAliasTransport080 transport = ContactAliasAPI080(*client).contactAliasTransport080(accessCheck());
    const auto write = ContactAliasWrite080::fromBaseRevision(ContactAliasRevision080::fromDecimal("0"), {});

    for (PhoneBookAccess refused : {PhoneBookAccess::limited, PhoneBookAccess::denied}) {
        access = refused;
        server->clearRequests();
        EXPECT_EQ(validation(runTask(settle(transport.put(write, s, {})))), V::Case::permission);
        EXPECT_EQ(validation(runTask(settle(ContactAliasAPI080(*client).matchContacts080({"+79990001234"}, s, accessCheck())))),
                  V::Case::permission);
        EXPECT_EQ(server->requests().size(), 0);
    }

    // Withdrawn while the write is in flight: the answer is dropped.
    access = PhoneBookAccess::granted;
    server->force("/api/users/me/contact-aliases", answer(200, R"({"schemaVersion":1,"revision":"1","entries":[]})", 400));
    auto putting = settle(transport.put(write, s, {}));
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/users/me/contact-aliases") == 1; }));
    access = PhoneBookAccess::denied;
    EXPECT_EQ(validation(runTask(std::move(putting))), V::Case::permission);
}

TEST_F(ContactAliasEndpointsTest, StaleSessionsAreCancelledWithoutTraffic)
{
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    const ContactAliasTransport080 transport = ContactAliasAPI080(*client).contactAliasTransport080(accessCheck());

    ContactAliasSession080 otherOwner = s;
    otherOwner.ownerID = "u2";
    ContactAliasSession080 oldToken = s;
    oldToken.authenticationRevision += 1;
    ContactAliasSession080 noOwner = s;
    noOwner.ownerID.clear();
    for (const auto& stale : {otherOwner, oldToken, noOwner}) {
        server->clearRequests();
        EXPECT_TRUE(apiCancelled(runTask(settle(transport.get(stale, {})))));
        EXPECT_TRUE(apiCancelled(runTask(settle(ContactAliasAPI080(*client).getContactAliasSource080(stale)))));
        EXPECT_EQ(server->requests().size(), 0);
    }

    // Signed out while the read is in flight.
    server->force("/api/users/me/contact-aliases", answer(200, R"({"schemaVersion":1,"revision":"1","entries":[]})", 400));
    auto reading = settle(transport.get(s, {}));
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/users/me/contact-aliases") == 1; }));
    signOut();
    EXPECT_TRUE(apiCancelled(runTask(std::move(reading))));
}

TEST_F(ContactAliasEndpointsTest, MatchSendsBatchesOf2000InOrder)
{
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    QStringList phones;
    for (int i = 0; i < 4001; ++i)
        phones << QStringLiteral("+7 912 %1").arg(i, 7, 10, QLatin1Char('0'));
    phones[0] = "8 (999) 000-00-01";
    phones[2000] = "+79990000002";
    phones[4000] = "9990000003";
    const auto matches = runTask(ContactAliasAPI080(*client).matchContacts080(phones, s, accessCheck()));
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].id, "p0001");
    EXPECT_EQ(matches[0].login, std::optional<QString>("user0001"));
    EXPECT_EQ(matches[0].lastName, std::nullopt);
    EXPECT_EQ(matches[2].id, "p0003");

    const QJsonArray batches = featureLog("match");
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].toObject()["count"].toInt(), 2000);
    EXPECT_EQ(batches[1].toObject()["count"].toInt(), 2000);
    EXPECT_EQ(batches[2].toObject()["count"].toInt(), 1);
    EXPECT_EQ(batches[1].toObject()["first"].toString(), "+79990000002");
    EXPECT_EQ(batches[2].toObject()["first"].toString(), "9990000003");

    EXPECT_TRUE(runTask(ContactAliasAPI080(*client).matchContacts080({}, s, accessCheck())).empty());
}

TEST_F(ContactAliasEndpointsTest, MatchAnswerValidation)
{
    signIn(QStringLiteral("u1"));
    const ContactAliasSession080 s = session();
    const QStringList phones{"+79990001111", "+79990002222"};
    struct Case {
        const char* name;
        QByteArray answer;
        std::optional<V::Case> refused;
        std::optional<qint64> status = std::nullopt;
    };
    const std::vector<Case> cases{
        {"empty", "[]", std::nullopt},
        {"null names", R"([{"id":"a","phone":"+79990001111","firstName":null,"login":"l"}])", std::nullopt},
        {"more than asked", R"([{"id":"a","phone":"+79990001111"},{"id":"b","phone":"+79990002222"},{"id":"c","phone":"+79990002222"}])", V::Case::entries},
        {"not an array", R"({"id":"a"})", V::Case::entries},
        {"numeric id", R"([{"id":5,"phone":"+79990001111"}])", V::Case::entries},
        {"system", R"([{"id":"vamo-system","phone":"+79990001111"}])", V::Case::entries},
        {"foreign phone", R"([{"id":"a","phone":"+79990003333"}])", V::Case::entries},
        {"no phone", R"([{"id":"a"}])", V::Case::entries},
        {"bad id", R"([{"id":" a","phone":"+79990001111"}])", V::Case::userID},
        {"duplicate", R"([{"id":"a","phone":"+79990001111"},{"id":"a","phone":"+79990002222"}])", V::Case::duplicate},
        {"numeric name", R"([{"id":"a","phone":"+79990001111","lastName":7}])", V::Case::entries},
        {"refused", R"({"message":"no"})", std::nullopt, 403},
    };
    for (const Case& c : cases) {
        server->force("/api/users/match-contacts", answer(c.status.value_or(200), c.answer));
        const auto settled = runTask(settle(ContactAliasAPI080(*client).matchContacts080(phones, s, accessCheck())));
        EXPECT_EQ(validation(settled), c.refused) << c.name;
        if (c.status) {
            EXPECT_EQ(settled.httpStatus(), c.status) << c.name;
        } else if (!c.refused) {
            EXPECT_TRUE(settled.value.has_value()) << c.name;
        }
    }
    server->force("/api/users/match-contacts", answer(201, R"([{"id":"a","phone":"+79990001111"}])"));
    EXPECT_EQ(runTask(ContactAliasAPI080(*client).matchContacts080(phones, s, accessCheck())).size(), 1u);
    EXPECT_EQ(validation(runTask(settle(ContactAliasAPI080(*client).matchContacts080({"+7", "нет"}, s, accessCheck())))), V::Case::entries);

    // The same user in two batches.
    QStringList many;
    for (int i = 0; i < 2001; ++i)
        many << QStringLiteral("+7912%1").arg(i, 7, 10, QLatin1Char('0'));
    many[0] = "+79990004444";
    many[2000] = "+7 999 000 4444";
    EXPECT_EQ(validation(runTask(settle(ContactAliasAPI080(*client).matchContacts080(many, s, accessCheck())))), V::Case::duplicate);
}
