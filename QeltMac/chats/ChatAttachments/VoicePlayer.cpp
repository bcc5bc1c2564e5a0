/*
 * Joins the coordinator, which holds the current message and its position, to the file source, the
 * decoder and the sound output. `toggle`, `seek` and `resume` ask the coordinator first; an item
 * it returns goes through `load`, which plays samples already decoded or starts `loadTask`. Each
 * attempt is known by the token in the coordinator's snapshot, and `m_outputToken` holds the token
 * the output is playing, so late results and signals of an older attempt can be told apart and
 * dropped. `changed` drives both the views and the desktop's media controls.
 */
#include "ChatAttachments/VoicePlayer.h"

#include "MediaCache/MediaFiles.h"
#include "Media/VoiceOutput.h"
#include "ChatAttachments/VoiceSource.h"
#include "Media/WorkerJob.h"
#include "Shell/AppNames.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

namespace qelt {

Q_LOGGING_CATEGORY(lcVoicePlayer, "ru.soluvan.qelt.voice-player")

namespace {

// `path` is taken by value because the coroutine outlives the caller's string; the job holds its
// own copy for the worker thread.
QCoro::Task<DecodedVoice> decodeOnWorker(QString path)
{
    auto hand = [](std::function<void()> run) { VoiceDecoder::worker().submit(std::move(run)); };
    std::function<DecodedVoice()> job = [path] { return VoiceDecoder::decode(path); };
    auto decoding = awaitWorkerJob<DecodedVoice>(hand, std::move(job));
    co_return co_await std::move(decoding);
}

} // namespace

VoicePlayer::VoicePlayer(std::unique_ptr<VoiceOutput> output, VoicePlaybackSpeed speed,
                         VoiceListeningStore* listening, QObject* parent, VoiceNowPlayingPorts069 nowPlaying)
    : QObject(parent)
    , m_output(std::move(output))
    , m_coordinator(speed, listening)
    , m_decode(&decodeOnWorker)
{
    QPointer<VoicePlayer> self(this);
    m_remote = std::make_unique<VoiceNowPlaying069>(std::move(nowPlaying), [self](const VoiceRemoteAction069& action) {
        return self && self->handleRemoteAction(action);
    });
    connect(this, &VoicePlayer::changed, this, &VoicePlayer::updateNowPlayingInfo);
    m_coordinator.onChange = [this](const std::optional<VoicePlaybackSnapshot069>& snapshot) {
        // The attempt the output plays is over: a pause, a close, another item.
        if (m_outputToken && (!snapshot || *m_outputToken != snapshot->token)) {
            // The token goes before `stop`, so that any signal the output sends while stopping
            // finds no attempt and is ignored by the handlers.
            m_outputToken.reset();
            m_output->stop();
        }
        Q_EMIT changed();
    };
    m_coordinator.onActualStart = [this](const VoicePlaybackItem069& item) {
        if (item.canReportListening)
            Q_EMIT listened(item.identity);
    };
    connect(m_output.get(), &VoiceOutput::started, this, &VoicePlayer::started);
    connect(m_output.get(), &VoiceOutput::progressed, this, &VoicePlayer::progressed);
    connect(m_output.get(), &VoiceOutput::finished, this, &VoicePlayer::finished);
    // A failure is charged to the loaded message only while the output holds an attempt;
    // `failCurrent` then checks that the token is still the current one.
    connect(m_output.get(), &VoiceOutput::failed, this, [this] {
        if (m_outputToken && m_coordinator.snapshot())
            failCurrent(*m_outputToken, playbackKey(m_coordinator.snapshot()->item.identity));
    });
}

// The flag falls first, so a suspended `loadTask` that wakes later leaves without touching the
// player. The media controls are cut off before they are cleared, and the coordinator's callbacks
// are emptied so that nothing emits from a half-destroyed object.
VoicePlayer::~VoicePlayer()
{
    *m_alive = false;
    disconnect(this, &VoicePlayer::changed, this, &VoicePlayer::updateNowPlayingInfo);
    m_remote->clear();
    m_coordinator.onChange = nullptr;
    m_coordinator.onActualStart = nullptr;
}

// Replaces the source completely: the old progress connection and any shown download are dropped
// first, so progress of the former files cannot reach the new state.
void VoicePlayer::setMediaFiles(MediaFiles* files)
{
    disconnect(m_filesProgress);
    m_loading.reset();
    m_loadFraction.reset();
    m_loadingAddress = nullptr;
    if (!files) {
        m_files = nullptr;
        return;
    }
    QPointer<MediaFiles> guarded(files);
    // The closure lives in `m_files`, which another call may replace during a download. Its
    // capture `guarded` is therefore used only before the `co_await`; keep it so.
    m_files = [guarded](QString text) -> QCoro::Task<QString> {
        // One's own message still being sent plays from the recording it was made from;
        // the server never hands out such an address.
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(Attachment::localFilePrefix)) {
            const QString path = Attachment::localPathOf(trimmed);
            if (path.isEmpty())
                throw MediaFileError(MediaFileError::Case::refusedAddress);
            co_return path;
        }
        const std::optional<QUrl> address = guarded ? guarded->address(text) : std::nullopt;
        if (!address)
            throw MediaFileError(MediaFileError::Case::refusedAddress);
        auto fetching = guarded->file(*address);
        co_return co_await std::move(fetching);
    };
    // Progress counts only for the address of the current attempt and only when the total is
    // known.
    m_filesProgress = connect(files, &MediaFiles::progress, this, [this](const QUrl& address, qint64 received, qint64 total) {
        if (!m_loading || address != *m_loading || total < 1)
            return;
        // With a total of 1000, 352 bytes and then 357 both round down to 35 percent, so the
        // second emits nothing; 361 gives 36 and redraws.
        const double fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
        // A redraw per whole percent is plenty for a ring.
        if (m_loadFraction && std::floor(*m_loadFraction * 100) == std::floor(fraction * 100))
            return;
        m_loadFraction = fraction;
        Q_EMIT changed();
    });
    // Must map text to an address just as `m_files` does, or progress would never match
    // `m_loading`.
    m_loadingAddress = [guarded](const QString& text) { return guarded ? guarded->address(text) : std::nullopt; };
}

void VoicePlayer::setAccount(const std::optional<QString>& accountId)
{
    // An empty id means no account. Setting the same account again changes nothing and lets the
    // message play on; a real change stops it and drops the decoded samples and the failure mark.
    const std::optional<QString> id = accountId && !accountId->isEmpty() ? accountId : std::nullopt;
    if (m_coordinator.accountId() == id)
        return;
    stop();
    m_coordinator.setAccount(id);
    m_decoded.reset();
    m_decodedURL.clear();
    setFailedKey(std::nullopt);
}

void VoicePlayer::setFailedKey(std::optional<QString> key)
{
    if (m_failedKey == key)
        return;
    m_failedKey = std::move(key);
    Q_EMIT changed();
}

void VoicePlayer::toggle(const VoiceIdentity& identity, const ChatRoute& route, std::span<const ChatMessage> messages)
{
    const auto& snapshot = m_coordinator.snapshot();
    if (snapshot && snapshot->item.identity == identity) {
        // A message that is playing or still buffering is paused, so a second press during a
        // download also halts it.
        if (snapshot->phase == VoicePlaybackSnapshot069::Phase::paused)
            resume();
        else
            pause();
        return;
    }
    // A waiting seek belongs to the message asked for before and must not move this one.
    m_pendingSeek.reset();
    if (const auto item = m_coordinator.begin(identity, route, messages)) {
        setFailedKey(std::nullopt);
        load(*item);
    }
}

void VoicePlayer::seek(const VoiceIdentity& identity, double fraction, const ChatRoute& route,
                       std::span<const ChatMessage> messages)
{
    const double f = VoicePlaybackRules::fraction(fraction);
    const auto& snapshot = m_coordinator.snapshot();
    if (!snapshot || snapshot->item.identity != identity) {
        // `toggle` may load nothing, for instance when the coordinator refuses the message, so the
        // snapshot is asked for again before going on.
        toggle(identity, route, messages);
        if (!m_coordinator.snapshot() || m_coordinator.snapshot()->item.identity != identity)
            return;
    }
    if (!m_coordinator.snapshot()->durationMs) {
        // Set after `toggle`, which clears it.
        m_pendingSeek = f; // applied once the decoder knows the length
        return;
    }
    m_coordinator.seek(f);
    // The output is moved only if it plays this very attempt; otherwise the coordinator keeps the
    // position and the next `play` starts from it.
    if (m_outputToken && m_coordinator.snapshot() && *m_outputToken == m_coordinator.snapshot()->token)
        m_output->seek(m_coordinator.snapshot()->positionMs);
}

void VoicePlayer::refresh(const QString& accountId, const QString& chatId, std::span<const ChatMessage> messages)
{
    m_coordinator.refresh(accountId, chatId, messages);
}

void VoicePlayer::pause()
{
    // The output is not stopped here: `onChange` does that once the snapshot no longer carries the
    // output's token.
    m_coordinator.pause();
}

void VoicePlayer::resume()
{
    // Resuming is a new `load` from the position in the snapshot; if the samples are still held,
    // neither download nor decoding is repeated.
    if (const auto item = m_coordinator.resume()) {
        setFailedKey(std::nullopt);
        load(*item);
    }
}

void VoicePlayer::setSpeed(VoicePlaybackSpeed speed)
{
    m_coordinator.setSpeed(speed);
    if (m_storeSpeed)
        m_storeSpeed(speed);
    m_output->setSpeed(rawValue(speed));
    Q_EMIT changed();
}

// Also clears the waiting seek, so that it cannot move a message started later.
void VoicePlayer::stop()
{
    m_pendingSeek.reset();
    m_coordinator.close();
    m_outputToken.reset();
    m_output->stop();
}

std::optional<VoiceNowPlaying> VoicePlayer::nowPlaying() const
{
    const auto& snapshot = m_coordinator.snapshot();
    if (!snapshot)
        return std::nullopt;
    using Phase = VoicePlaybackSnapshot069::Phase;
    return VoiceNowPlaying{playbackKey(snapshot->item.identity), snapshot->phase == Phase::playing,
                           snapshot->phase == Phase::buffering, snapshot->positionMs, snapshot->durationMs};
}

std::optional<VoicePlaybackOrigin069> VoicePlayer::origin() const
{
    const auto& snapshot = m_coordinator.snapshot();
    if (!snapshot)
        return std::nullopt;
    const VoicePlaybackItem069& item = snapshot->item;
    return VoicePlaybackOrigin069{item.identity, item.senderName, item.senderAvatarURL,
                                  item.senderId.isEmpty() ? std::nullopt : std::optional(item.senderId), item.route};
}

VoicePlayer::State VoicePlayer::state(const QString& key, std::optional<qint64> knownMs) const
{
    State state;
    state.speed = speed();
    state.failed = m_failedKey == key;
    const auto now = nowPlaying();
    if (now && now->key == key) {
        state.current = true;
        state.isPlaying = now->isPlaying;
        state.isBuffering = now->isBuffering;
        state.positionMs = now->positionMs;
        // The length from the snapshot wins, then the attachment's, then 0. With none in the
        // snapshot and `knownMs` 4200 the bubble shows 4200; a negative value becomes 0.
        state.durationMs = std::max<qint64>(now->durationMs.value_or(knownMs.value_or(0)), 0);
        if (now->isBuffering)
            state.loadFraction = m_loadFraction;
    } else {
        state.durationMs = knownMs && *knownMs >= 1 ? *knownMs : 0;
    }
    return state;
}

// Expects the coordinator to have made `item` current already, since token and position come from
// its snapshot.
void VoicePlayer::load(const VoicePlaybackItem069& item)
{
    const auto& snapshot = m_coordinator.snapshot();
    if (!snapshot)
        return;
    // The message is paused rather than failed, so it can be resumed after the call.
    if (callHoldsSound()) {
        m_coordinator.pause();
        return;
    }
    const qint64 token = snapshot->token;
    m_outputToken.reset();
    m_output->stop();
    m_loading.reset();
    m_loadFraction.reset();
    // Only one decoded message is kept, matched by its address.
    if (m_decoded && m_decodedURL == item.attachment.url) {
        m_outputToken = token;
        m_output->play(m_decoded, DecodedVoice::sampleRate, snapshot->positionMs, rawValue(speed()));
        return;
    }
    // Not awaited: the task runs on by itself and reports through the coordinator.
    loadTask(item, token);
}

QCoro::Task<void> VoicePlayer::loadTask(VoicePlaybackItem069 item, qint64 token)
{
    // A shared copy of the flag outlives the player. `current` reads it before any member, and it
    // has to be asked after each wait, since the player may be gone or another message may have
    // been chosen.
    const std::shared_ptr<bool> alive = m_alive;
    const QString key = playbackKey(item.identity);
    auto current = [this, alive, token] {
        return *alive && m_coordinator.snapshot() && m_coordinator.snapshot()->token == token;
    };
    try {
        if (!m_files)
            throw std::runtime_error("no media files");
        m_loading = m_loadingAddress ? m_loadingAddress(item.attachment.url) : std::nullopt;
        m_loadFraction.reset();
        auto fetching = m_files(item.attachment.url);
        const QString path = co_await std::move(fetching);
        if (!current())
            co_return;
        m_loading.reset();
        m_loadFraction.reset();
        auto decoding = m_decode(path);
        DecodedVoice voice = co_await std::move(decoding);
        if (!current())
            co_return;
        m_decoded = std::make_shared<const std::vector<float>>(std::move(voice.samples));
        m_decodedURL = item.attachment.url;
        // Multiplied before dividing, in 64 bits, to keep the milliseconds: samples worth one and
        // a half times `sampleRate` give 1500.
        const qint64 lengthMs = qint64(m_decoded->size()) * 1000 / DecodedVoice::sampleRate;
        // The length has to reach the coordinator before the waiting seek, which is a fraction of
        // it.
        m_coordinator.updateProgress(token, m_coordinator.snapshot()->positionMs, lengthMs);
        if (m_pendingSeek && current()) {
            m_coordinator.seek(*m_pendingSeek);
            m_pendingSeek.reset();
        }
        // Asked again because the coordinator calls above may notify listeners, and one of them
        // may have stopped or changed the message.
        if (!current())
            co_return;
        // A call that began during the download: the message waits, paused, where it was.
        if (callHoldsSound()) {
            m_coordinator.pause();
            co_return;
        }
        // Set before `play`, because `started` ignores a signal that arrives without a token.
        m_outputToken = token;
        m_output->play(m_decoded, DecodedVoice::sampleRate, m_coordinator.snapshot()->positionMs, rawValue(speed()));
    } catch (const CancellationError&) {
        // A cancelled load closes the message without marking it failed.
        if (current())
            m_coordinator.close();
    } catch (const std::exception& e) {
        qCDebug(lcVoicePlayer) << "a voice message did not play:" << e.what();
        // A missing file source, a refused address and a failed download or decoding that throws
        // end here, and the bubble is marked.
        if (current())
            failCurrent(token, key);
    }
}

void VoicePlayer::failCurrent(qint64 token, const QString& key)
{
    if (!m_coordinator.snapshot() || m_coordinator.snapshot()->token != token)
        return;
    // The key is set directly, before the coordinator is told, so that a listener woken by `fail`
    // already sees it; `changed` follows at the end in any case.
    m_failedKey = key;
    m_outputToken.reset();
    m_output->stop();
    m_coordinator.fail(token);
    Q_EMIT changed();
}

void VoicePlayer::started()
{
    if (!m_outputToken)
        return;
    // A call may have begun between `play` and the first sound; pausing here keeps the start from
    // being reported to the coordinator.
    if (callHoldsSound()) {
        m_coordinator.pause();
        return;
    }
    m_coordinator.didStart(*m_outputToken);
}

void VoicePlayer::progressed(qint64 positionMs)
{
    if (!m_outputToken)
        return;
    if (callHoldsSound()) {
        m_coordinator.pause();
        return;
    }
    std::optional<qint64> lengthMs;
    // The length is sent along with the position, counted from the samples and not taken from the
    // attachment.
    if (m_decoded)
        lengthMs = qint64(m_decoded->size()) * 1000 / DecodedVoice::sampleRate;
    m_coordinator.updateProgress(*m_outputToken, positionMs, lengthMs);
}

void VoicePlayer::finished()
{
    if (!m_outputToken)
        return;
    const qint64 token = *m_outputToken;
    // The output has ended by itself, so the token is dropped before `naturalEnd` changes the
    // snapshot; `onChange` then has nothing to stop.
    m_outputToken.reset();
    // Read now, because `naturalEnd` may move the snapshot on to the next message.
    const QString ended = m_coordinator.snapshot() ? playbackKey(m_coordinator.snapshot()->item.identity) : QString();
    const VoiceChain::Advance advance = m_coordinator.naturalEnd(token);
    // Here the message that has just ended is marked, not a following one.
    if (std::holds_alternative<VoiceChain::Unavailable>(advance)) {
        setFailedKey(ended);
        return;
    }
    if (!std::holds_alternative<VoiceChain::Play>(advance) || !m_coordinator.snapshot())
        return;
    // A copy, since `failCurrent` and `load` may change the snapshot it comes from.
    const VoicePlaybackItem069 next = m_coordinator.snapshot()->item;
    // The next message names nothing the client opens: it is marked, and the chain ends.
    if (!VoiceSource::make(next.attachment.url, next.attachment.durationMs, next.identity)) {
        failCurrent(m_coordinator.snapshot()->token, playbackKey(next.identity));
        return;
    }
    load(next);
}

bool VoicePlayer::handleRemoteAction(const VoiceRemoteAction069& action)
{
    const auto now = nowPlaying();
    if (!now)
        return false;
    using Kind = VoiceRemoteAction069::Kind;
    switch (action.kind) {
    case Kind::play: resume(); return true;
    case Kind::pause: pause(); return true;
    case Kind::toggle:
        if (now->isPlaying || now->isBuffering)
            pause();
        else
            resume();
        return true;
    case Kind::stop: stop(); return true;
    case Kind::seek: {
        // Without a known length a position in seconds cannot be turned into a fraction, so the
        // command is declined.
        if (!std::isfinite(action.seconds) || action.seconds < 0 || !now->durationMs || *now->durationMs <= 0)
            return false;
        // Second 30 of a message of 120000 ms gives 30 * 1000 / 120000, a fraction of 0.25.
        m_coordinator.seek(VoicePlaybackRules::fraction(action.seconds * 1000 / double(*now->durationMs)));
        if (m_outputToken && m_coordinator.snapshot() && *m_outputToken == m_coordinator.snapshot()->token)
            m_output->seek(m_coordinator.snapshot()->positionMs);
        return true;
    }
    }
    return false;
}

std::optional<VoiceNowPlayingInfo> VoicePlayer::nowPlayingInfo() const
{
    const auto now = nowPlaying();
    if (!now)
        return std::nullopt;
    VoiceNowPlayingInfo info;
    info.album = AppNames::shown;
    const auto from = origin();
    if (from && !from->senderName.isEmpty())
        info.artist = from->senderName;
    info.elapsedSeconds = now->positionMs > 0 ? double(now->positionMs) / 1000 : 0;
    info.defaultRate = rawValue(speed());
    // The rate is 0 while paused or buffering, so the controls do not run the clock on;
    // `defaultRate` still tells the chosen speed.
    info.rate = now->isPlaying && !now->isBuffering ? info.defaultRate : 0;
    if (now->durationMs && *now->durationMs > 0)
        info.durationSeconds = double(*now->durationMs) / 1000;
    return info;
}

// Runs on each `changed`. With nothing loaded the controls are cleared only if a lease is held, so
// repeated changes do not clear them again.
void VoicePlayer::updateNowPlayingInfo()
{
    const auto now = nowPlaying();
    const auto info = nowPlayingInfo();
    if (!now || !info) {
        if (m_remote->lease())
            m_remote->clear();
        return;
    }
    m_remote->publish(now->key, *info);
}

} // namespace qelt
