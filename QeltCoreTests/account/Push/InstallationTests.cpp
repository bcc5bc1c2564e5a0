/*
 * Covers the installation report from its value types up to the transport that sends it. The value
 * tests need no server: they build encoded payloads, acknowledgements and tokens, change one thing
 * at a time and compare the category of the refusal. The fixture tests sign in with a chosen
 * token, take a session from the client and send a report bound to that session to the test
 * server. The session has to be taken after the sign-in it belongs to, because it carries the
 * owner, a key derived from the token's session id, and two revision counters.
 */
#include "Push/EndpointFixture.h"

#include "Push/InstallationAPI077.h"
#include "Push/InstallationPayload077.h"
#include "Push/PushIdentifier.h"

using namespace qelt;
using namespace qelt::test;

namespace {

using V = InstallationValidation077;
using Result = InstallationTransportResult077;

// A payload that decodes without refusal, so a test can change one field and know the cause of
// what follows. The version name and code are set together, since a name without a code is
// refused. The capabilities are listed in sorted order because decoding sorts them, and the round
// trip compares the lists as they stand.
InstallationPayload077 payload(qint64 sequence = 1)
{
    InstallationPayload077 p;
    p.installationID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    p.reportSequence = sequence;
    p.snapshot.platform = InstallationSnapshot077::Platform::macos;
    p.snapshot.versionName = "2.4.1";
    p.snapshot.versionCode = 310;
    p.snapshot.channel = InstallationSnapshot077::Channel::site;
    p.snapshot.capabilities = {"clientVersion.v1", "installationMetadata.v1"};
    return p;
}

// Reduces a call to the category it was refused with, where nullopt means that no validation error
// was caught. Malformed JSON raises another type, so the tests check that separately with
// EXPECT_THROW.
template<typename F>
std::optional<V::Case> refusal(F&& make)
{
    const std::optional<V> refused = test::thrownBy<V>(std::forward<F>(make));
    return refused ? std::optional<V::Case>(refused->value()) : std::nullopt;
}

class InstallationTest : public EndpointTest {
protected:
    // The session id travels inside the access token, so signing in must come before the session
    // is asked for. If no session comes back, the expectation records the failure and an empty
    // session is returned, which lets the test go on without reading an empty optional.
    InstallationSession077 signInWithSession(const QString& user = "u1", const QString& sid = "sess-1")
    {
        signInAs(user, tokenFor(user, sid));
        const auto s = runTask(InstallationAPI077(*client).installationSession077());
        EXPECT_TRUE(s.has_value());
        return s.value_or(InstallationSession077{});
    }
    // Takes the sequence from the payload itself, so the body and the request agree. Tests that
    // need them to differ build the request by hand.
    Result report(const InstallationSession077& session, const InstallationPayload077& p)
    {
        return runTask(InstallationAPI077(*client).reportInstallation077(InstallationRequest077{session, p.encoded(), p.reportSequence}));
    }
};

} // namespace

TEST(InstallationValuesTest, PushIdentifiers)
{
    EXPECT_TRUE(isPushIdentifier(u"abc_DEF-123"));
    // 128 characters is the longest identifier accepted; 129 is the first length refused.
    EXPECT_TRUE(isPushIdentifier(QString(128, u'a')));
    EXPECT_FALSE(isPushIdentifier(QString(129, u'a')));
    EXPECT_FALSE(isPushIdentifier(u""));
    EXPECT_FALSE(isPushIdentifier(u"a b"));
    // A letter in Unicode but outside ASCII, so a general "is this a letter" check would wrongly
    // let it through.
    EXPECT_FALSE(isPushIdentifier(u"ё"));
}

TEST(InstallationValuesTest, BindingKeys)
{
    // Both pairs join to the same text, "abc". The keys can differ only if the derivation keeps
    // the boundary between owner and session id.
    const auto a = InstallationSession077::sessionKey("ab", "c", 1, 2);
    const auto b = InstallationSession077::sessionKey("a", "bc", 1, 2);
    EXPECT_NE(a.bindingKey, b.bindingKey);
    // The pattern ends in \z and not $, because $ would also match before a trailing newline.
    EXPECT_TRUE(QRegularExpression("\\A[0-9a-f]{64}\\z").match(a.bindingKey).hasMatch());
    // Only the last number differs, so comparing two sessions has to take it into account and not
    // just the binding key.
    EXPECT_NE(a, InstallationSession077::sessionKey("ab", "c", 1, 3));
    EXPECT_EQ(InstallationSession077::sessionKey("ёж", "ключ", 0, 0).bindingKey.size(), 64);
    EXPECT_EQ(refusal([] { InstallationSession077::sessionKey("", "s", 0, 0); }), V::Case::value);
    EXPECT_EQ(refusal([] { InstallationSession077::sessionKey("o", "", 0, 0); }), V::Case::value);
    // The installation id must be a lower-case UUID and nothing else. The second call adds a
    // newline at the end, which a pattern closed with $ would accept.
    EXPECT_EQ(refusal([&] { PushAcknowledgedBinding077::fromSession(a, "0F8FAD5B-D9CB-469F-A165-70867728950E"); }),
              V::Case::value);
    EXPECT_EQ(refusal([&] { PushAcknowledgedBinding077::fromSession(a, "0f8fad5b-d9cb-469f-a165-70867728950e\n"); }),
              V::Case::value);
}

TEST(InstallationValuesTest, SignedSessionIdentifiers)
{
    // sid is the expected result for owner u1, and nullopt means the token yields no session id.
    struct Case {
        const char* name;
        QString token;
        std::optional<QString> sid;
    };
    // The token of u2 is well formed but names another subject, so it gives u1 nothing. The alg
    // must be there, must not be empty and must not be "none" in either spelling tried. The sid
    // has to be a string without spaces, of 256 characters at most. The later rows break the shape
    // of the token itself: a missing third segment, base64 padding, a payload that is an array,
    // and a length pushed up by 16,384 extra characters.
    const std::vector<Case> cases{
        {"valid", tokenFor("u1", "sess-1"), "sess-1"},
        {"other subject", tokenFor("u2", "sess-1"), std::nullopt},
        {"alg NONE", jwt(R"({"alg":"NONE"})", R"({"sub":"u1","sid":"s"})"), std::nullopt},
        {"alg none", jwt(R"({"alg":"none"})", R"({"sub":"u1","sid":"s"})"), std::nullopt},
        {"alg empty", jwt(R"({"alg":""})", R"({"sub":"u1","sid":"s"})"), std::nullopt},
        {"no alg", jwt(R"({"typ":"JWT"})", R"({"sub":"u1","sid":"s"})"), std::nullopt},
        {"no sid", jwt(R"({"alg":"HS256"})", R"({"sub":"u1"})"), std::nullopt},
        {"sid with space", tokenFor("u1", "a b"), std::nullopt},
        {"sid 256", tokenFor("u1", QString(256, u's')), QString(256, u's')},
        {"sid 257", tokenFor("u1", QString(257, u's')), std::nullopt},
        {"numeric sid", jwt(R"({"alg":"HS256"})", R"({"sub":"u1","sid":5})"), std::nullopt},
        {"two segments", tokenSegment(R"({"alg":"HS256"})") + "." + tokenSegment(R"({"sub":"u1","sid":"s"})"), std::nullopt},
        {"empty signature", tokenFor("u1", "s").chopped(4), std::nullopt},
        {"padded", tokenFor("u1", "s") + "=", std::nullopt},
        {"payload not object", jwt(R"({"alg":"HS256"})", "[1]"), std::nullopt},
        {"too long", tokenFor("u1", "s") + QString(16384, u'a'), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signedSessionID(c.token, u"u1"), c.sid) << c.name;
    // The decoded text is 7 bytes long, so a limit of 5 refuses it and a limit of 1,024 lets it
    // through.
    EXPECT_FALSE(decodeTokenSegment(tokenSegment(R"({"a":1})"), 5));
    EXPECT_TRUE(decodeTokenSegment(tokenSegment(R"({"a":1})"), 1024));
}

TEST(InstallationValuesTest, PayloadDecoding)
{
    const InstallationPayload077 p = payload();
    EXPECT_EQ(InstallationPayload077::decode(p.encoded()), p);
    // Each edit starts again from the encoded valid payload, so rows don't affect one another and
    // a refusal comes from that row's change alone.
    const auto body = [&](const std::function<QJsonObject(QJsonObject)>& edit) {
        return QJsonDocument(edit(QJsonDocument::fromJson(p.encoded()).object())).toJson(QJsonDocument::Compact);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<V::Case> refused;
    };
    // Replaces a whole top-level member. That is why the rows that change one permission spell out
    // all three.
    const auto set = [&](const char* key, QJsonValue value) {
        return body([=](QJsonObject o) { o[key] = value; return o; });
    };
    // Keeps the inner schemaVersion at 1, so the outcome depends on the list alone.
    const auto caps = [&](QJsonArray supported) {
        return set("capabilities", QJsonObject{{"schemaVersion", 1}, {"supported", supported}});
    };
    // The categories divide the work: fields for a wrong set of members or a wrong container,
    // schema for a version number other than 1, value for content that breaks a rule. The sequence
    // bounds are written into the text as digits: 9007199254740991, which is 2^53 - 1, passes and
    // the next integer does not. The 8,193 spaces would not parse as JSON either, so getting
    // bodySize shows that the length is checked before parsing.
    const std::vector<Case> cases{
        {"extra key", set("extra", 1), V::Case::fields},
        {"no permissions", body([](QJsonObject o) { o.remove("permissions"); return o; }), V::Case::fields},
        {"capabilities array", set("capabilities", QJsonArray{}), V::Case::fields},
        {"no device model", body([](QJsonObject o) { o.remove("deviceModel"); return o; }), std::nullopt},
        {"schema 2", set("schemaVersion", 2), V::Case::schema},
        {"schema text", set("schemaVersion", "1"), V::Case::value},
        {"schema 1.0", QByteArray(p.encoded()).replace("\"schemaVersion\":1}", "\"schemaVersion\":1.0}"), std::nullopt},
        {"unsorted", caps({"pushRegistration.v1", "clientVersion.v1"}), std::nullopt},
        {"twice", caps({"clientVersion.v1", "clientVersion.v1"}), V::Case::value},
        {"unknown capability", caps({"x.v1"}), V::Case::value},
        {"no capabilities", caps({}), std::nullopt},
        {"null notifications", set("permissions", QJsonObject{{"notifications", QJsonValue::Null}, {"camera", "denied"}, {"microphone", "authorized"}}), std::nullopt},
        {"unknown permission", set("permissions", QJsonObject{{"notifications", "maybe"}, {"camera", "denied"}, {"microphone", "authorized"}}), V::Case::value},
        {"name without code", set("versionCode", QJsonValue::Null), V::Case::value},
        {"one-part version", set("versionName", "2"), V::Case::value},
        {"code 0", set("versionCode", 0), V::Case::value},
        {"ios on play", body([](QJsonObject o) { o["platform"] = "ios"; o["channel"] = "play"; return o; }), V::Case::value},
        {"macos on appstore", set("channel", "appstore"), std::nullopt},
        {"sequence max", QByteArray(p.encoded()).replace("\"reportSequence\":1", "\"reportSequence\":9007199254740991"), std::nullopt},
        {"sequence over", QByteArray(p.encoded()).replace("\"reportSequence\":1", "\"reportSequence\":9007199254740992"), V::Case::value},
        {"upper-case id", set("installationId", "0F8FAD5B-D9CB-469F-A165-70867728950E"), V::Case::value},
        {"array", "[]", V::Case::fields},
        {"too big", QByteArray(8193, ' '), V::Case::bodySize},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { InstallationPayload077::decode(c.bytes); }), c.refused) << c.name;
    // Decoding puts the capabilities in order, so two payloads that list the same ones differently
    // compare equal.
    EXPECT_EQ(InstallationPayload077::decode(caps({"pushRegistration.v1", "clientVersion.v1"})).snapshot.capabilities,
              (QStringList{"clientVersion.v1", "pushRegistration.v1"}));
    // A bare number is a parse error, while the "[]" row above is refused as fields.
    EXPECT_THROW(InstallationPayload077::decode("12"), JSONParseError);
    const QByteArray noModel = body([](QJsonObject o) { o.remove("deviceModel"); return o; });
    // A missing device model is accepted but written back as an explicit null, so encoding a
    // decoded payload need not reproduce the bytes that came in.
    EXPECT_TRUE(InstallationPayload077::decode(noModel).encoded().contains("\"deviceModel\":null"));
}

TEST(InstallationValuesTest, AcknowledgementDecoding)
{
    // Edits can add or replace members but not remove them, so the row without "ok" has its JSON
    // written out in full.
    const auto ack = [](QJsonObject edits) {
        QJsonObject o{{"ok", true}, {"schemaVersion", 1}, {"acceptedSequence", 5},
                      {"metadataReportedAt", "2025-03-01T10:00:00Z"}, {"freshUntil", "2025-03-02T10:00:00Z"}};
        for (auto it = edits.begin(); it != edits.end(); ++it)
            o[it.key()] = *it;
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const InstallationACK077 ok = InstallationACK077::decode(ack({}), 5);
    EXPECT_EQ(ok.acceptedSequence, 5);
    // One day in microseconds: 24 * 3,600 * 1,000,000. The freshness period is exactly this long,
    // not merely limited by it.
    EXPECT_EQ(ok.freshUntil.microsecondsSinceEpoch - ok.metadataReportedAt.microsecondsSinceEpoch, 86400000000LL);
    struct Case {
        const char* name;
        QByteArray bytes;
        // The sequence the caller sent, which the acknowledgement has to repeat.
        qint64 expected;
        std::optional<V::Case> refused;
    };
    // Sequence 0 is refused even when both sides agree on it. In the "fraction" row the end is 0.4
    // ms past the exact day and still passes, while a whole second is too much. 30 February is
    // paired with 3 March on purpose: a parser that rolled the date over to 2 March would find
    // exactly one day between them and accept it. An offset of +00:00 is the same instant as Z but
    // is refused. A wrong schema counts as acknowledgment here, not as schema as it does for a
    // payload.
    const std::vector<Case> cases{
        {"ok 1", ack({{"ok", 1}}), 5, V::Case::acknowledgment},
        {"ok false", ack({{"ok", false}}), 5, V::Case::acknowledgment},
        {"no ok", R"({"schemaVersion":1,"acceptedSequence":5,"metadataReportedAt":"2025-03-01T10:00:00Z","freshUntil":"2025-03-02T10:00:00Z"})", 5, V::Case::fields},
        {"sequence one less", ack({{"acceptedSequence", 4}}), 5, V::Case::acknowledgment},
        {"expected 0", ack({{"acceptedSequence", 0}}), 0, V::Case::acknowledgment},
        {"one second late", ack({{"freshUntil", "2025-03-02T10:00:01Z"}}), 5, V::Case::acknowledgment},
        {"fraction", ack({{"metadataReportedAt", "2025-03-01T10:00:00.5Z"}, {"freshUntil", "2025-03-02T10:00:00.5004Z"}}), 5, std::nullopt},
        {"offset", ack({{"metadataReportedAt", "2025-03-01T10:00:00+00:00"}}), 5, V::Case::acknowledgment},
        {"30 February", ack({{"metadataReportedAt", "2025-02-30T10:00:00Z"}, {"freshUntil", "2025-03-03T10:00:00Z"}}), 5, V::Case::acknowledgment},
        {"number time", ack({{"metadataReportedAt", 5}}), 5, V::Case::value},
        {"schema 2", ack({{"schemaVersion", 2}}), 5, V::Case::acknowledgment},
        {"array", "[1]", 5, V::Case::fields},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { InstallationACK077::decode(c.bytes, c.expected); }), c.refused) << c.name;
    EXPECT_THROW(InstallationACK077::decode("7", 5), JSONParseError);
}

TEST_F(InstallationTest, SessionNeedsTheOwnersSignedSession)
{
    // Nobody has signed in yet, so there is no session to hand out.
    EXPECT_FALSE(runTask(InstallationAPI077(*client).installationSession077()));
    const InstallationSession077 s = signInWithSession();
    EXPECT_EQ(s.ownerID, "u1");
    EXPECT_EQ(s.bindingKey, InstallationSession077::bindingKeyOf("u1", "sess-1"));
    // The two revisions come from different counters, one in the client's broker and one in the
    // cache's scope, so either can move without the other.
    EXPECT_EQ(s.authenticationRevision, client->broker().sessionGeneration());
    EXPECT_EQ(s.ownershipRevision, cache->scope().generation);

    // Being signed in is not enough. The first token is unsigned and the second belongs to another
    // subject than the signed-in user, and neither gives a session.
    signInAs("u1", jwt(R"({"alg":"NONE"})", R"({"sub":"u1","sid":"s"})"));
    EXPECT_FALSE(runTask(InstallationAPI077(*client).installationSession077()));
    signInAs("u1", tokenFor("u2", "s"));
    EXPECT_FALSE(runTask(InstallationAPI077(*client).installationSession077()));
    // Runs while u1 is still signed in with the token of u2, so the credentials are cancelled. The
    // wrapper drops their value and gives settle a plain bool task. The coroutine reaches its
    // captures through the temporary lambda, which lives until the end of this full expression, so
    // runTask must finish within it; keeping the task for later would leave them dangling.
    const auto creds = runTask(settle([&]() -> QCoro::Task<bool> {
        auto taking = InstallationAPI077(*client).installationCredentials077(std::nullopt);
        co_await std::move(taking);
        co_return true;
    }()));
    EXPECT_TRUE(creds.cancelled());
}

TEST_F(InstallationTest, ReportIsSentAndItsAcknowledgementKept)
{
    const InstallationSession077 s = signInWithSession();
    const Result result = report(s, payload(3));
    const auto* http = result.as<Result::Http>();
    ASSERT_TRUE(http);
    EXPECT_EQ(http->status, 200);
    // The server's body reaches the caller whole, and the caller decodes it against the sequence
    // it sent.
    EXPECT_EQ(InstallationACK077::decode(http->body, 3).acceptedSequence, 3);
    const QJsonArray log = featureLog("installation");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject()["contentType"].toString(), "application/json");
    EXPECT_EQ(log[0].toObject()["body"].toObject()["platform"].toString(), "macos");
    EXPECT_EQ(server->requests("/api/app/installation-metadata")[0].toObject()["headers"].toObject()["cache-control"].toString(),
              "no-store");
}

TEST_F(InstallationTest, ReportsRefusedBeforeSending)
{
    const InstallationSession077 s = signInWithSession();
    InstallationPayload077 ios = payload();
    ios.snapshot.platform = InstallationSnapshot077::Platform::ios;
    ios.snapshot.channel = InstallationSnapshot077::Channel::appstore;
    InstallationPayload077 push = payload();
    // Decoding accepts this capability, as the table above shows, but a report that lists it is
    // not sent by this call.
    push.snapshot.capabilities << "pushRegistration.v1";
    EXPECT_EQ(report(s, ios), Result::cancelled());
    EXPECT_EQ(report(s, push), Result::cancelled());
    const InstallationPayload077 p = payload(2);
    // The body says sequence 2 and the request says 3. The mismatch is found before sending, so an
    // answer could never be matched to the wrong report.
    EXPECT_EQ(runTask(InstallationAPI077(*client).reportInstallation077({s, p.encoded(), 3})), Result::cancelled());
    EXPECT_EQ(runTask(InstallationAPI077(*client).reportInstallation077({s, QByteArray(8193, ' '), 2})), Result::cancelled());
    InstallationSession077 other = s;
    // The same owner with another session id gives another binding key, which no longer fits the
    // token in use.
    other.bindingKey = InstallationSession077::bindingKeyOf("u1", "other");
    EXPECT_EQ(report(other, p), Result::cancelled());
    // Shows that the cancellations above came before any traffic, not after an answer was thrown
    // away.
    EXPECT_EQ(requestCount("/api/app/installation-metadata"), 0);
}

TEST_F(InstallationTest, AnswersAreClassified)
{
    const InstallationSession077 s = signInWithSession();
    // A valid acknowledgement, but for sequence 9 when 1 was sent. The status stays in the result
    // and the body is emptied, so the caller can't take it for a confirmation.
    const QByteArray otherSequence =
        R"({"ok":true,"schemaVersion":1,"acceptedSequence":9,"metadataReportedAt":"2025-03-01T10:00:00Z","freshUntil":"2025-03-02T10:00:00Z"})";
    server->force("/api/app/installation-metadata", answer(200, otherSequence));
    EXPECT_EQ(report(s, payload(1)), Result::http(200, {}, std::nullopt));

    // The error body is dropped as well, but Retry-After is kept as the text the server sent.
    TestServer::Answer limited(429, R"({"message":"slow down"})", {{"Retry-After", "120"}});
    server->force("/api/app/installation-metadata", limited);
    EXPECT_EQ(report(s, payload(1)), Result::http(429, {}, QStringLiteral("120")));

    server->force("/api/app/installation-metadata", answer(200, "{}", 400));
    auto reporting = InstallationAPI077(*client).reportInstallation077({s, payload(1).encoded(), 1});
    auto settled = settle(std::move(reporting));
    // The two reports above were requests one and two, so a count of three means this one has
    // reached the server. Signing out before that could cancel it unsent and test something else.
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/app/installation-metadata") == 3; }));
    signOut();
    // Signing out while the answer is pending gives cancelled, neither an HTTP result nor a
    // network failure.
    EXPECT_EQ(runTask(std::move(settled)).value, Result::cancelled());

    const InstallationSession077 again = signInWithSession();
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails at
    // once without leaving the machine.
    APIClient unreachable(QUrl("http://127.0.0.1:1/api"), tokens, nullptr, *cache);
    EXPECT_TRUE(runTask(unreachable.didSaveTokens(tokens.accessToken().value_or(QString()))));
    // The session is taken from this client, since the authentication revision is read from the
    // broker of the client that issues it. One from the other client could be refused before the
    // network is tried.
    const auto s2 = runTask(InstallationAPI077(unreachable).installationSession077());
    ASSERT_TRUE(s2);
    EXPECT_EQ(runTask(InstallationAPI077(unreachable).reportInstallation077({*s2, payload(1).encoded(), 1})), Result::networkFailure());
    (void)again;
}

TEST_F(InstallationTest, PushGenerationTransportOperations)
{
    const InstallationSession077 s = signInWithSession();
    const InstallationAPI077 transport(*client);
    const PushGenerationCredentials077 credentials = runTask(transport.pushCredentials(s, {}));
    EXPECT_EQ(credentials.session, s);
    EXPECT_EQ(credentials.context, client->requestSession());
    EXPECT_EQ(credentials.bearer, tokens.accessToken());

    // The request session moves on (a new sign-in save), the credentials stay.
    tokens.save(credentials.bearer, QStringLiteral("refresh-again"));
    const APIRequest request(HTTPMethod::Get, QStringLiteral("/echo/push"));
    // The third argument decides whether credentials may outlive the request session they were
    // taken in. With true the request goes out with the old bearer; with false, below, the same
    // request and credentials are cancelled.
    const APIResponse sent = runTask(transport.pushPerform(request, credentials, true, {}));
    EXPECT_EQ(sent.status(), 200);
    EXPECT_EQ(JSONValue::fromData(sent.data())[u"headers"][u"authorization"].stringValue(),
              std::optional<QString>("Bearer " + credentials.bearer));
    EXPECT_EQ(JSONValue::fromData(sent.data())[u"headers"][u"cache-control"].stringValue(),
              std::optional<QString>("no-store"));
    const auto refused = runTask(settle(transport.pushPerform(request, credentials, false, {})));
    EXPECT_TRUE(refused.cancelled());

    InstallationSession077 other = s;
    // Every other field still matches, so a step of one in the ownership revision is enough to
    // refuse credentials.
    other.ownershipRevision += 1;
    EXPECT_TRUE(runTask(settle(transport.pushCredentials(other, {}))).cancelled());
}

TEST_F(InstallationTest, RegistrationAnswersKeepTheirRetryAfterStrictly)
{
    const InstallationSession077 s = signInWithSession();
    const InstallationAPI077 transport(*client);
    const PushGenerationCredentials077 credentials = runTask(transport.pushCredentials(s, {}));
    struct Case {
        QString path;
        QString header;
        std::optional<QString> kept;
    };
    // The registration path trims the spaces around the number, and 200 digits become 128 nines,
    // so an oversized wait stays huge instead of vanishing. On the other path even a plain "120"
    // is not kept.
    const Case cases[] = {
        {QStringLiteral("/devices/installation-registration"), QStringLiteral(" 120 "), QStringLiteral("120")},
        {QStringLiteral("/devices/installation-registration"), QString(200, u'1'), QString(128, u'9')},
        {QStringLiteral("/echo/push"), QStringLiteral("120"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The server is given the full path with /api, while the request takes the path relative
        // to the client's base.
        server->force("/api" + c.path, TestServer::Answer(429, QByteArray(), {{"Retry-After", c.header}}));
        const APIResponse answer =
            runTask(transport.pushPerform(APIRequest(HTTPMethod::Post, c.path), credentials, false, {}));
        EXPECT_EQ(answer.status(), 429);
        EXPECT_EQ(answer.retryAfter(), c.kept);
    }
}
