/*
 * Checks how offers, answers and ICE candidates are exchanged with each peer, and what happens
 * when the peer or the call goes away between two steps. The first tests run the negotiation part
 * alone over a rig that holds the records and notes what the part sends, logs and asks of its
 * owner. The later ones push signalling messages into a whole engine, and the last one ends the
 * call through the coordinator. Gates on the fake connection hold a step open, so a test can
 * change the call in the middle of it. Nearly all scenarios end by checking that the count of
 * running jobs is back at zero.
 */
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/CallNegotiation.h"
#include "CallEngine/CallPartRig.h"
#include "CallModel/CallSignal.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString kPeer = QStringLiteral("u2");
const QString kGroup = QStringLiteral("group-1");
const QString kOffer = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
// The rig appends this line to each description it is asked to tune, which makes it visible
// whether a text went through the tuning.
const QString kTune = QStringLiteral("a=ptime:60\r\n");

// The other two values are the same for each candidate, so tests tell candidates apart by their
// text alone.
CallIceCandidate candidate(const char* text)
{
    return CallIceCandidate{text, QStringLiteral("0"), 0};
}

// A candidate without text shows as an empty string and is not skipped, so the list keeps its
// length and order.
QStringList texts(const QList<CallIceCandidate>& list)
{
    QStringList out;
    for (const CallIceCandidate& c : list)
        out << QString::fromUtf8(c.candidate.value_or(QByteArray()));
    return out;
}

// A connection whose own offer cannot be taken back.
struct NoRollbackPeer : FakeCallPeer {
    QCoro::Task<void> setLocalDescription(CallSessionDescription description) override
    {
        // This is a plain function and not a coroutine, so the exception leaves the call itself,
        // before there is a task to await. The base is not reached either, so a refused rollback
        // does not show among the recorded calls.
        if (description.type == CallSdpType::rollback)
            throw std::runtime_error("rollback refused");
        return FakeCallPeer::setLocalDescription(std::move(description));
    }
};

// The part over the records of one call, with the owner's side written down.
struct NegotiationRig : PartOwnerLog {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    QHash<QString, std::shared_ptr<PeerConn>> records;
    // Answers whether the call still runs. Tests clear it to end the call without removing any
    // record.
    bool running = true;
    // What the part asked of its owner besides sending, in order.
    QStringList asked;
    // Messages, log lines, jobs and the job count go to the inherited log, and the remaining
    // requests go to asked under short names. The count moves by the deltas the part reports, so a
    // start without its matching end would leave it above zero. The callbacks hold this, so the
    // rig must not be moved.
    std::shared_ptr<CallNegotiation> negotiation = CallNegotiation::create(
        clock,
        {[this](const QString& id) { return records.value(id); }, [this] { return running; },
         [this](const QString& to, const JSONValue& data) { sent.emplace_back(to, data); },
         [this](const QString& line) { lines << line; },
         [this](std::function<QCoro::Task<void>()> job) { track(std::move(job)); },
         [this](int delta) { inFlight += delta; }, [](const QString& sdp) { return sdp + kTune; },
         [this](CallPeerConnection&) { asked << QStringLiteral("capAudio"); },
         [this] { asked << QStringLiteral("touched"); },
         [this](const QString& id) { asked << QStringLiteral("answered ") + id; },
         [this](const QString& id) { asked << QStringLiteral("rollbackFailed ") + id; },
         [this](const QString& id) { asked << QStringLiteral("answerFailed ") + id; }});

    template <typename Peer = FakeCallPeer>
    std::shared_ptr<Peer> add(const QString& id = kPeer)
    {
        auto pc = std::make_shared<Peer>();
        // Inserting under an id already in use replaces the old record. A second add() therefore
        // plays a peer whose connection was rebuilt, while the test may still hold the old one.
        records.insert(id, std::make_shared<PeerConn>(id, pc));
        return pc;
    }
    // Gives null when the peer has no record.
    std::shared_ptr<PeerConn> record(const QString& id = kPeer) const { return records.value(id); }
};

} // namespace

TEST(CallNegotiationTests, AnOfferIsAnsweredAfterItsDescriptionWithTheCandidatesThatWaitedForIt)
{
    NegotiationRig rig;
    const auto pc = rig.add();
    rig.negotiation->takeCandidate(rig.record(), candidate("c1"));
    rig.negotiation->takeCandidate(rig.record(), candidate("c2"));
    EXPECT_TRUE(pc->asked.isEmpty()) << "no candidate before the remote description";

    // The last argument says whether this side gives way. It makes no difference here, since no
    // offer of this side is open.
    rig.negotiation->takeOffer(kPeer, pc, kOffer, false);
    // The order matters: an answer can be created only once the remote offer is set, and it is set
    // locally as the last step.
    EXPECT_EQ(pc->calls, (QStringList{QStringLiteral("setRemote offer"), QStringLiteral("createAnswer"),
                                      QStringLiteral("setLocal answer")}));
    EXPECT_EQ(texts(pc->added), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(rig.sentTypes(), QStringList{QStringLiteral("u2 answer")});
    ASSERT_TRUE(pc->local);
    EXPECT_TRUE(pc->local->sdp.endsWith(kTune)) << "the answer is set as it is sent";
    // The text sent and the text set must be the same, so the tuning has to happen once, before
    // both.
    EXPECT_EQ(rig.sent.at(0).second[u"sdp"].stringValue().value_or(QString()), pc->local->sdp);
    EXPECT_EQ(rig.asked, (QStringList{QStringLiteral("capAudio"), QStringLiteral("answered u2")}));
    EXPECT_TRUE(rig.record()->remoteSet);

    // From now on a candidate goes in at once.
    rig.negotiation->takeCandidate(rig.record(), candidate("c3"));
    EXPECT_EQ(texts(pc->added).last(), QStringLiteral("c3"));
    EXPECT_EQ(rig.inFlight, 0);

    // An offer without SDP is not answered.
    NegotiationRig bare;
    const auto other = bare.add();
    bare.negotiation->takeOffer(kPeer, other, std::nullopt, false);
    // The log line says that the offer from u2 was not applied because it has no SDP. The
    // connection is then not touched at all.
    EXPECT_TRUE(bare.logged(QStringLiteral("offer от u2 не применён: нет SDP")));
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_TRUE(bare.sent.empty());
}

TEST(CallNegotiationTests, ACrossingOfferIsGivenWayToOnThePoliteSideOnly)
{
    struct Case {
        const char* name;
        bool polite;
        // This side's offer shows as the record's wait for an answer, or as the connection's state only.
        bool awaiting;
        bool rollbackFails;
        QStringList sent;
        QStringList asked;
    };
    // Two things decide a row: which side gives way, and whether the rollback works. The awaiting
    // flag must not change the result, because the state of the connection alone is enough to show
    // an open offer.
    const std::vector<Case> cases{
        {"leading side", false, true, false, {}, {}},
        {"leading side, offer on the connection only", false, false, false, {}, {}},
        {"polite side", true, true, false, {QStringLiteral("u2 answer")},
         {QStringLiteral("capAudio"), QStringLiteral("answered u2")}},
        {"polite side, offer on the connection only", true, false, false, {QStringLiteral("u2 answer")},
         {QStringLiteral("capAudio"), QStringLiteral("answered u2")}},
        {"polite side, rollback refused", true, true, true, {}, {QStringLiteral("rollbackFailed u2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NegotiationRig rig;
        // The pointer has the base type, but the call is virtual, so a rollback still reaches the
        // refusing override.
        const std::shared_ptr<FakeCallPeer> pc = c.rollbackFails ? rig.add<NoRollbackPeer>() : rig.add();
        // In each row the connection holds an offer of its own. Without it the incoming offer
        // would not cross anything.
        pc->signaling = CallSignalingState::haveLocalOffer;
        rig.record()->awaitingAnswer = c.awaiting;

        rig.negotiation->takeOffer(kPeer, pc, kOffer, c.polite);
        EXPECT_EQ(rig.sentTypes(), c.sent);
        EXPECT_EQ(rig.asked, c.asked);
        if (!c.polite) {
            // The log line says that the crossing offer from u2 is ignored because this side
            // leads.
            EXPECT_TRUE(rig.logged(QStringLiteral("встречный offer от u2 игнорируем (наша роль ведущая)")));
            EXPECT_TRUE(pc->calls.isEmpty());
            EXPECT_EQ(rig.record()->awaitingAnswer, c.awaiting) << "this side still waits for its answer";
        } else {
            // The wait ends even when the rollback fails. The owner then hears rollbackFailed, and
            // no answer is sent.
            EXPECT_FALSE(rig.record()->awaitingAnswer) << "the peer's offer replaces this side's";
            if (!c.rollbackFails) {
                // The rollback has to be the first call, since a connection with its own offer
                // open cannot take a remote one before that.
                EXPECT_EQ(pc->calls.value(0), QStringLiteral("setLocal rollback"));
            } else {
                // A refused rollback leaves no entry in the calls, so the log line, which says
                // that it failed, is what can be checked.
                EXPECT_TRUE(rig.logged(QStringLiteral("откат своего offer для u2 не удался")));
            }
        }
        EXPECT_EQ(rig.inFlight, 0);
    }
}

TEST(CallNegotiationTests, AnAnswerIsTakenOnlyForAnOfferThisSideMadeAndOnlyByAPeerStillThere)
{
    struct Case {
        const char* name;
        bool hasRecord;
        bool awaiting;
        bool haveLocalOffer;
        std::optional<QString> sdp;
        bool refused;
        bool applied;
        QStringList asked;
    };
    // Either sign of an open offer is enough: true and false is applied, and so is false and true,
    // but false and false is not. Without a record nothing happens even with both signs set. A
    // missing or refused description is different, as the owner is then told that the answer
    // failed.
    const std::vector<Case> cases{
        {"awaited", true, true, false, kOffer, false, true, {}},
        {"offer on the connection only", true, false, true, kOffer, false, true, {}},
        {"never asked for", true, false, false, kOffer, false, false, {}},
        {"the peer left", false, true, true, kOffer, false, false, {}},
        {"no SDP", true, true, false, std::nullopt, false, false, {QStringLiteral("answerFailed u2")}},
        {"refused by the connection", true, true, false, kOffer, true, false, {QStringLiteral("answerFailed u2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NegotiationRig rig;
        const auto pc = rig.add();
        // Kept separately so that its state can still be checked after the records are cleared.
        const std::shared_ptr<PeerConn> record = rig.record();
        record->awaitingAnswer = c.awaiting;
        if (c.haveLocalOffer)
            pc->signaling = CallSignalingState::haveLocalOffer;
        // Makes the fake connection refuse the remote description, as a real one does with a text
        // it cannot use.
        pc->failRemote = c.refused;
        // Queued before the answer, so its arrival in the connection shows whether the answer
        // released the waiting candidates.
        rig.negotiation->takeCandidate(record, candidate("c1"));
        if (!c.hasRecord)
            rig.records.clear();

        rig.negotiation->takeAnswer(kPeer, c.hasRecord ? record : nullptr, c.sdp);
        // The line is expected in each case, also when the answer is then dropped, so it tells of
        // the arrival and not of success.
        EXPECT_TRUE(rig.logged(QStringLiteral("answer ← u2")));
        EXPECT_EQ(pc->remote.has_value(), c.applied);
        EXPECT_EQ(record->remoteSet, c.applied);
        EXPECT_EQ(texts(pc->added), c.applied ? QStringList{QStringLiteral("c1")} : QStringList{});
        if (c.applied) {
            EXPECT_FALSE(record->awaitingAnswer);
        }
        EXPECT_EQ(rig.asked, c.asked);
        EXPECT_TRUE(rig.sent.empty());
        EXPECT_EQ(rig.inFlight, 0);
    }
}

// An offer's steps await the connection; whatever ended meanwhile, the answer is not sent and
// a rebuilt record keeps its own candidates for its own description.
TEST(CallNegotiationTests, AnOfferWhosePeerLeftOrWhoseCallEndedMeanwhileIsNotAnswered)
{
    struct Case {
        const char* name;
        std::function<void(NegotiationRig&)> meanwhile;
    };
    const std::vector<Case> cases{
        {"the peer left", [](NegotiationRig& rig) { rig.records.clear(); }},
        {"the record was rebuilt",
         [](NegotiationRig& rig) {
             // The new record starts with no remote description, so c9 has to wait in its own
             // queue while the old connection still works on the offer.
             rig.add();
             rig.negotiation->takeCandidate(rig.record(), candidate("c9"));
         }},
        {"the call ended", [](NegotiationRig& rig) { rig.running = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NegotiationRig rig;
        const auto pc = rig.add();
        rig.negotiation->takeCandidate(rig.record(), candidate("c1"));
        // The gate holds the remote description open until finish() is called, which gives the
        // case time to change the call.
        pc->remoteGate = SharedTask();
        rig.negotiation->takeOffer(kPeer, pc, kOffer, false);
        // One job is under way: the offer is stuck in its first step.
        EXPECT_EQ(rig.inFlight, 1);

        c.meanwhile(rig);
        // The checks follow directly, so finish() has to run the held steps before it returns.
        pc->remoteGate->finish();
        // The step that was already running completes, but the part looks at the call again after
        // it: no answer is created.
        EXPECT_EQ(pc->calls, QStringList{QStringLiteral("setRemote offer")});
        EXPECT_TRUE(pc->added.isEmpty());
        EXPECT_TRUE(rig.sent.empty());
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_EQ(rig.inFlight, 0);
        // Only the rebuilt case gets in here. A peer that left has no record, and in the ended
        // call the record still holds the first connection.
        if (const auto rebuilt = rig.record(); rebuilt && rebuilt->pc != pc) {
            EXPECT_FALSE(rebuilt->remoteSet);
            // Had the old offer gone on with the record found under the same id, c9 would have
            // been given out before its own connection had a description.
            EXPECT_EQ(texts(rebuilt->pending), QStringList{QStringLiteral("c9")});
        }
    }
}

TEST(CallNegotiationTests, ARequestForAnOfferIsAnsweredWithOneOrWithNewIcePathsFirst)
{
    NegotiationRig rig;
    const auto pc = rig.add();
    // The flag is false, so a plain offer is made. The same call with true renews the ICE paths
    // first.
    rig.negotiation->takeNeedOffer(kPeer, rig.record(), false);
    EXPECT_EQ(pc->calls, (QStringList{QStringLiteral("createOffer"), QStringLiteral("setLocal offer")}));
    EXPECT_EQ(rig.sentTypes(), QStringList{QStringLiteral("u2 offer")});
    // The record has to note the wait, because the answer that comes back is taken only for an
    // open offer.
    EXPECT_TRUE(rig.record()->awaitingAnswer);
    EXPECT_TRUE(rig.asked.isEmpty()) << "the peer's own request keeps the audio rate as it is";

    NegotiationRig ice;
    const auto restarted = ice.add();
    ice.negotiation->takeNeedOffer(kPeer, ice.record(), true);
    EXPECT_EQ(restarted->calls, (QStringList{QStringLiteral("restartIce"), QStringLiteral("createOffer"),
                                             QStringLiteral("setLocal offer")}));
    EXPECT_EQ(ice.sentTypes(), QStringList{QStringLiteral("u2 offer")});
    EXPECT_TRUE(ice.record()->awaitingAnswer);
    EXPECT_FALSE(ice.record()->restarting) << "the restart is over once its offer is out";
    EXPECT_TRUE(ice.record()->lastIceRestartAt == ice.clock->now());
    // A restart tells the owner of a change twice and asks for the audio limit in between, whereas
    // the plain offer above asks for nothing.
    EXPECT_EQ(ice.asked, (QStringList{QStringLiteral("touched"), QStringLiteral("capAudio"), QStringLiteral("touched")}));
    EXPECT_EQ(ice.inFlight, 0);

    // A restart for a connection the record no longer holds, or of an ended call, sends nothing.
    NegotiationRig stale;
    const auto old = stale.add();
    // The second add() replaces the record, so the first connection is no longer the one in use.
    stale.add();
    stale.negotiation->restartIce(kPeer, old);
    EXPECT_TRUE(old->calls.isEmpty());
    stale.running = false;
    // This time the connection is the current one, so only the ended call can stop the restart.
    stale.negotiation->restartIce(kPeer, stale.record()->pc);
    EXPECT_TRUE(stale.sent.empty());
    // Both flags must stay down: a record left restarting or waiting would expect an answer to an
    // offer that was never sent.
    EXPECT_FALSE(stale.record()->restarting);
    EXPECT_FALSE(stale.record()->awaitingAnswer);
}

TEST(CallNegotiationTests, CandidatesBeforeTheOfferWaitAndArriveInOrder)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    // From here on the messages go in through the engine's socket, as the server would send them,
    // so the routing to the right peer is covered too.
    auto signal = [&](JSONValue data) {
        rig.push(QStringLiteral("call:signal"), JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", data}}));
    };
    signal(CallSignal::candidateData({"c1", QStringLiteral("0"), 0}));
    signal(CallSignal::candidateData({"c2", QStringLiteral("0"), 0}));
    signal(CallSignal::offerData(QStringLiteral("v=0\r\n")));
    // The candidates and the offer share one connection: early candidates must not lead to a
    // second one for the same peer.
    ASSERT_EQ(rig.media->made.size(), 1u);
    const auto& pc = rig.media->made[0];
    ASSERT_EQ(pc->added.size(), 2u);
    EXPECT_EQ(pc->added[0].candidate, "c1");
    EXPECT_EQ(pc->added[1].candidate, "c2");
    const auto answers = rig.socket->sentNamed(QStringLiteral("call:signal"));
    // Other signals may have been sent as well, so the search picks the answer addressed to u2.
    EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [](const FakeCallSocket::Sent& s) {
        return s.data[u"to"] == JSONValue("u2") && s.data[u"data"][u"type"] == JSONValue("answer");
    }));
    // An offer without SDP is not answered.
    EngineRig bare(QStringLiteral("u1"));
    bare.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    bare.push(QStringLiteral("call:signal"),
              JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", JSONValue::object({{"type", "offer"}})}}));
    EXPECT_TRUE(bare.logged(QStringLiteral("offer от u2 не применён: нет SDP")));
}

TEST(CallNegotiationTests, ASlowConnectionTakesRemoteCandidatesInArrivalOrder)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    // The peer's arrival makes the connection and sends it an offer, so the answer pushed further
    // down is one this side waits for.
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_EQ(rig.media->made.size(), 1u);
    const auto pc = rig.media->made[0];
    auto signal = [&](JSONObject body, JSONValue data) {
        JSONObject full{{"room", kGroup}, {"from", "u2"}, {"data", std::move(data)}};
        // The extra fields are set last and replace those of the same name. With "from" given as
        // u9, the message comes from u9 and not from u2.
        for (const auto& [key, value] : body)
            full = full.setting(key, value);
        rig.push(QStringLiteral("call:signal"), JSONValue(full));
    };
    auto candidate = [&](const char* text, JSONObject body = {}) {
        signal(std::move(body), CallSignal::candidateData({text, QStringLiteral("0"), 0}));
    };
    // The offset skips candidates that were checked earlier, so that each part of the test looks
    // at its own.
    auto texts = [](const QList<CallIceCandidate>& list, qsizetype from = 0) {
        QStringList out;
        for (const CallIceCandidate& c : list.mid(from))
            out << QString::fromUtf8(c.candidate.value_or(QByteArray()));
        return out;
    };

    // Two wait for the answer; while the first of them is being added, more arrive.
    candidate("c1");
    candidate("c2");
    // Set before the answer, so that the very first addition gets stuck and the queue can grow
    // behind it.
    pc->candidateGate = SharedTask();
    signal({}, CallSignal::answerData(QStringLiteral("v=0\r\n")));
    // The connection notes a candidate in asked when its addition begins and in added when it
    // succeeds. Here c1 has begun, while c2 is still waiting.
    EXPECT_EQ(texts(pc->asked), QStringList{QStringLiteral("c1")});
    candidate("c3");
    // The next three carry a wrong sender, room or call. They come between c3 and c4, so a leak
    // would show in the middle of the order.
    candidate("x-peer", {{"from", "u9"}});
    candidate("x-room", {{"room", "group-2"}});
    candidate("x-call", {{"callId", "call-0"}});
    candidate("c4");
    EXPECT_EQ(texts(pc->asked), QStringList{QStringLiteral("c1")}) << "later candidates wait behind the one being added";
    pc->candidateGate->finish();
    const QStringList inOrder{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")};
    EXPECT_EQ(texts(pc->asked), inOrder) << "arrival order, and nothing of another peer, room or call";
    // Comparing both lists shows that each addition also succeeded and did not merely begin.
    EXPECT_EQ(texts(pc->added), inOrder);
    EXPECT_EQ(rig.engine->inFlight(), 0);

    // With the description set, one addition that does not finish at once holds the next behind it.
    pc->candidateGate = SharedTask();
    candidate("c5");
    candidate("c6");
    // The first four entries are c1 to c4, so the list is read from index 4.
    EXPECT_EQ(texts(pc->asked, 4), QStringList{QStringLiteral("c5")});
    // Two candidates are open but only one job is counted: c6 waits in the queue of the job that
    // is adding c5.
    EXPECT_EQ(rig.engine->inFlight(), 1);
    pc->candidateGate->finish();
    EXPECT_EQ(texts(pc->added, 4), (QStringList{QStringLiteral("c5"), QStringLiteral("c6")}));
    EXPECT_EQ(rig.engine->inFlight(), 0);

    // A refused candidate is ignored and the next one still goes in.
    pc->failCandidates = true;
    candidate("c7");
    pc->failCandidates = false;
    candidate("c8");
    // Both were handed to the connection, starting at index 6, but only c8 shows in added. A
    // refusal must not stop the queue or leave the job counted.
    EXPECT_EQ(texts(pc->asked, 6), (QStringList{QStringLiteral("c7"), QStringLiteral("c8")}));
    EXPECT_EQ(texts(pc->added, 6), QStringList{QStringLiteral("c8")});
    EXPECT_EQ(rig.engine->inFlight(), 0);
}

TEST(CallNegotiationTests, ALateAnswerForAReplacedConnectionLeavesTheNewQueueAlone)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_EQ(rig.media->made.size(), 1u);
    const auto first = rig.media->made[0];
    // Holds the answer inside the first connection until the peer has left and returned.
    first->remoteGate = SharedTask();
    rig.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", CallSignal::answerData("v=0")}}));
    // While the answer is applied, the peer leaves and comes back: a new connection, whose
    // candidates wait for its own description.
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    rig.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kGroup}, {"from", "u2"},
                                {"data", CallSignal::candidateData({"c9", QStringLiteral("0"), 0})}}));
    // The return has to make a second connection, otherwise there would be no new queue to
    // protect.
    ASSERT_EQ(rig.media->made.size(), 2u);
    // The late answer now goes on with the connection it was meant for, although the record under
    // u2 is a different one.
    first->remoteGate->finish();
    const auto record = rig.engine->peers().value(QStringLiteral("u2"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pc, rig.media->made[1]);
    // Marking the new record as described would send its candidates to a connection that has no
    // remote description yet.
    EXPECT_FALSE(record->remoteSet);
    EXPECT_EQ(record->pending.size(), 1) << "the new connection's candidate is kept for its description";
    EXPECT_TRUE(rig.media->made[1]->added.isEmpty());
}

// The account's sign-out ends its calls: an offer being applied then is not answered, and an
// answer that comes after it, or after the peer left, touches no connection.
TEST(CallNegotiationTests, NothingIsNegotiatedForACallTheSignOutEndedOrAPeerThatLeft)
{
    struct Case {
        const char* name;
        bool signOut;
    };
    // Both ways of ending must give the same result, so the checks at the end of the loop are
    // shared and only the middle differs.
    for (const Case c : {Case{"sign-out", true}, Case{"the peer left", false}}) {
        SCOPED_TRACE(c.name);
        CoordinatorRig rig(QStringLiteral("u1"));
        CallEngine& engine = rig.current();
        engine.join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(kGroup);
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));
        ASSERT_EQ(rig.media->made.size(), 2u);
        // Connections are listed in the order they were made, so the first belongs to u2 and the
        // second to u3.
        const auto toTwo = rig.media->made[0];
        const auto fromThree = rig.media->made[1];
        ASSERT_TRUE(engine.peers().value(QStringLiteral("u2"))->awaitingAnswer) << "an offer went to u2";
        // u3's offer crosses ours; u1 sorts first and gives way, and the description is being applied.
        fromThree->remoteGate = SharedTask();
        rig.push(QStringLiteral("call:signal"), JSONValue::object({{"room", kGroup}, {"from", "u3"},
                                                                   {"data", CallSignal::offerData(kOffer)}}));
        // Makes sure that u3's offer has reached its held step. If it had been ignored, the checks
        // below would pass without proving anything.
        ASSERT_EQ(fromThree->calls.count(QStringLiteral("setRemote offer")), 1);

        if (c.signOut) {
            rig.coordinator->leaveAll();
            ASSERT_FALSE(engine.active());
        } else {
            rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
            rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));
            ASSERT_FALSE(engine.peers().value(QStringLiteral("u2")));
        }
        // Counted after the leaving, so that signals sent up to then do not matter and only later
        // ones would raise the number.
        const std::size_t sentBefore = rig.socket->sentNamed(QStringLiteral("call:signal")).size();
        // Two late events follow one another: u3's offer finishes its held step, and then u2's
        // answer arrives. Neither may find a call to act on.
        fromThree->remoteGate->finish();
        rig.push(QStringLiteral("call:signal"), JSONValue::object({{"room", kGroup}, {"from", "u2"},
                                                                   {"data", CallSignal::answerData(kOffer)}}));
        // The fake would record the attempt even if nothing came of it, so both the calls and the
        // stored description are checked.
        EXPECT_FALSE(toTwo->calls.contains(QStringLiteral("setRemote answer")));
        EXPECT_FALSE(toTwo->remote);
        EXPECT_FALSE(fromThree->calls.contains(QStringLiteral("createAnswer")));
        EXPECT_EQ(rig.socket->sentNamed(QStringLiteral("call:signal")).size(), sentBefore) << "no answer went out";
        // The held job has to end as well, not only stay silent, or the count would remain at one.
        EXPECT_EQ(engine.inFlight(), 0);
    }
}
