/*
 * Tests the records for push registration as plain values, without a server. A request is built by
 * make, written as canonical JSON and read back; the server's answers are decoded against the
 * request that was sent and folded into one completion outcome. Bad input can raise
 * InstallationValidation077 or PushJournalError077, and the tests pin down which of the two it is.
 * The last cases cover the journal domain's hash, random identifiers and the deadline taken from a
 * Retry-After value.
 */
#include "Push/PushGenerationRecords077.h"

#include "Harness/TestTask.h"

#include <QtCore/QCryptographicHash>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace {

using J = PushJournalError077;
using V = InstallationValidation077;
using Platform = InstallationSnapshot077::Platform;

// Both are lower-case version 4 UUIDs, the form make accepts; the tests below derive bad ones by
// changing the case or the version digit.
const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString registration = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Builds the valid request most tests start from. The sound is a parameter because an
// acknowledgement has to agree with a sound that was asked for.
PushGenerationRequest077 request(std::optional<MessageSoundChoice> sound = std::nullopt, qint64 sequence = 7)
{
    return PushGenerationRequest077::make(
        installation, registration, sequence,
        PushGenerationProvider077::make(3, Platform::ios, QStringLiteral("fcm:a/b c"), QStringLiteral("apns"),
                                        std::nullopt, sound));
}

// What a codec threw: a journal case, a validation case, or neither.
std::optional<int> journalCase(const std::function<void()>& work)
{
    const std::optional<J> thrown = test::thrownBy<J>(work);
    return thrown ? std::optional(int(thrown->value())) : std::nullopt;
}
std::optional<V::Case> validationCase(const std::function<void()>& work)
{
    const std::optional<V> thrown = test::thrownBy<V>(work);
    return thrown ? std::optional(thrown->value()) : std::nullopt;
}
// Held as an int so that it compares directly with what journalCase returns.
constexpr int invalid = int(J::Case::invalid);

TEST(PushProviderToken, Rule)
{
    // 512 characters is the upper limit and a blank is allowed. One character more, an empty text,
    // a tab, DEL (0x7f) and Cyrillic letters are refused.
    EXPECT_TRUE(isValidProviderToken077(QString(512, u'x')));
    EXPECT_TRUE(isValidProviderToken077(QStringLiteral("a b")));
    for (const QString& token : {QString(513, u'x'), QString(), QStringLiteral("a\tb"), QStringLiteral("a\x7f"),
                                 QStringLiteral("ключ")})
        EXPECT_FALSE(isValidProviderToken077(token)) << token.toStdString();
}

TEST(PushGenerationRequest, CanonicalBodyReadsBackToTheSameBytes)
{
    const PushGenerationRequest077 sent = request(MessageSoundChoice::vamoBell);
    const QByteArray body = sent.encoded();
    // The exact bytes matter, not only the content: the keys stand in sorted order without spaces,
    // and the slash in the token is not escaped. A writer that gave equal JSON in another layout
    // would fail here.
    EXPECT_EQ(body, QByteArray(R"({"apnsToken":"apns","fcmToken":"fcm:a/b c","installationId":")"
                               "0f8fad5b-d9cb-469f-a165-70867728950e"
                               R"(","messageSound":"vamo_bell_103.wav","platform":"ios","registrationId":")"
                               "7c9e6679-7425-40de-944b-e07fc1f90ae7"
                               R"(","registrationSequence":7,"schemaVersion":1})"));
    // The 3 that request() gives the provider is not part of the body, so the reader has to be
    // handed it for the result to equal what was sent.
    const PushGenerationRequest077 read = PushGenerationRequest077::decode(body, 3);
    EXPECT_EQ(read, sent);
    EXPECT_EQ(read.encoded(), body);
    const PushGenerationRequest077 plain = PushGenerationRequest077::make(
        installation, registration, 1,
        PushGenerationProvider077::make(0, Platform::android, QStringLiteral("f"), {}, {}, {}));
    // An absent APNs token and sound are left out rather than written as null, which leaves six of
    // the eight members above. The strict reader below refuses a null sound.
    EXPECT_EQ(JSONValue::fromData(plain.encoded()).object()->size(), 6u);
}

TEST(PushGenerationRequest, RangesAndIdentifiers)
{
    const auto provider = request().provider;
    // 9007199254740991 is 2^53 - 1, the largest integer that a JSON number held as a double keeps
    // distinct from its neighbours. It is still accepted; 0 and 2^53 lie just outside the range.
    EXPECT_EQ(journalCase([&] { PushGenerationRequest077::make(installation, registration, 9007199254740991, provider); }),
              std::nullopt);
    for (qint64 sequence : {qint64(0), qint64(9007199254740992)})
        EXPECT_EQ(journalCase([&] { PushGenerationRequest077::make(installation, registration, sequence, provider); }),
                  invalid);
    EXPECT_EQ(journalCase([&] { PushGenerationRequest077::make(installation.toUpper(), registration, 1, provider); }),
              invalid);
    EXPECT_EQ(journalCase([&] {
                  // The same identifier with its version digit changed, 469f to 369f: the shape is
                  // right, but a version 3 UUID is refused.
                  PushGenerationRequest077::make(QStringLiteral("0f8fad5b-d9cb-369f-a165-70867728950e"), registration,
                                                 1, provider);
              }),
              invalid);
    // The FCM token is required, and an empty one is refused by the provider already, before a
    // request exists.
    EXPECT_EQ(journalCase([&] { PushGenerationProvider077::make(0, Platform::ios, QString(), {}, {}, {}); }), invalid);
}

TEST(PushGenerationRequest, StrictReader)
{
    // The cases each alter one member of a body known to be good, so a refusal can come only from
    // that member.
    const JSONObject good = *JSONValue::fromData(request().encoded()).object();
    struct Case {
        const char* name;
        JSONObject body;
        // At most one of the two is set, as decode can throw only one exception. Both empty means
        // that the body must be accepted.
        std::optional<V::Case> validation;
        std::optional<int> journal;
    };
    // A member that is missing, extra or of the wrong JSON type fails validation, as does another
    // schema number, while a text with a forbidden value is a journal error. So the number 5 as
    // fcmToken gives value, but "a\tb" gives invalid. For the schema, 1.0 counts as 1 and true
    // does not.
    const Case cases[] = {
        {"extra member", good.setting(QStringLiteral("token"), "x"), V::Case::fields, {}},
        {"no fcm token", good.removing(u"fcmToken"), V::Case::fields, {}},
        {"schema 2", good.setting(QStringLiteral("schemaVersion"), 2), V::Case::schema, {}},
        {"boolean schema", good.setting(QStringLiteral("schemaVersion"), true), V::Case::value, {}},
        {"schema 1.0", good.setting(QStringLiteral("schemaVersion"), 1.0), {}, {}},
        {"null sound", good.setting(QStringLiteral("messageSound"), nullptr), V::Case::value, {}},
        {"unknown sound", good.setting(QStringLiteral("messageSound"), "bell.wav"), {}, invalid},
        {"unknown platform", good.setting(QStringLiteral("platform"), "IOS"), {}, invalid},
        {"numeric token", good.setting(QStringLiteral("fcmToken"), 5), V::Case::value, {}},
        {"token with a tab", good.setting(QStringLiteral("fcmToken"), "a\tb"), {}, invalid},
    };
    for (const Case& c : cases) {
        const QByteArray body = JSONValue(c.body).encoded();
        std::optional<V::Case> validation;
        std::optional<int> journal;
        // The two types are caught apart, so that a case also fails when the body is refused with
        // the wrong kind of error.
        try {
            PushGenerationRequest077::decode(body, 3);
        } catch (const V& error) {
            validation = error.value();
        } catch (const J& error) {
            journal = int(error.value());
        }
        EXPECT_EQ(validation, c.validation) << c.name;
        EXPECT_EQ(journal, c.journal) << c.name;
    }
    // The body is nothing but blanks, yet the error is bodySize and not one about its JSON, so the
    // length is judged first.
    EXPECT_EQ(validationCase([] { PushGenerationRequest077::decode(QByteArray(8193, ' '), 3); }), V::Case::bodySize);
}

// The ok text is inserted without quotes, so "true" becomes a JSON boolean and "1" a number; the
// sound is quoted and can only be a string.
QByteArray ackReply(const char* ok, qint64 sequence, const char* sound)
{
    return QByteArray(R"({"ok":)") + ok + R"(,"schemaVersion":1,"registrationId":")" + registration.toLatin1()
           + R"(","acceptedSequence":)" + QByteArray::number(sequence) + R"(,"messageSound":")" + sound + R"("})";
}

TEST(PushGenerationACK, ConfirmsExactlyTheSentRequest)
{
    // The request names no sound, so the server's choice, here silent, is accepted and handed on.
    const PushGenerationACK077 ack = PushGenerationACK077::decode(ackReply("true", 7, "silent"), request());
    EXPECT_EQ(ack.messageSound, MessageSoundChoice::silent);
    EXPECT_EQ(ack.acceptedSequence, 7);
    const auto refused = [](const QByteArray& reply, const PushGenerationRequest077& sent) {
        return journalCase([&] { PushGenerationACK077::decode(reply, sent); });
    };
    // In turn: ok must be the boolean true, the sequence must be the one sent, and a sound that
    // was asked for must come back the same. The last line shows that an unknown sound name is
    // refused even when none was asked for.
    EXPECT_EQ(refused(ackReply("1", 7, "silent"), request()), invalid);
    EXPECT_EQ(refused(ackReply("true", 6, "silent"), request()), invalid);
    EXPECT_EQ(refused(ackReply("true", 7, "silent"), request(MessageSoundChoice::vamoBell)), invalid);
    EXPECT_EQ(refused(ackReply("true", 7, "vamo_bell_103.wav"), request(MessageSoundChoice::vamoBell)), std::nullopt);
    EXPECT_EQ(refused(ackReply("true", 7, "ding"), request()), invalid);
}

TEST(PushGenerationError, CodesBelongToTheirStatus)
{
    const auto reply = [](const char* code) {
        return QByteArray(R"({"ok":false,"schemaVersion":1,"code":")") + code + R"("})";
    };
    // registration_history_full belongs to 409 and invalid_registration_request to 400; swapped,
    // they are refused although both are known. An unknown code is tolerated on 409, as
    // unknownConflict, but refused on 400.
    EXPECT_EQ(PushGenerationError077::decode(reply("registration_history_full"), 409).known,
              PushGenerationErrorCode077::historyFull);
    EXPECT_EQ(journalCase([&] { PushGenerationError077::decode(reply("registration_history_full"), 400); }), invalid);
    EXPECT_EQ(journalCase([&] { PushGenerationError077::decode(reply("invalid_registration_request"), 409); }), invalid);
    EXPECT_EQ(PushGenerationError077::decode(reply("invalid_registration_request"), 400).known,
              PushGenerationErrorCode077::invalidRequest);
    EXPECT_EQ(PushGenerationError077::decode(reply("brand_new"), 409), PushGenerationError077::unknownConflict());
    EXPECT_EQ(journalCase([&] { PushGenerationError077::decode(reply("brand_new"), 400); }), invalid);
    EXPECT_EQ(journalCase([&] { PushGenerationError077::decode("not json", 500); }), invalid);
}

TEST(PushGenerationCompletion, HTTPAnswersMapToOutcomes)
{
    using C = PushGenerationCompletion077;
    const PushGenerationRequest077 sent = request();
    // The "120" goes in with every status but shows up only in the 429 outcome, still as the raw
    // text that retryAfterDeadline077 takes.
    const auto outcome = [&](int status, const QByteArray& body = {}) {
        return C::fromReply(status, body, QStringLiteral("120"), sent);
    };
    const C acknowledged{C::Acknowledged{PushGenerationACK077{registration, 7, MessageSoundChoice::system}}};
    // The wire name "default" decodes to MessageSoundChoice::system.
    EXPECT_EQ(outcome(200, ackReply("true", 7, "default")), acknowledged);
    // An acknowledgement for sequence 6 does not confirm request 7. The decoder's refusal becomes
    // a network failure here instead of leaving fromReply as an exception.
    EXPECT_EQ(outcome(200, ackReply("true", 6, "default")), C{C::Failure::networkFailure});
    EXPECT_EQ(outcome(429), C{C::RateLimited{QStringLiteral("120")}});
    EXPECT_EQ(outcome(403), C{C::AuthWait{PushGenerationAuthStatus077::forbidden}});
    EXPECT_EQ(outcome(422), C{C::Suspended{PushGenerationSuspendStatus077::unsupportedSchema}});
    // A 400 or 409 ends the request for good even when its body cannot be read: the status alone
    // then picks the error.
    EXPECT_EQ(outcome(400, "garbage"), C{C::Terminal{{PushGenerationErrorCode077::invalidRequest}}});
    EXPECT_EQ(outcome(409, "garbage"), C{C::Terminal{PushGenerationError077::unknownConflict()}});
    EXPECT_EQ(outcome(408), C{C::Failure::timeout});
    EXPECT_EQ(outcome(503), C{C::Failure::serverFailure});
    EXPECT_EQ(outcome(302), C{C::Failure::networkFailure});
}

TEST(PushGenerationCleanup, BodyAndReply)
{
    EXPECT_EQ(PushGenerationCleanupDTO077::body(registration),
              QByteArray(R"({"registrationId":"7c9e6679-7425-40de-944b-e07fc1f90ae7","schemaVersion":1})"));
    EXPECT_EQ(journalCase([] { PushGenerationCleanupDTO077::body(registration.toUpper()); }), invalid);
    // The reply must have exactly these two members. A third fails as fields, and the text "1" in
    // place of the number fails as value.
    EXPECT_NO_THROW(PushGenerationCleanupDTO077::validateACK(R"({"ok":true,"schemaVersion":1})"));
    EXPECT_EQ(validationCase([] { PushGenerationCleanupDTO077::validateACK(R"({"ok":true,"schemaVersion":1,"x":0})"); }),
              V::Case::fields);
    EXPECT_EQ(validationCase([] { PushGenerationCleanupDTO077::validateACK(R"({"ok":true,"schemaVersion":"1"})"); }),
              V::Case::value);
}

TEST(PushJournalDomain, DerivesTheOwnerHash)
{
    const InstallationSession077 session = InstallationSession077::sessionKey("u1", "s1", 1, 1);
    const PushJournalDomain077 domain = PushJournalDomain077::make(session, registration, installation);
    // The owner hash is the lower-case hex SHA-256 of the owner ID alone, so it does not change
    // between sessions of one owner. The binding hash is the session's own key.
    EXPECT_EQ(domain.ownerHash,
              QString::fromLatin1(QCryptographicHash::hash("u1", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(domain.bindingHash, session.bindingKey);
    EXPECT_EQ(journalCase([&] { PushJournalDomain077::make(session, registration.toUpper(), installation); }), invalid);
}

TEST(RandomUUID, IsALowercaseVersion4Text)
{
    const QString a = randomLowercaseUUID077();
    EXPECT_TRUE(InstallationPayload077::validID(a)) << a.toStdString();
    // Guards against a fixed value; with 122 random bits in a version 4 UUID, a chance match is no
    // practical concern.
    EXPECT_NE(a, randomLowercaseUUID077());
}

TEST(RetryAfterDeadline, Rules)
{
    // The half second shows that a delay is added without rounding: 1767323045.5 + 120 =
    // 1767323165.5.
    const double now = 1767323045.5;
    // A missing, empty or unreadable value falls back to 900 seconds. Reading is strict: below, a
    // trailing blank or a minus sign already makes the number unreadable.
    EXPECT_EQ(retryAfterDeadline077(std::nullopt, now), now + 900);
    EXPECT_EQ(retryAfterDeadline077(QString(), now), now + 900);
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("120"), now), now + 120);
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("0"), now), now);
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("120 "), now), now + 900);
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("-120"), now), now + 900);
    // 2026-01-02T04:04:05Z is an hour after 03:04:05.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("Fri, 02 Jan 2026 04:04:05 GMT"), 1767326645.0 - 3600),
              1767326645.0);
    // A date in the past gives now, so the deadline does not fall before the present.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("Thu, 02 Jan 2025 04:04:05 GMT"), now), now);
    // The day needs two digits; a plain "2 Jan" is unreadable and gets the 900 seconds.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("Fri, 2 Jan 2026 04:04:05 GMT"), now), now + 900);
    // However far the server puts it, up to the distant future.
    EXPECT_EQ(retryAfterDeadline077(QString(400, u'9'), now), distantFutureSeconds077);
    // This sum is about 1.18e10 and stays below the ceiling, while ten times the delay is cut to
    // it. The 400 digits above would overflow a 64-bit integer; they must still count as a huge
    // delay and not as an unreadable one, which would give 900 seconds.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("9999999999"), now), now + 9999999999);
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("99999999999"), now), distantFutureSeconds077);
    // A date is absolute, so the result is its own Unix time with nothing of now in it.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("Fri, 01 Jan 2100 00:00:00 GMT"), now), 4102444800.0);
    // The ceiling applies to the sum, not to the delay: 10 is small, but one second before the
    // limit it would end 9 past it.
    EXPECT_EQ(retryAfterDeadline077(QStringLiteral("10"), distantFutureSeconds077 - 1), distantFutureSeconds077);
}

} // namespace
