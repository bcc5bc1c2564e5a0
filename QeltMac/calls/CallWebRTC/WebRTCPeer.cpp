/*
 * Wraps one WebRTC peer connection for a main-thread caller. Requests go out through onSignaling()
 * as tasks on the engine's signalling thread, run in the order posted, and their outcome returns
 * through a MainThreadResult that the calling coroutine awaits. Events come the other way:
 * WebRTCPeerDelegate copies them into plain values and queues them to the main thread, where they
 * are dropped if the peer is gone or closed. A local track the engine refuses cannot be reported
 * at once, so it is noted in m_refused and fails the next offer or answer.
 */
#include "CallWebRTC/WebRTCPeer.h"

#include "CallMedia/MainThreadResult.h"
#include "CallWebRTC/WebRTCEngine.h"
#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCLocalStream.h"
#include "CallWebRTC/WebRTCVideoTrack.h"

#include "api/jsep.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>

namespace qelt {

namespace {

// Wraps the engine's own text, as an exception_ptr so that it can be stored in a result and thrown
// in the waiting coroutine.
std::exception_ptr engineError(const webrtc::RTCError& error)
{
    return std::make_exception_ptr(WebRTCEngineError(QString::fromUtf8(error.message())));
}

CallSdpType sdpType(webrtc::SdpType type)
{
    switch (type) {
    case webrtc::SdpType::kOffer:
        return CallSdpType::offer;
    case webrtc::SdpType::kPrAnswer:
        return CallSdpType::pranswer;
    case webrtc::SdpType::kAnswer:
        return CallSdpType::answer;
    case webrtc::SdpType::kRollback:
        return CallSdpType::rollback;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new type is not handled.
    return CallSdpType::offer;
}

webrtc::SdpType engineType(CallSdpType type)
{
    switch (type) {
    case CallSdpType::offer:
        return webrtc::SdpType::kOffer;
    case CallSdpType::pranswer:
        return webrtc::SdpType::kPrAnswer;
    case CallSdpType::answer:
        return webrtc::SdpType::kAnswer;
    case CallSdpType::rollback:
        return webrtc::SdpType::kRollback;
    }
    return webrtc::SdpType::kOffer;
}

class DescribeObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    explicit DescribeObserver(MainThreadResult<CallSessionDescription> result) : m_result(std::move(result)) {}
    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override
    {
        // The engine hands over ownership with the bare pointer, so it is put under a unique_ptr
        // before anything can return early.
        std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
        std::string sdp;
        if (!owned || !owned->ToString(&sdp)) {
            m_result.fail(std::make_exception_ptr(WebRTCError(WebRTCError::Case::noDescription)));
            return;
        }
        m_result.resolve(CallSessionDescription{sdpType(owned->GetType()), QString::fromStdString(sdp)});
    }
    void OnFailure(webrtc::RTCError error) override { m_result.fail(engineError(error)); }

private:
    MainThreadResult<CallSessionDescription> m_result;
};

// Settles a wait from the engine's verdict; shared by both description observers and by
// addCandidate().
void complete(const MainThreadResult<Done>& result, const webrtc::RTCError& error)
{
    if (error.ok())
        result.resolve(Done{});
    else
        result.fail(engineError(error));
}

class SetLocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit SetLocalObserver(MainThreadResult<Done> result) : m_result(std::move(result)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { complete(m_result, error); }

private:
    MainThreadResult<Done> m_result;
};

class SetRemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit SetRemoteObserver(MainThreadResult<Done> result) : m_result(std::move(result)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { complete(m_result, error); }

private:
    MainThreadResult<Done> m_result;
};

// JSON integers here are signed 64-bit, so larger counters stop at the top: 18446744073709551615
// becomes 9223372036854775807, while 5 stays 5. A plain cast would turn the first one into -1.
JSONValue boundedUnsigned(uint64_t value)
{
    return JSONValue(qint64(std::min<uint64_t>(value, uint64_t(std::numeric_limits<qint64>::max()))));
}

// JSON has no number for NaN or infinity, so those become a default JSONValue.
JSONValue finiteDouble(double value)
{
    return std::isfinite(value) ? JSONValue(value) : JSONValue();
}

template <typename T, typename F>
JSONValue arrayOf(const webrtc::RTCStatsMemberInterface& member, F convert)
{
    // T must be the element type the member really has; statsValue() picks it from member.type()
    // before calling.
    JSONArray items;
    for (const auto& item : *member.cast_to<webrtc::RTCStatsMember<std::vector<T>>>())
        items.push_back(convert(item));
    return JSONValue(std::move(items));
}

template <typename T, typename F>
JSONValue objectOf(const webrtc::RTCStatsMemberInterface& member, F convert)
{
    // Members come out sorted by key, because the engine's map is ordered.
    std::vector<JSONObject::Member> members;
    for (const auto& [key, item] : *member.cast_to<webrtc::RTCStatsMember<std::map<std::string, T>>>())
        members.emplace_back(QString::fromStdString(key), convert(item));
    return JSONValue(JSONObject(std::move(members)));
}

// Copies the engine's report into plain Qt values, one entry for each stats object, so the result
// can cross to another thread without the report.
QList<CallStatsReport> reportsOf(const webrtc::RTCStatsReport& report)
{
    QList<CallStatsReport> reports;
    for (const webrtc::RTCStats& stats : report) {
        CallStatsReport one;
        one.id = QString::fromStdString(stats.id());
        one.type = QString::fromUtf8(stats.type());
        for (const webrtc::RTCStatsMemberInterface* member : stats.Members()) {
            // An undefined member holds no value to read, so its name is left out instead of
            // appearing with an empty value.
            if (member->is_defined())
                one.values.insert(QString::fromUtf8(member->name()), statsValue(*member));
        }
        reports.append(std::move(one));
    }
    return reports;
}

// Hands the delivered report on as `Read` reads it, on the thread that delivers it.
template <typename Value, Value (*Read)(const webrtc::RTCStatsReport&)>
class StatsCallback : public webrtc::RTCStatsCollectorCallback {
public:
    explicit StatsCallback(MainThreadResult<Value> result) : m_result(std::move(result)) {}
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override
    {
        // Read is fixed at compile time, so stats() and reports() share this class and differ only
        // in what they make of the report.
        m_result.resolve(Read(*report));
    }

private:
    MainThreadResult<Value> m_result;
};

CallStatsSample sampleOf(const webrtc::RTCStatsReport& report)
{
    return CallStatsSample::fromReports(reportsOf(report));
}

} // namespace

// Names a state by its number: 2 gives RTCIceConnectionStateConnected, and 9, outside the table,
// gives RTCIceConnectionState(9). The table must follow the engine's enum order, and the bound 8
// must match its length.
QString iceConnectionStateText(int state)
{
    static const char* const names[] = {"RTCIceConnectionStateNew",       "RTCIceConnectionStateChecking",
                                        "RTCIceConnectionStateConnected", "RTCIceConnectionStateCompleted",
                                        "RTCIceConnectionStateFailed",    "RTCIceConnectionStateDisconnected",
                                        "RTCIceConnectionStateClosed",    "RTCIceConnectionStateCount"};
    if (state >= 0 && state < 8)
        return QString::fromLatin1(names[state]);
    return QStringLiteral("RTCIceConnectionState(%1)").arg(state);
}

QString iceGatheringStateText(int state)
{
    static const char* const names[] = {"RTCIceGatheringStateNew", "RTCIceGatheringStateGathering",
                                        "RTCIceGatheringStateComplete"};
    // Same scheme with three names: 1 gives RTCIceGatheringStateGathering, 5 gives
    // RTCIceGatheringState(5).
    if (state >= 0 && state < 3)
        return QString::fromLatin1(names[state]);
    return QStringLiteral("RTCIceGatheringState(%1)").arg(state);
}

// Turns one defined stats member into JSON by its runtime type. Each case must cast to exactly the
// type it names, and the member must be defined before it is read.
JSONValue statsValue(const webrtc::RTCStatsMemberInterface& member)
{
    using M = webrtc::RTCStatsMemberInterface;
    const auto str = [](const std::string& s) { return JSONValue(QString::fromStdString(s)); };
    // Used for element types whose whole range fits a signed 64-bit integer; uint64_t goes through
    // boundedUnsigned() instead.
    const auto same = [](auto v) { return JSONValue(qint64(v)); };
    switch (member.type()) {
    case M::kBool:
        return JSONValue(bool(*member.cast_to<webrtc::RTCStatsMember<bool>>()));
    case M::kInt32:
        return JSONValue(qint64(*member.cast_to<webrtc::RTCStatsMember<int32_t>>()));
    case M::kUint32:
        return JSONValue(qint64(*member.cast_to<webrtc::RTCStatsMember<uint32_t>>()));
    case M::kInt64:
        return JSONValue(qint64(*member.cast_to<webrtc::RTCStatsMember<int64_t>>()));
    case M::kUint64:
        return boundedUnsigned(*member.cast_to<webrtc::RTCStatsMember<uint64_t>>());
    case M::kDouble:
        return finiteDouble(*member.cast_to<webrtc::RTCStatsMember<double>>());
    case M::kString:
        return str(*member.cast_to<webrtc::RTCStatsMember<std::string>>());
    case M::kSequenceBool:
        return arrayOf<bool>(member, [](bool b) { return JSONValue(b); });
    case M::kSequenceInt32:
        return arrayOf<int32_t>(member, same);
    case M::kSequenceUint32:
        return arrayOf<uint32_t>(member, same);
    case M::kSequenceInt64:
        return arrayOf<int64_t>(member, same);
    case M::kSequenceUint64:
        return arrayOf<uint64_t>(member, boundedUnsigned);
    case M::kSequenceDouble:
        return arrayOf<double>(member, finiteDouble);
    case M::kSequenceString:
        return arrayOf<std::string>(member, str);
    case M::kMapStringUint64:
        return objectOf<uint64_t>(member, boundedUnsigned);
    case M::kMapStringDouble:
        return objectOf<double>(member, finiteDouble);
    }
    // A type the switch does not know gives a default JSONValue, so the rest of the report still
    // gets through.
    return JSONValue();
}

// The engine calls it on its threads; everything it learns goes to the main thread, and
// reaches the peer only while it lives and is open.
class WebRTCPeerDelegate final : public webrtc::PeerConnectionObserver {
    using AudioTrack = rtc::scoped_refptr<webrtc::AudioTrackInterface>;

public:
    WebRTCPeerDelegate(WebRTCPeer* owner, std::shared_ptr<RemoteAudioHold086<AudioTrack, QString>> hold)
        : m_owner(owner), m_hold(std::move(hold))
    {
    }

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override
    {
        // Only the number travels; the peer checks its range when it turns it into its own enum.
        post([state = int(state)](WebRTCPeer& peer) { peer.signalingChanged(state); });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        post([state = int(state)](WebRTCPeer& peer) { peer.connectionChanged(state); });
    }
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override
    {
        // The text is made here and the handler is looked up later, on the main thread, where it
        // is set.
        post([text = iceConnectionStateText(int(state))](WebRTCPeer& peer) {
            if (peer.onIceConnectionState)
                peer.onIceConnectionState(text);
        });
    }
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override
    {
        post([text = iceGatheringStateText(int(state))](WebRTCPeer& peer) {
            if (peer.onIceGatheringState)
                peer.onIceGatheringState(text);
        });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        std::string sdp;
        candidate->ToString(&sdp);
        // The candidate belongs to the engine and is valid only during this call, so everything
        // needed is copied before posting.
        CallIceCandidate value{QByteArray::fromStdString(sdp), QString::fromStdString(candidate->sdp_mid()),
                               qint64(candidate->sdp_mline_index())};
        post([value](WebRTCPeer& peer) {
            if (peer.onIceCandidate)
                peer.onIceCandidate(value);
        });
    }
    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override
    {
        // Here on the signalling thread, where the tracks answer without waiting.
        const auto own = receiver->track();
        // The kind is checked first, which makes the cast below valid. The same track may also
        // come through its stream in the loop below, so the hold can be given one track twice.
        if (own && own->kind() == webrtc::MediaStreamTrackInterface::kAudioKind)
            m_hold->received(rtc::scoped_refptr<webrtc::AudioTrackInterface>(
                static_cast<webrtc::AudioTrackInterface*>(own.get())));
        // Without a stream the audio still reaches the hold, but the peer is not told of a track.
        if (streams.empty())
            return;
        for (const auto& stream : streams) {
            for (const auto& track : stream->GetAudioTracks())
                m_hold->received(track);
        }
        const auto videos = streams.front()->GetVideoTracks();
        rtc::scoped_refptr<webrtc::VideoTrackInterface> video;
        if (!videos.empty())
            video = videos.front();
        else if (own && own->kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
            video = rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(own.get()));
        // The flag tells whether the first stream lists video, not whether a track was found. An
        // audio track whose stream also has video posts true; a lone video track not listed by its
        // stream posts a track with false.
        post([video, hasVideo = !videos.empty()](WebRTCPeer& peer) { peer.remoteTrack(video, hasVideo); });
    }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    // The call engine decides when to offer.
    void OnRenegotiationNeeded() override {}

private:
    template <typename F>
    void post(F event)
    {
        // Queued to the application object rather than to the peer, which may be under destruction
        // on the main thread at this moment. The pointer and m_closed are read only on delivery,
        // so events queued before close() are dropped too.
        QMetaObject::invokeMethod(
            qApp, [owner = m_owner, event = std::move(event)] {
                if (owner && !owner->m_closed)
                    event(*owner);
            },
            Qt::QueuedConnection);
    }

    // Made on the main thread; only copied here and read there.
    const QPointer<WebRTCPeer> m_owner;
    // Shared with the peer, but used only on the signalling thread: here, in
    // setRemoteAudioEnabled() and in close().
    const std::shared_ptr<RemoteAudioHold086<AudioTrack, QString>> m_hold;
};

// Creates the connection before returning, or throws. The hold's functions call the tracks
// directly, without posting, because they run on the signalling thread.
WebRTCPeer::WebRTCPeer(std::shared_ptr<WebRTCEngine> engine, const QList<CallIceServer>& iceServers)
    : m_engine(std::move(engine)),
      m_remoteAudioHold(std::make_shared<RemoteAudioHold086<AudioTrack, QString>>(
          [](const AudioTrack& track) { return track->enabled(); },
          [](const AudioTrack& track, bool enabled) { track->set_enabled(enabled); },
          [](const AudioTrack& track) { return QString::fromStdString(track->id()); })),
      m_refused(std::make_shared<std::optional<QString>>())
{
    // Made before the connection, which is given a bare pointer to it and may call it as soon as
    // it exists.
    m_delegate = std::make_shared<WebRTCPeerDelegate>(this, m_remoteAudioHold);
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    for (const CallIceServer& server : iceServers) {
        webrtc::PeerConnectionInterface::IceServer entry;
        for (const QString& url : server.urls)
            entry.urls.push_back(url.toStdString());
        if (server.username)
            entry.username = server.username->toStdString();
        if (server.credential)
            entry.password = server.credential->toStdString();
        config.servers.push_back(std::move(entry));
    }
    // The only blocking call to the engine in this class. The lambda may capture locals by
    // reference just because the caller waits for it.
    auto made = m_engine->signaling().BlockingCall([&] {
        return m_engine->factory().CreatePeerConnectionOrError(config, m_engine->dependencies(m_delegate.get()));
    });
    if (!made.ok())
        throw WebRTCError(WebRTCError::Case::noDescription);
    m_pc = made.MoveValue();
}

WebRTCPeer::~WebRTCPeer()
{
    // The connection calls its delegate until closed: both go on the signalling thread.
    m_engine->signaling().PostTask([pc = std::move(m_pc), delegate = std::move(m_delegate)]() mutable {
        if (pc)
            pc->Close();
        pc = nullptr;
        delegate.reset();
    });
}

void WebRTCPeer::onSignaling(std::function<void(webrtc::PeerConnectionInterface&)> work) const
{
    // The task owns a reference to the connection, so posted work still runs if the peer is
    // destroyed first. For that reason work must not capture the peer itself, only values and
    // shared state. Order is kept: a track attached before createOffer() is part of that offer.
    m_engine->signaling().PostTask([pc = m_pc, work = std::move(work)] { work(*pc); });
}

void WebRTCPeer::signalingChanged(int state)
{
    // The cast relies on both enums having the same order for 0 to 5; another number, such as 6,
    // counts as stable.
    m_signalingState = state >= 0 && state <= 5 ? CallSignalingState(state) : CallSignalingState::stable;
}

void WebRTCPeer::connectionChanged(int state)
{
    m_connectionState = state >= 0 && state <= 5 ? CallConnectionState(state) : CallConnectionState::fresh;
    // Called after the new state is stored, so a handler that asks the peer sees the same state.
    if (onConnectionState)
        onConnectionState(m_connectionState);
}

void WebRTCPeer::remoteTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> video, bool streamHasVideo)
{
    // A track event without video, such as one for audio, leaves the known video track in place
    // but still reaches onTrack.
    if (video)
        m_remoteVideoTrack = video;
    if (onTrack)
        onTrack(streamHasVideo);
}

void WebRTCPeer::setRemoteAudioEnabled(bool enabled)
{
    onSignaling([hold = m_remoteAudioHold, enabled](webrtc::PeerConnectionInterface& pc) {
        // The receivers are listed inside the task, so a track that arrived before it runs is
        // included. The hold gets the wanted state along with the tracks.
        QList<AudioTrack> tracks;
        for (const auto& receiver : pc.GetReceivers()) {
            const auto track = receiver->track();
            if (track && track->kind() == webrtc::MediaStreamTrackInterface::kAudioKind)
                tracks.append(AudioTrack(static_cast<webrtc::AudioTrackInterface*>(track.get())));
        }
        hold->setEnabled(enabled, tracks);
    });
}

void WebRTCPeer::refuse(const QString& kind)
{
    // A kind already noted stays until describe() takes it.
    if (!*m_refused)
        *m_refused = kind;
}

void WebRTCPeer::attachLocalStream(CallLocalStream& stream)
{
    // Only a stream made by this media layer carries engine tracks; any other kind is refused at
    // once.
    auto* ours = dynamic_cast<WebRTCLocalStream*>(&stream);
    if (!ours)
        throw WebRTCError(WebRTCError::Case::notOurStream);
    // Both tracks go out under the same stream id, so the other side can group them into one
    // stream.
    const std::vector<std::string> ids{ours->streamId()};
    // Read now, on the main thread: the task holds its own references, so stopping the stream
    // later does not pull the tracks from under it.
    auto audio = ours->audioTrack();
    auto video = ours->videoTrack();
    onSignaling([audio, video, ids, refused = m_refused](webrtc::PeerConnectionInterface& pc) {
        if (audio && !pc.AddTrack(audio, ids).ok()) {
            *refused = QStringLiteral("audio");
            // Video is not tried after refused audio: the next description fails in any case.
            return;
        }
        if (video && !pc.AddTrack(video, ids).ok())
            *refused = QStringLiteral("video");
    });
}

// Adds the camera or screen track to a connection that may have begun with audio only. Unlike
// attachLocalStream() it treats a missing video track as an error.
void WebRTCPeer::attachLocalVideo(CallLocalStream& stream)
{
    auto* ours = dynamic_cast<WebRTCLocalStream*>(&stream);
    if (!ours || !ours->videoTrack())
        throw WebRTCError(WebRTCError::Case::noCamera);
    const std::vector<std::string> ids{ours->streamId()};
    onSignaling([video = ours->videoTrack(), ids, refused = m_refused](webrtc::PeerConnectionInterface& pc) {
        for (const auto& sender : pc.GetSenders()) {
            // Makes the call repeatable: a track that already has a sender is not added again. The
            // comparison is by id, since the engine may hand out a different object for the same
            // track.
            if (const auto track = sender->track(); track && track->id() == video->id())
                return;
        }
        if (!pc.AddTrack(video, ids).ok())
            *refused = QStringLiteral("video");
    });
}

// Builds an offer or an answer and waits for its text. It changes nothing in the connection: the
// caller still has to pass the result to setLocalDescription().
QCoro::Task<CallSessionDescription> WebRTCPeer::describe(bool offer)
{
    if (m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    MainThreadResult<CallSessionDescription> result;
    onSignaling([result, offer, refused = m_refused](webrtc::PeerConnectionInterface& pc) {
        // A track refused earlier fails the negotiation it would have been part of.
        if (const auto kind = std::exchange(*refused, std::nullopt)) {
            result.fail(std::make_exception_ptr(WebRTCError::trackNotAdded(*kind)));
            return;
        }
        webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
        // Asks to receive both kinds, so that an offer from a side without a camera still has room
        // for the other side's video.
        options.offer_to_receive_audio = 1;
        options.offer_to_receive_video = 1;
        auto observer = rtc::make_ref_counted<DescribeObserver>(result);
        if (offer)
            pc.CreateOffer(observer.get(), options);
        else
            pc.CreateAnswer(observer.get(), options);
    });
    // The peer may be destroyed or closed during the wait. After it, members are reached only
    // through this pointer; a description that arrives too late is thrown away as closed.
    const QPointer<WebRTCPeer> self(this);
    CallSessionDescription description = co_await result;
    if (!self || self->m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    co_return description;
}

QCoro::Task<CallSessionDescription> WebRTCPeer::createOffer()
{
    return describe(true);
}

QCoro::Task<CallSessionDescription> WebRTCPeer::createAnswer()
{
    return describe(false);
}

// Serves both directions. The description is taken by value because the coroutine outlives the
// caller's argument.
QCoro::Task<void> WebRTCPeer::apply(CallSessionDescription description, bool local)
{
    if (m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    MainThreadResult<Done> result;
    onSignaling([result, local, type = engineType(description.type),
                 sdp = description.sdp.toStdString()](webrtc::PeerConnectionInterface& pc) {
        webrtc::SdpParseError error;
        auto desc = webrtc::CreateSessionDescription(type, sdp, &error);
        // Text the engine cannot parse fails with the parser's message, before the connection is
        // touched.
        if (!desc) {
            result.fail(std::make_exception_ptr(WebRTCEngineError(QString::fromStdString(error.description))));
            return;
        }
        if (local)
            pc.SetLocalDescription(std::move(desc), rtc::make_ref_counted<SetLocalObserver>(result));
        else
            pc.SetRemoteDescription(std::move(desc), rtc::make_ref_counted<SetRemoteObserver>(result));
    });
    // No member is used after this wait, so no check that the peer still lives is needed.
    co_await result;
}

QCoro::Task<void> WebRTCPeer::setLocalDescription(CallSessionDescription description)
{
    return apply(std::move(description), true);
}

QCoro::Task<void> WebRTCPeer::setRemoteDescription(CallSessionDescription description)
{
    return apply(std::move(description), false);
}

QCoro::Task<void> WebRTCPeer::addCandidate(CallIceCandidate candidate)
{
    // The input is checked before m_closed, so a bad candidate gives noCandidate even on a closed
    // peer.
    if (!candidate.candidate)
        throw WebRTCError(WebRTCError::Case::noCandidate);
    // Values from the network: an index the engine cannot take, or a mid no SDP would
    // carry, is refused before it reaches the engine.
    const qint64 index = candidate.sdpMLineIndex.value_or(0);
    // A missing index counts as 0. The limit guards the int cast below: 2147483647 passes,
    // 2147483648 is refused.
    if (index < 0 || index > std::numeric_limits<int>::max())
        throw WebRTCError(WebRTCError::Case::noCandidate);
    if (candidate.sdpMid
        && (candidate.sdpMid->size() > 64
            || std::any_of(candidate.sdpMid->begin(), candidate.sdpMid->end(),
                           [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })))
        throw WebRTCError(WebRTCError::Case::noCandidate);
    if (m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    MainThreadResult<Done> result;
    onSignaling([result, sdp = candidate.candidate->toStdString(),
                 mid = candidate.sdpMid ? candidate.sdpMid->toStdString() : std::string(),
                 index = int(index)](webrtc::PeerConnectionInterface& pc) {
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> ice(webrtc::CreateIceCandidate(mid, index, sdp, &error));
        if (!ice) {
            result.fail(std::make_exception_ptr(WebRTCEngineError(QString::fromStdString(error.description))));
            return;
        }
        // The engine may finish this later, so the callback keeps its own copy of the result.
        pc.AddIceCandidate(std::move(ice), [result](webrtc::RTCError error) { complete(result, error); });
    });
    co_await result;
}

void WebRTCPeer::restartIce()
{
    if (m_closed)
        return;
    // The restart takes effect with the next offer. The delegate ignores the engine's request to
    // renegotiate, so the caller must make that offer itself.
    onSignaling([](webrtc::PeerConnectionInterface& pc) { pc.RestartIce(); });
}

void WebRTCPeer::close()
{
    if (m_closed)
        return;
    // Set at once on the main thread, while the closing itself is posted. From here the delegate's
    // events are dropped, so onConnectionState does not report this close; tasks posted earlier
    // still run before it.
    m_closed = true;
    onSignaling([hold = m_remoteAudioHold](webrtc::PeerConnectionInterface& pc) {
        // Cleared first, so the hold lets go of the remote tracks before the connection shuts
        // down.
        hold->clear();
        pc.Close();
    });
}

// Asks the engine for a fresh report each time and condenses it into one sample on the delivering
// thread.
QCoro::Task<CallStatsSample> WebRTCPeer::stats()
{
    if (m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    MainThreadResult<CallStatsSample> result;
    onSignaling([result](webrtc::PeerConnectionInterface& pc) {
        // The engine keeps its own reference to the callback, so the temporary one may go at the
        // end of the statement.
        pc.GetStats(rtc::make_ref_counted<StatsCallback<CallStatsSample, &sampleOf>>(result).get());
    });
    co_return co_await result;
}

QCoro::Task<QList<CallStatsReport>> WebRTCPeer::reports()
{
    if (m_closed)
        throw WebRTCError(WebRTCError::Case::closed);
    MainThreadResult<QList<CallStatsReport>> result;
    // The same request as in stats(), but the caller gets each report with its values instead of a
    // sample.
    onSignaling([result](webrtc::PeerConnectionInterface& pc) {
        pc.GetStats(rtc::make_ref_counted<StatsCallback<QList<CallStatsReport>, &reportsOf>>(result).get());
    });
    co_return co_await result;
}

// Limits each audio sender that exists when the task runs; one added later needs another call. The
// value is in bits a second, so 32000 means 32 kbit/s.
void WebRTCPeer::setAudioMaxBitrate(int bitsPerSecond)
{
    onSignaling([bitsPerSecond](webrtc::PeerConnectionInterface& pc) {
        for (const auto& sender : pc.GetSenders()) {
            const auto track = sender->track();
            // A sender may have no track, and then there is no kind to compare.
            if (!track || track->kind() != webrtc::MediaStreamTrackInterface::kAudioKind)
                continue;
            // The engine accepts only parameters it has just handed out, so they are read, changed
            // and given back in one task.
            auto parameters = sender->GetParameters();
            for (auto& encoding : parameters.encodings)
                encoding.max_bitrate_bps = bitsPerSecond;
            sender->SetParameters(parameters);
        }
    });
}

// Applies the same three limits to every encoding of each video sender. scaleDown divides both
// sides: 2.0 sends a 1280x720 picture as 640x360, and 1.0 leaves the size alone.
void WebRTCPeer::setVideoEncoding(int maxBitrate, int maxFramerate, double scaleDown)
{
    onSignaling([maxBitrate, maxFramerate, scaleDown](webrtc::PeerConnectionInterface& pc) {
        for (const auto& sender : pc.GetSenders()) {
            const auto track = sender->track();
            if (!track || track->kind() != webrtc::MediaStreamTrackInterface::kVideoKind)
                continue;
            auto parameters = sender->GetParameters();
            for (auto& encoding : parameters.encodings) {
                encoding.max_bitrate_bps = maxBitrate;
                encoding.max_framerate = maxFramerate;
                encoding.scale_resolution_down_by = scaleDown;
            }
            sender->SetParameters(parameters);
        }
    });
}

// Shows the latest video track received; it is not cleared by close().
CallVideoTrack WebRTCPeer::remoteVideo() const { return callVideoTrack(m_remoteVideoTrack); }

} // namespace qelt
