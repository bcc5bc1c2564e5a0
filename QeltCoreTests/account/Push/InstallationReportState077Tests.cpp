/*
 * Checks the saved state of installation reports in three ways: stored() and fromStored() must
 * give back an equal state, the reader must refuse broken text, and validate() must refuse states
 * whose parts contradict each other. Most tests start from busy(), a valid state with nearly
 * everything filled in, and change one thing. The reader throws DecodingError, while validate()
 * throws an InstallationValidation077 that carries the reason.
 */
#include "Push/InstallationReportState077.h"

#include "Harness/TestTask.h"
#include "Values/DecodingError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qelt;

namespace {

using V = InstallationValidation077;
using State = InstallationReportState077;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// 64 characters is the length validate() expects: one fewer, or a line end added, is refused
// below.
const QString binding = QString(64, u'a');

// A snapshot that passes validation. The capabilities have to be in sorted order, and deviceModel
// stays unset so that a test can see it left out of the stored form.
InstallationSnapshot077 snapshot()
{
    InstallationSnapshot077 s;
    s.platform = InstallationSnapshot077::Platform::macos;
    s.versionName = QStringLiteral("2.4.1");
    s.versionCode = 310;
    s.channel = InstallationSnapshot077::Channel::site;
    s.osVersion = QStringLiteral("6.8.0");
    s.capabilities = {QStringLiteral("clientVersion.v1"), QStringLiteral("installationMetadata.v1")};
    s.notifications = InstallationSnapshot077::NotificationPermission::authorized;
    s.camera = InstallationSnapshot077::MediaPermission::unsupported;
    return s;
}

// Encodes a real report, because validate() compares the pending record with the installation,
// sequence and snapshot found inside its body.
QByteArray body(const QString& id, qint64 sequence)
{
    InstallationPayload077 payload;
    payload.installationID = id;
    payload.reportSequence = sequence;
    payload.snapshot = snapshot();
    return payload.encoded();
}

// A state in the middle of its life: one report acknowledged, the next in flight.
State busy()
{
    State state = State::fresh(installation, binding);
    state.configurationKey = QStringLiteral("cfg");
    // The sequences have to fit together: the acknowledged 1 and the pending 2 both lie below the
    // next one, 3.
    state.nextSequence = 3;
    state.latest = snapshot();
    // The body and the fields beside it repeat the same sequence and snapshot; changing just one
    // side makes the state invalid.
    state.pending = State::Pending{body(installation, 2), 2, snapshot(), 1, 1767323045.25};
    // Ends in 456 microseconds, so a stored form that kept only milliseconds would not read back
    // as equal.
    const Date reported = Date::fromMicroseconds(1767320000123456);
    // Fresh for 86400000000 microseconds, exactly 24 hours after the report; the last cases of the
    // validation table move this end.
    state.ack = InstallationACK077{1, reported, Date::fromMicroseconds(reported.microsecondsSinceEpoch + 86400000000)};
    state.lastAttempt = 1767323045.25;
    state.lastAttemptSnapshot = snapshot();
    state.dueAt = 1767323105.5;
    // A negative time is legal, since the rule for times is only that they are finite.
    state.rateNotBefore = -3;
    state.block = State::Block::auth;
    state.unsupportedUntil = 0;
    return state;
}

// Turns the exception from validate() into a value that a table can compare; nullopt means the
// state was accepted.
std::optional<V::Case> refusal(const State& state)
{
    const std::optional<V> refused = test::thrownBy<V>([&] { state.validate(); });
    return refused ? std::optional(refused->value()) : std::nullopt;
}

// Covers both ends: a state with its optional parts filled in and a fresh one where they are
// absent.
TEST(InstallationReportState, StoredFormReadsBackExactly)
{
    const State state = busy();
    EXPECT_EQ(refusal(state), std::nullopt);
    EXPECT_EQ(State::fromStored(state.stored()), state);
    const State fresh = State::fresh(installation, binding);
    EXPECT_EQ(State::fromStored(fresh.stored()), fresh);
}

// An absent optional is left out altogether and not written as null, though the reader below
// accepts null too.
TEST(InstallationReportState, StoredSnapshotLeavesOutAbsentFields)
{
    State state = State::fresh(installation, binding);
    state.latest = snapshot();
    const JSONValue stored = JSONValue::fromData(state.stored());
    EXPECT_FALSE(stored[u"latest"].find(u"deviceModel"));
    EXPECT_FALSE(stored[u"latest"].find(u"schemaVersion"));
    EXPECT_EQ(stored[u"latest"][u"osVersion"].stringValue(), QStringLiteral("6.8.0"));
    EXPECT_FALSE(stored.find(u"pending"));
    EXPECT_FALSE(stored.find(u"block"));
}

TEST(InstallationReportState, ReaderIgnoresUnknownKeysAndNullOptionals)
{
    // The keys are out of order, ack and block are null, latest and pending are missing and extra
    // is unknown. The result still equals a fresh state, whose next sequence is 1 and whose times
    // are 0.
    const QByteArray text = R"({"unsupportedUntil":0,"rateNotBefore":0,"dueAt":0,"nextSequence":1,"ack":null,
        "block":null,"extra":{"x":1},"bindingKey":")" + binding.toLatin1() + R"(","installationID":")"
                            + installation.toLatin1() + R"("})";
    EXPECT_EQ(State::fromStored(text), State::fresh(installation, binding));
}

TEST(InstallationReportState, ReaderRefusesBrokenFiles)
{
    // Stays unchanged throughout: removing() and setting() hand back altered copies, so each
    // broken file has a single fault.
    const JSONObject good = *JSONValue::fromData(busy().stored()).object();
    const std::vector<std::pair<const char*, std::function<JSONObject()>>> broken{
        {"no dueAt", [&] { return good.removing(u"dueAt"); }},
        {"text sequence", [&] { return good.setting(QStringLiteral("nextSequence"), "3"); }},
        {"unknown block", [&] { return good.setting(QStringLiteral("block"), "paused"); }},
        {"bad Base64", [&] {
             // A nested member is changed from the inside out: first the pending object, then the
             // outer object that holds it.
             return good.setting(QStringLiteral("pending"),
                                 JSONValue(good.find(u"pending")->object()->setting(QStringLiteral("body"), "@@")));
         }},
        {"unknown platform", [&] {
             return good.setting(QStringLiteral("latest"),
                                 JSONValue(good.find(u"latest")->object()->setting(QStringLiteral("platform"), "beos")));
         }},
    };
    // The refusal has to come from reading the text; validate() is not called here.
    for (const auto& [name, make] : broken)
        EXPECT_TRUE(test::thrownBy<DecodingError>([&] { State::fromStored(JSONValue(make()).encoded()); })) << name;
}

// Applies one change to a valid state for each rule and names the expected reason: value for most
// fields, fields for a pending body that is not a report, and acknowledgment for the ack.
TEST(InstallationReportState, ValidationRules)
{
    struct Case {
        const char* name;
        std::function<void(State&)> change;
        std::optional<V::Case> refused;
    };
    // Some rows also clear other parts so that one rule is tested alone: next sequence 0 drops
    // pending and ack, which would otherwise lie above it. Limits are tried on both sides, with
    // four attempts accepted and five refused. The end of the ack's freshness may be 500
    // microseconds off the 24 hours, but not 1000.
    const Case cases[] = {
        {"upper-case installation", [](State& s) { s.installationID = s.installationID.toUpper(); }, V::Case::value},
        {"short binding key", [](State& s) { s.bindingKey.chop(1); }, V::Case::value},
        {"binding key with a line end", [](State& s) { s.bindingKey.append(u'\n'); }, V::Case::value},
        {"largest next sequence", [](State& s) { s.nextSequence = State::maxNextSequence; }, std::nullopt},
        {"next sequence beyond", [](State& s) { s.nextSequence = State::maxNextSequence + 1; }, V::Case::value},
        {"next sequence 0", [](State& s) { s.nextSequence = 0; s.pending.reset(); s.ack.reset(); }, V::Case::value},
        {"negative due time", [](State& s) { s.dueAt = -5; }, std::nullopt},
        {"infinite due time", [](State& s) { s.dueAt = INFINITY; }, V::Case::value},
        {"NaN rate time", [](State& s) { s.rateNotBefore = NAN; }, V::Case::value},
        {"infinite last attempt", [](State& s) { s.lastAttempt = -INFINITY; }, V::Case::value},
        {"unsorted latest", [](State& s) { std::swap(s.latest->capabilities[0], s.latest->capabilities[1]); },
         V::Case::value},
        {"pending at next sequence", [](State& s) { s.nextSequence = 2; s.ack.reset(); }, V::Case::value},
        {"four attempts", [](State& s) { s.pending->attempts = 4; }, std::nullopt},
        {"five attempts", [](State& s) { s.pending->attempts = 5; }, V::Case::value},
        {"negative attempts", [](State& s) { s.pending->attempts = -1; }, V::Case::value},
        {"pending of another installation",
         [](State& s) { s.pending->body = body(QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e"), 2); },
         V::Case::value},
        {"pending snapshot differs", [](State& s) { s.pending->snapshot.osVersion.reset(); }, V::Case::value},
        {"pending sequence differs", [](State& s) { s.pending->sequence = 1; }, V::Case::value},
        {"infinite window", [](State& s) { s.pending->windowStart = INFINITY; }, V::Case::value},
        {"pending body not a report", [](State& s) { s.pending->body = "{}"; }, V::Case::fields},
        {"ack at next sequence", [](State& s) { s.ack->acceptedSequence = 3; }, V::Case::acknowledgment},
        {"ack sequence 0", [](State& s) { s.ack->acceptedSequence = 0; }, V::Case::acknowledgment},
        {"ack fresh half a millisecond late",
         [](State& s) { s.ack->freshUntil = Date::fromMicroseconds(s.ack->freshUntil.microsecondsSinceEpoch + 500); },
         std::nullopt},
        {"ack fresh a millisecond late",
         [](State& s) { s.ack->freshUntil = Date::fromMicroseconds(s.ack->freshUntil.microsecondsSinceEpoch + 1000); },
         V::Case::acknowledgment},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that changes do not pile up.
        State state = busy();
        c.change(state);
        EXPECT_EQ(refusal(state), c.refused) << c.name;
    }
}

} // namespace
