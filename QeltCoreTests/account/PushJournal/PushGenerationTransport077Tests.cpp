// The push generation transport over a real journal on disk, with fake ports, credentials
// and exchange: what it sends, what it hands back to the journal, and the checks that
// stop an attempt whose sign-in, binding, provider or readiness moved while it waited.

#include "PushJournal/PushGenerationTransport077.h"
#include "PushJournal/PushRegistrationJournal077.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace qelt;

namespace {

using Status = PushJournalStatus077;
using Attempt = PushGenerationAttempt077;
using Admission = PushGenerationAdmission077;
using Outcome = PushGenerationTransportOutcome077;
using Refusal = PushGenerationTransportOutcome077::Refusal;
using Cleanup = PushGenerationCleanupOutcome077;
using Platform = InstallationSnapshot077::Platform;
using Transport = PushGenerationTransport077;

// The "another domain" case below also passes this id as a login epoch, which yields a domain that
// differs from the fixture's in its epoch alone.
const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString loginEpoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
// Shared by the tests because setReadiness compares values: setting these same gates twice counts
// as no change.
const PushGenerationTransportReadiness077 gates{QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("d"),
                                                 QStringLiteral("g")};

// What one exchange answers: a status and body, or a thrown error.
struct Answer {
    // The defaults let a case table write {404, {}} or give an error alone. When error is set, the
    // fake exchange rethrows it and never reads the status, so the rows with an error carry 0
    // there.
    Answer(int status = 200, QByteArray body = {}, std::exception_ptr error = nullptr)
        : status(status), body(std::move(body)), error(std::move(error))
    {
    }
    int status;
    QByteArray body;
    std::exception_ptr error;
    std::optional<QString> retryAfter;
};

// One call of the fake exchange as the transport made it, so that a test can check which
// credentials went along and whether the request was to outlive a session change.
struct Sent {
    APIRequest request;
    PushGenerationCredentials077 credentials;
    bool ignoresSessionChange = false;
};

// The fakes capture this and read the members below when they are called, not when the transport
// is made. A test therefore moves the sign-in, the binding or the answer by assigning a member,
// and the next call sees it. The order of the members matters: domain and binding are built from
// alice, and transport needs journal.
class PushGenerationTransportTest : public ::testing::Test {
public: // the case tables change the fakes' answers
    QTemporaryDir dir;
    // Both functions return constants, so nothing becomes due by waiting during a test. That is
    // why liftBackOff has to change the stored entry itself.
    std::shared_ptr<PushRegistrationJournal077> journal = std::make_shared<PushRegistrationJournal077>(
        PushJournalDisk077(dir.path()), [] { return 1767323000.0; }, [] { return 0.0; });
    InstallationSession077 alice = InstallationSession077::sessionKey(QStringLiteral("alice"), QStringLiteral("s1"), 1, 1);
    PushAcknowledgedBinding077 binding{alice, installation};
    PushJournalDomain077 domain = PushJournalDomain077::make(alice, loginEpoch, installation);
    PushGenerationProvider077 provider =
        PushGenerationProvider077::make(1, Platform::ios, QStringLiteral("fcm"), std::nullopt, std::nullopt, std::nullopt);

    // What the ports and credentials answer now.
    std::optional<PushJournalDomain077> portDomain = domain;
    std::optional<PushAcknowledgedBinding077> portBinding = binding;
    std::optional<PushGenerationProvider077> portProvider = provider;
    std::optional<InstallationSession077> signedIn = alice;
    // Together with credentialCalls this shows how far a refused attempt came: a sum of 0 means
    // that it was turned away before anything was asked.
    int portCalls = 0;
    int credentialCalls = 0;
    // Runs while the exchange waits for its answer.
    std::function<void()> duringExchange;
    Answer answer;
    std::vector<Sent> sent;

    // Initialised last, since makeTransport hands over the journal and must find it already built.
    std::shared_ptr<Transport> transport = makeTransport();

    std::shared_ptr<Transport> makeTransport()
    {
        Transport::Ports ports;
        ports.currentDomain = [this]() -> QCoro::Task<std::optional<PushJournalDomain077>> {
            ++portCalls;
            co_return std::optional<PushJournalDomain077>(portDomain); // a copy: co_return moves a member
        };
        ports.acknowledgedBinding =
            [this](InstallationSession077 s) -> QCoro::Task<std::optional<PushAcknowledgedBinding077>> {
            ++portCalls;
            // Answers only for the session the binding belongs to. A question about another
            // session gets nothing, just as if there were no binding at all.
            co_return portBinding && portBinding->session == s ? std::optional(*portBinding) : std::nullopt;
        };
        ports.verifiedProvider = [this](InstallationSession077) -> QCoro::Task<std::optional<PushGenerationProvider077>> {
            ++portCalls;
            co_return std::optional<PushGenerationProvider077>(portProvider);
        };
        auto credentials = [this](std::optional<InstallationSession077> expected,
                                  TaskContext) -> QCoro::Task<PushGenerationCredentials077> {
            ++credentialCalls;
            // With an expected session, a different sign-in counts as none and the call throws.
            // Without one, whoever is signed in is taken. The bearer is built from the owner, so
            // alice gets "bearer-alice" and a test can tell whose credentials went out.
            if (!signedIn || (expected && *expected != *signedIn))
                throw CancellationError();
            co_return PushGenerationCredentials077{*signedIn, QStringLiteral("bearer-") + signedIn->ownerID, {}};
        };
        auto perform = [this](APIRequest request, PushGenerationCredentials077 c, bool ignores,
                              TaskContext) -> QCoro::Task<APIResponse> {
            // Recorded before the first suspension, so a request counts as sent even when its
            // answer is an error.
            sent.push_back({request, c, ignores});
            // A real suspension, so that the transport is waiting when duringExchange runs. The
            // answer is read only after that hook, as a reply that arrives once the sign-in or
            // readiness has already moved.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (duringExchange)
                duringExchange();
            if (answer.error)
                std::rethrow_exception(answer.error);
            co_return APIResponse(answer.status, answer.body, answer.retryAfter);
        };
        auto made = Transport::make(journal, std::move(ports), std::move(credentials), std::move(perform));
        // A new transport starts disabled with epoch 0. This call enables it and brings the epoch
        // to 1.
        made->setReadiness(gates);
        return made;
    }

    void SetUp() override
    {
        // The journal needs its readiness, a reconciled binding and a reserved request before
        // beginAttempt can admit anything. One test calls SetUp again after removing the file, to
        // start a new stream through the same journal object.
        journal->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        test::runTask(journal->reconcile(domain, binding));
        test::runTask(journal->reserve(domain, binding, provider));
    }
    Attempt admitted()
    {
        // The 1 is the revision that provider was made with. A failed admission is reported with
        // EXPECT and yields an empty Attempt, because ASSERT cannot be used in a function that
        // returns a value.
        const Admission a = test::runTask(journal->beginAttempt(domain, binding, 1, false));
        EXPECT_TRUE(std::holds_alternative<Attempt>(a.value));
        return std::holds_alternative<Attempt>(a.value) ? std::get<Attempt>(a.value) : Attempt{};
    }
    // Whether the journal still holds the attempt's claim (it was neither abandoned nor completed).
    bool stillClaimed()
    {
        // Asks by trying for a second admission: while the first attempt holds its claim, the
        // journal answers Blocked with busy. After a release the answer is something else, such as
        // a block by the back-off. If nothing blocks it, this call takes a claim of its own, so it
        // belongs at the end of a check.
        const Admission a = test::runTask(journal->beginAttempt(domain, binding, 1, false));
        const auto* blocked = std::get_if<Admission::Blocked>(&a.value);
        return blocked && blocked->status == Status::busy;
    }
    // Each admission pushes the next one back and counts against the day's four; the
    // cases of one test start afresh.
    void liftBackOff()
    {
        // A second disk object over the same folder edits the file behind the journal's back,
        // which works because the journal goes by the stored state on its next call.
        const PushJournalDisk077 disk(dir.path());
        std::optional<PushJournalState077> state = disk.read(disk.fileURL());
        ASSERT_TRUE(state && state->entry);
        state->entry->dueAt = 0;
        // The count, the window and the attempt id have to go together: a state with 0 attempts
        // that still has a window start or an attempt id fails validation, and the write below
        // would be refused.
        state->entry->attempts = 0;
        state->entry->windowStart.reset();
        state->entry->attemptID.reset();
        disk.write(*state, disk.fileURL());
    }
    Outcome registered(const Attempt& a) { return test::runTask(transport->registerAttempt(a)); }
    static QByteArray ackFor(const Attempt& a, QByteArray extra = {})
    {
        // An acknowledgement must echo the sequence and registration id of its own request, so it
        // can only be built after the admission. The first arg fills %1 and the second fills %2
        // and %3 in one pass. The extra text lands just before the closing brace and needs its own
        // leading comma.
        return QStringLiteral(R"({"acceptedSequence":%1,"messageSound":"default","ok":true,"registrationId":"%2","schemaVersion":1%3})")
            .arg(a.request.sequence)
            .arg(a.request.registrationID, QString::fromUtf8(extra))
            .toUtf8();
    }
    std::optional<PushGenerationProof077> proof()
    {
        // Asks for the fixture's fixed domain and not for portDomain, so the stored proof can
        // still be looked up after a test has signed the user out.
        return test::runTask(journal->currentProof(domain));
    }
};

// Follows one attempt all the way: admitted by the journal, sent once, acknowledged, stored as a
// proof, and returned with a capture that a later retirement can use without asking for the
// sign-in again.
TEST_F(PushGenerationTransportTest, AnAcknowledgedAttemptIsAcceptedWithItsCleanupCapture)
{
    const Attempt a = admitted();
    answer.body = ackFor(a);
    const Outcome outcome = registered(a);

    ASSERT_TRUE(outcome.completed());
    EXPECT_EQ(outcome.completed()->status, Status::accepted);
    ASSERT_EQ(sent.size(), 1u);
    const APIRequest& request = sent[0].request;
    EXPECT_EQ(request.method, HTTPMethod::Post);
    EXPECT_EQ(request.path, QStringLiteral("/devices/installation-registration"));
    // The body must be the bytes held in the attempt, not a fresh encoding of its request.
    EXPECT_EQ(request.body, APIRequest::Body::data(a.body, QStringLiteral("application/json"))) << "the stored bytes";
    EXPECT_TRUE(request.authorized);
    EXPECT_EQ(request.timeout, 5);
    EXPECT_FALSE(sent[0].ignoresSessionChange);

    ASSERT_TRUE(proof());
    EXPECT_EQ(proof()->ack.registrationID, a.request.registrationID);
    ASSERT_TRUE(outcome.completed()->cleanup);
    const PushGenerationCleanupCapture077& capture = *outcome.completed()->cleanup;
    EXPECT_EQ(capture.proof, *proof());
    EXPECT_EQ(capture.credentials.session, alice);
    EXPECT_EQ(capture.credentials.bearer, QStringLiteral("bearer-alice"));
    // The capture is tied to the transport that made it. retire compares this id and refuses a
    // capture from any other transport.
    EXPECT_EQ(capture.adapter, transport->id);
}

TEST_F(PushGenerationTransportTest, ReadinessAloneMovesTheEpoch)
{
    // Empty ports and functions are enough here, since only the readiness is touched and nothing
    // is called.
    const auto fresh = Transport::make(journal, {}, {}, {});
    EXPECT_FALSE(fresh->isEnabled());
    EXPECT_EQ(fresh->epoch(), 0u);
    EXPECT_NE(fresh->id, transport->id);
    fresh->setReadiness(gates);
    fresh->setReadiness(gates);
    EXPECT_EQ(fresh->epoch(), 1u) << "an equal value changes nothing";
    fresh->setReadiness(std::nullopt);
    fresh->setReadiness(gates);
    // Clearing the readiness takes the epoch from 1 to 2 and setting the gates again takes it to
    // 3, although the value is the same as before. Work that remembers the epoch can thus notice a
    // change that was undone.
    EXPECT_EQ(fresh->epoch(), 3u);
    EXPECT_THROW(PushGenerationTransportReadiness077::make("m", "c", "", "g"), PushJournalError077);

    // Disabled: the journal is not told, not even to take the attempt back.
    const Attempt a = admitted();
    // The admission came first, so a claim exists that the disabled transport could have given
    // back. The last check shows that it leaves the claim alone.
    transport->setReadiness(std::nullopt);
    EXPECT_EQ(registered(a), Outcome{Refusal::disabled});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(portCalls + credentialCalls, 0);
    EXPECT_TRUE(stillClaimed());
}

// Each refusal before the exchange sends nothing and gives the attempt back to the journal.
TEST_F(PushGenerationTransportTest, AnAttemptThatStoppedBeingCurrentIsHandedBackUnsent)
{
    const InstallationSession077 boris =
        InstallationSession077::sessionKey(QStringLiteral("boris"), QStringLiteral("s2"), 1, 1);
    struct Case {
        const char* name;
        // Runs after the admission, so the journal has accepted the attempt and only the
        // transport's own checks can notice the change.
        std::function<void(PushGenerationTransportTest&, Attempt&)> change;
    };
    const Case cases[] = {
        {"another platform", [](auto&, Attempt& a) { a.request.provider.platform = Platform::macos; }},
        {"another domain",
         [](auto& t, Attempt&) { t.portDomain = PushJournalDomain077::make(t.alice, installation, installation); }},
        {"no domain", [](auto& t, Attempt&) { t.portDomain.reset(); }},
        {"binding gone", [](auto& t, Attempt&) { t.portBinding.reset(); }},
        {"provider changed",
         [](auto& t, Attempt&) { t.portProvider->fcmToken = QStringLiteral("fcm-2"); }},
        {"signed out", [](auto& t, Attempt&) { t.signedIn.reset(); }},
        {"another account signed in", [boris](auto& t, Attempt&) { t.signedIn = boris; }},
        {"already started elsewhere",
         [](auto& t, Attempt& a) {
             // Starting the attempt here uses it up: the transport cannot start it a second time,
             // and so sends nothing.
             EXPECT_TRUE(test::runTask(t.journal->markTransportStarted(a, t.domain, t.binding, 1)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages one of these, so all are put back before the next admission.
        portDomain = domain;
        portBinding = binding;
        portProvider = provider;
        signedIn = alice;
        sent.clear();
        Attempt a = admitted();
        c.change(*this, a);
        portCalls = credentialCalls = 0;
        EXPECT_EQ(registered(a), Outcome{Refusal::notAdmitted});
        EXPECT_TRUE(sent.empty());
        // The platform is part of the attempt itself, so a foreign one is refused without asking a
        // port or the credentials.
        if (a.request.provider.platform != Platform::ios) {
            EXPECT_EQ(portCalls + credentialCalls, 0);
        }
        EXPECT_FALSE(stillClaimed()) << "the claim was released";
        EXPECT_FALSE(proof());
        // Without this the next round of the loop would be blocked by the back-off of this one and
        // would get no attempt to test.
        liftBackOff();
    }
}

// What each answer or failure of the exchange becomes in the journal.
TEST_F(PushGenerationTransportTest, EveryAnswerGoesToTheJournalClassified)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::exception_ptr error;
        Status expected;
    };
    // In the first row a 200 alone is not enough: "{}" names no registration, so the attempt waits
    // for a retry. The 409 row depends on the code in its body. None of these answers may produce
    // a capture.
    const Case cases[] = {
        {"an acknowledgement of another registration", 200, "{}", nullptr, Status::retryWait},
        {"401", 401, {}, nullptr, Status::authWait},
        {"404", 404, {}, nullptr, Status::suspended},
        {"409 history full", 409, R"({"code":"registration_history_full","ok":false,"schemaVersion":1})", nullptr,
         Status::streamTerminal},
        {"400", 400, {}, nullptr, Status::operationTerminal},
        {"a timeout", 0, {}, std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, "t")),
         Status::retryWait},
        {"a cancellation", 0, {}, std::make_exception_ptr(CancellationError()), Status::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh journal file per case: a terminal answer ends the stream.
        QTemporaryDir own;
        auto j = std::make_shared<PushRegistrationJournal077>(PushJournalDisk077(own.path()),
                                                              [] { return 1767323000.0; }, [] { return 0.0; });
        j->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        test::runTask(j->reconcile(domain, binding));
        test::runTask(j->reserve(domain, binding, provider));
        const Admission admission = test::runTask(j->beginAttempt(domain, binding, 1, false));
        ASSERT_TRUE(std::holds_alternative<Attempt>(admission.value));
        const Attempt a = std::get<Attempt>(admission.value);
        // Takes the ports, credentials and exchange of the fixture's transport, so the answer set
        // below still reaches it. Only the journal is new.
        auto t = Transport::make(j, transport->ports, transport->credentials, transport->perform);
        t->setReadiness(gates);
        answer = Answer(c.status, c.body, c.error);
        const Outcome outcome = test::runTask(t->registerAttempt(a));
        ASSERT_TRUE(outcome.completed());
        EXPECT_EQ(outcome.completed()->status, c.expected);
        EXPECT_FALSE(outcome.completed()->cleanup);
    }
    // Checks the mapping of errors by itself. A transport error with the cancelled code counts as
    // a cancellation just like CancellationError, a timeout stays apart, and the remaining errors,
    // even one of a foreign type, become networkFailure.
    const struct {
        std::exception_ptr error;
        PushGenerationCompletion077::Failure completion;
    } failures[] = {
        {std::make_exception_ptr(CancellationError()), PushGenerationCompletion077::Failure::cancelled},
        {std::make_exception_ptr(APIError::transport(URLErrorCode::cancelled, "c")),
         PushGenerationCompletion077::Failure::cancelled},
        {std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, "t")),
         PushGenerationCompletion077::Failure::timeout},
        {std::make_exception_ptr(APIError::transport(-1004, "refused")), PushGenerationCompletion077::Failure::networkFailure},
        {std::make_exception_ptr(APIError::keychainLocked()), PushGenerationCompletion077::Failure::networkFailure},
        {std::make_exception_ptr(std::runtime_error("x")), PushGenerationCompletion077::Failure::networkFailure},
    };
    for (const auto& f : failures)
        EXPECT_EQ(Transport::completionOfFailure(f.error), PushGenerationCompletion077{f.completion});
}

// A sign-out, another sign-in or a readiness change between the request and its answer:
// the server holds an acknowledged registration all the same, so the journal keeps its
// proof for a later retirement, but the moved sign-in's credentials make no capture; any
// other answer is what it is.
TEST_F(PushGenerationTransportTest, AnAcknowledgementAfterTheSignInMovedIsKeptWithoutACapture)
{
    struct Case {
        const char* name;
        std::function<void(PushGenerationTransportTest&)> between;
        bool acknowledged;
        Status expected;
    };
    // The two readiness rows end with the same gates they began with, but the epoch has gone up by
    // two, for example from 1 to 3. Comparing the values would miss this, so the capture has to
    // depend on the epoch.
    const Case cases[] = {
        {"signed out", [](auto& t) { t.signedIn.reset(); t.portBinding.reset(); }, true, Status::accepted},
        {"credentials gone", [](auto& t) { t.signedIn.reset(); }, true, Status::accepted},
        {"readiness moved", [](auto& t) { t.transport->setReadiness(std::nullopt); t.transport->setReadiness(gates); },
         true, Status::accepted},
        {"readiness moved, refused answer",
         [](auto& t) { t.transport->setReadiness(std::nullopt); t.transport->setReadiness(gates); }, false,
         Status::authWait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream per case: an accepted entry admits no further attempt.
        QFile::remove(PushJournalDisk077(dir.path()).fileURL());
        SetUp();
        signedIn = alice;
        portBinding = binding;
        const Attempt a = admitted();
        // Built after the admission because the acknowledgement has to name this very attempt.
        answer = c.acknowledged ? Answer{200, ackFor(a)} : Answer{401, {}};
        duringExchange = [this, &c] { c.between(*this); };
        const Outcome outcome = registered(a);
        // The hook refers to this round's case and would otherwise run again in a later exchange.
        duringExchange = {};
        ASSERT_TRUE(outcome.completed());
        EXPECT_EQ(outcome.completed()->status, c.expected);
        EXPECT_FALSE(outcome.completed()->cleanup) << "no capture with the credentials of a moved sign-in";
        if (c.acknowledged) {
            ASSERT_TRUE(proof()) << "the server's registration is kept for its retirement";
            EXPECT_EQ(proof()->ack.registrationID, a.request.registrationID);
        } else {
            EXPECT_FALSE(proof());
        }
        EXPECT_FALSE(stillClaimed()) << "the claim was released";
    }
}

TEST_F(PushGenerationTransportTest, AnAttemptOfAnotherJournalIsNeverSent)
{
    const Attempt a = admitted();
    Attempt foreign = a;
    int other = 0;
    // An attempt carries the address of the journal that admitted it. Here everything else is
    // equal and the answer would be a valid acknowledgement, so only the owner can cause the
    // refusal.
    foreign.owner = &other;
    answer.body = ackFor(a);
    EXPECT_EQ(registered(foreign), Outcome{Refusal::notAdmitted});
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(proof());
}

TEST_F(PushGenerationTransportTest, ACleanupIsCapturedOnlyForTheStoredProofOfTheCurrentBinding)
{
    const Attempt a = admitted();
    answer.body = ackFor(a);
    const Outcome outcome = registered(a);
    ASSERT_TRUE(outcome.completed() && outcome.completed()->cleanup);
    const PushGenerationProof077 stored = *proof();

    const auto captured = test::runTask(transport->captureCleanup(stored, alice));
    ASSERT_TRUE(captured);
    // Capturing again for the stored proof gives the same value as the registration did, so a
    // capture need not be kept from the moment of the acknowledgement.
    EXPECT_EQ(*captured, *outcome.completed()->cleanup);

    PushGenerationProof077 otherSequence = stored;
    // A proof that differs from the stored one in the sequence alone is not the current proof, and
    // gets no capture.
    otherSequence.ack.acceptedSequence += 1;
    EXPECT_FALSE(test::runTask(transport->captureCleanup(otherSequence, alice)));

    portBinding->installationID = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    EXPECT_FALSE(test::runTask(transport->captureCleanup(stored, alice))) << "the binding moved to another installation";
    portBinding = binding;

    // A readiness change while it waits for a port.
    int calls = 0;
    auto ports = transport->ports;
    auto domainPort = ports.currentDomain;
    std::shared_ptr<Transport> moving;
    // The second question for the domain changes the readiness while the capture waits for the
    // answer. The capture then finds that it began under another epoch and gives up. Later calls
    // change nothing, so the second capture starts and ends under "m2" and succeeds.
    ports.currentDomain = [&, domainPort]() -> QCoro::Task<std::optional<PushJournalDomain077>> {
        if (++calls == 2)
            moving->setReadiness(PushGenerationTransportReadiness077{"m2", "c", "d", "g"});
        co_return co_await domainPort();
    };
    moving = Transport::make(journal, ports, transport->credentials, transport->perform);
    moving->setReadiness(gates);
    EXPECT_FALSE(test::runTask(moving->captureCleanup(stored, alice)));
    EXPECT_TRUE(test::runTask(moving->captureCleanup(stored, alice)));

    transport->setReadiness(std::nullopt);
    EXPECT_FALSE(test::runTask(transport->captureCleanup(stored, alice)));
}

TEST_F(PushGenerationTransportTest, RetirementAnswersAndTheCapturedBearer)
{
    const Attempt a = admitted();
    answer.body = ackFor(a);
    const Outcome outcome = registered(a);
    ASSERT_TRUE(outcome.completed() && outcome.completed()->cleanup);
    const PushGenerationCleanupCapture077 capture = *outcome.completed()->cleanup;

    struct Case {
        const char* name;
        Answer answer;
        Cleanup expected;
    };
    // An answer that arrives but does not confirm is rejected: the body may hold no extra member,
    // and a good body under status 500 does not count. When no answer arrives the result is
    // unavailable, or cancelled for a cancellation.
    const Case cases[] = {
        {"an extra member", {200, R"({"ok":true,"schemaVersion":1,"x":1})"}, Cleanup::rejected},
        {"not ok", {200, R"({"ok":false,"schemaVersion":1})"}, Cleanup::rejected},
        {"404", {404, {}}, Cleanup::rejected},
        {"500", {500, R"({"ok":true,"schemaVersion":1})"}, Cleanup::rejected},
        {"a timeout", {0, {}, std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, "t"))},
         Cleanup::unavailable},
        {"a cancellation", {0, {}, std::make_exception_ptr(CancellationError())}, Cleanup::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        EXPECT_EQ(test::runTask(transport->retire(capture)), c.expected);
        // Because the proof stays, the same capture can be tried again, which is what the next
        // round of the loop does.
        EXPECT_TRUE(proof()) << "the journal keeps the proof until the server confirms";
    }

    // Another transport's capture, or a registration id that is no identifier, sends nothing.
    sent.clear();
    PushGenerationCleanupCapture077 foreign = capture;
    foreign.adapter = QUuid::createUuid();
    EXPECT_EQ(test::runTask(transport->retire(foreign)), Cleanup::notAdmitted);
    PushGenerationCleanupCapture077 malformed = capture;
    // The id is checked before a request is built from it. This gives unavailable, while a capture
    // of another transport gives notAdmitted.
    malformed.proof.ack.registrationID = QStringLiteral("../devices");
    EXPECT_EQ(test::runTask(transport->retire(malformed)), Cleanup::unavailable);
    EXPECT_TRUE(sent.empty());

    // After the sign-out the retirement still goes out, with the bearer it was captured with.
    signedIn.reset();
    portBinding.reset();
    answer = Answer{200, R"({"ok":true,"schemaVersion":1})"};
    EXPECT_EQ(test::runTask(transport->retire(capture)), Cleanup::acknowledged);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.method, HTTPMethod::Delete);
    EXPECT_EQ(sent[0].request.path, QStringLiteral("/devices/installation-registration"));
    EXPECT_EQ(sent[0].request.body,
              APIRequest::Body::data(PushGenerationCleanupDTO077::body(a.request.registrationID), "application/json"));
    EXPECT_TRUE(sent[0].ignoresSessionChange);
    EXPECT_EQ(sent[0].credentials.bearer, QStringLiteral("bearer-alice"));
    // Only the confirmed answer removes the proof from the journal.
    EXPECT_FALSE(proof());
    // Acknowledged again even though the journal has nothing left to record.
    EXPECT_EQ(test::runTask(transport->retire(capture)), Cleanup::acknowledged);

    // The capture is still well formed and belongs to this transport, so the missing readiness
    // alone stops it.
    transport->setReadiness(std::nullopt);
    EXPECT_EQ(test::runTask(transport->retire(capture)), Cleanup::disabled);
}

} // namespace
