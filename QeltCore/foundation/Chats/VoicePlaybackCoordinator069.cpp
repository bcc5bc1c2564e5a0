/*
 * Turns user actions and the player's reports into snapshots handed to onChange. begin publishes a
 * buffering snapshot with a token, didStart makes it playing, and naturalEnd moves to the next
 * item or closes. The token comes from the chain, and pause, resume and each new item renew it.
 * Since onChange may call back in, state is set before publishing, and methods that go on
 * afterwards check that their snapshot still stands.
 */
#include "Chats/VoicePlaybackCoordinator069.h"

#include "Chats/VoiceListeningStore.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace qelt {

double VoicePlaybackSnapshot069::progress() const
{
    if (!durationMs || *durationMs <= 0)
        return 0;
    const double quotient = double(positionMs) / double(*durationMs);
    if (!std::isfinite(quotient))
        return 0;
    return std::clamp(quotient, 0.0, 1.0);
}

double VoicePlaybackRules::fraction(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

qint64 VoicePlaybackRules::seekPositionMs(double fraction, qint64 durationMs)
{
    if (durationMs <= 0)
        return 0;
    const double f = VoicePlaybackRules::fraction(fraction);
    // The end is returned as it is; below it the result is cut to whole milliseconds, so half of
    // 1501 gives 750.
    if (f >= 1)
        return durationMs;
    return qint64(std::trunc(double(durationMs) * f));
}

qint64 VoicePlaybackRules::shownMs(bool isActive, qint64 positionMs, qint64 durationMs)
{
    const qint64 shown = isActive ? positionMs : durationMs;
    return shown > 0 ? shown : 0;
}

namespace {

const QString audioKind = QStringLiteral("audio");

} // namespace

VoicePlaybackCoordinator069::VoicePlaybackCoordinator069(VoicePlaybackSpeed speed, VoiceListeningStore* listeningStore)
    : m_speed(speed)
    , m_listeningStore(listeningStore)
{
}

void VoicePlaybackCoordinator069::publish(std::optional<Snapshot> snapshot)
{
    // Equal snapshots are dropped, so onChange runs only on a real change, and closing when
    // nothing plays stays silent.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = std::move(snapshot);
    if (onChange) {
        // A copy: the handler may publish again while it runs.
        const std::optional<Snapshot> now = m_snapshot;
        onChange(now);
    }
}

VoicePlaybackItem069 VoicePlaybackCoordinator069::itemOf(const VoiceIdentity& identity, const Attachment& attachment,
                                                         const ChatRoute& route, const ChatMessage& message) const
{
    Item item;
    item.identity = identity;
    item.attachment = attachment;
    item.route = route;
    item.senderId = message.senderId;
    item.senderName = message.senderName;
    item.senderAvatarURL = message.senderAvatar;
    // A message with a local id, one not yet sent, one without a sender and the account's own are
    // all excluded.
    item.canReportListening = !message.id.startsWith(QStringLiteral("local_"))
                              && message.status == ChatMessage::Status::sent && !message.senderId.isEmpty()
                              && message.senderId != identity.accountId;
    return item;
}

void VoicePlaybackCoordinator069::setAccount(const std::optional<QString>& accountId)
{
    std::optional<QString> value = accountId;
    if (value && value->isEmpty())
        value.reset();
    if (value == m_accountId)
        return;
    // Set before closing, so a handler that runs during close already sees the new account.
    m_accountId = std::move(value);
    close();
}

// Everything is cleared before the empty snapshot is published; a handler may begin another
// playback at once, and clearing afterwards would wipe it.
void VoicePlaybackCoordinator069::close()
{
    m_chain.cancel();
    m_rows.clear();
    m_sourceRoute.reset();
    m_hasChain = false;
    m_currentStarted = false;
    m_allowAdvance = true;
    publish(std::nullopt);
}

std::optional<VoicePlaybackItem069> VoicePlaybackCoordinator069::begin(const VoiceIdentity& identity,
                                                                       const ChatRoute& route,
                                                                       std::span<const ChatMessage> messages)
{
    const QString url = identity.attachmentURL;
    // All checks up to the copies below come before close, so a request that cannot play leaves
    // the current playback alone.
    if (!accountIs(identity.accountId) || route.chatId != identity.chatId || identity.messageId.isEmpty()
        || url.trimmed().isEmpty() || messages.empty())
        return std::nullopt;
    const auto message = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) {
        return m.chatId == identity.chatId && m.id == identity.messageId;
    });
    if (message == messages.end())
        return std::nullopt;
    const auto attachment = std::find_if(message->attachments.begin(), message->attachments.end(),
                                         [&](const Attachment& a) { return a.kind == audioKind && a.url == url; });
    if (attachment == message->attachments.end())
        return std::nullopt;
    // Copies: the list may belong to a caller that a change handler touches.
    const ChatMessage found = *message;
    const Attachment chosen = *attachment;

    close();
    // The handler called by close may have switched the account or begun something else, and that
    // newer state wins.
    if (!accountIs(identity.accountId) || m_snapshot)
        return std::nullopt;

    m_sourceRoute = route;
    m_rows = VoiceChain::rowsOfChat(messages, identity.chatId);
    // The chain accepts only sent messages. An unsent one still plays, but without a chain its end
    // closes the playback instead of advancing.
    m_hasChain = m_chain.begin(identity, m_rows).has_value();
    Item item = itemOf(identity, chosen, route, found);
    m_currentStarted = false;
    m_allowAdvance = true;
    // Valid even when the chain refused the message, because its begin raises the token first.
    const qint64 token = m_chain.token();
    publish(Snapshot{item, token, Snapshot::Phase::buffering, 0, chosen.durationMs, m_speed});
    // The item is returned only if the handler left this very attempt in place; otherwise the
    // caller would load a sound that is no longer current.
    if (m_snapshot && m_snapshot->item.identity == identity && m_snapshot->token == m_chain.token()
        && accountIs(identity.accountId))
        return item;
    return std::nullopt;
}

void VoicePlaybackCoordinator069::refresh(const QString& accountId, const QString& chatId,
                                          std::span<const ChatMessage> messages)
{
    if (!accountIs(accountId) || !m_snapshot || m_snapshot->item.identity.chatId != chatId)
        return;
    m_chain.refresh(messages);
    std::vector<ChatMessage> rows = VoiceChain::rowsOfChat(messages, chatId);
    QSet<QString> fresh;
    for (const ChatMessage& row : rows)
        fresh.insert(row.id);
    // Vanished rows are kept because naturalEnd needs the message for the sender's details. They
    // may go at the end, as rows are looked up by id here and the chain sorts its own copy.
    for (const ChatMessage& old : m_rows) {
        if (!fresh.contains(old.id))
            rows.push_back(old);
    }
    m_rows = std::move(rows);
}

std::optional<VoicePlaybackItem069> VoicePlaybackCoordinator069::didStart(qint64 token)
{
    // The phase matters besides the token: a paused snapshot has a current token too, and a start
    // reported with it must not set it playing.
    if (!m_snapshot || token != m_snapshot->token || !accountIs(m_snapshot->item.identity.accountId)
        || m_snapshot->phase == Snapshot::Phase::paused)
        return std::nullopt;
    Snapshot next = *m_snapshot;
    next.phase = Snapshot::Phase::playing;
    // The flag survives pause and resume, so a start after resuming changes the phase but is not
    // counted as a first start again.
    const bool startedBefore = m_currentStarted;
    m_currentStarted = true;
    if (m_hasChain && m_chain.token() == token)
        m_chain.didStart(token);
    const Item item = next.item;
    publish(std::move(next));
    // Checked after publishing, so a handler that closed or replaced the playback prevents the
    // message from being recorded as started.
    if (startedBefore || !m_snapshot || m_snapshot->token != token || !accountIs(item.identity.accountId))
        return std::nullopt;
    if (m_listeningStore)
        m_listeningStore->confirmStarted(item.identity);
    if (onActualStart)
        onActualStart(item);
    return item;
}

void VoicePlaybackCoordinator069::pause()
{
    if (!m_snapshot || m_snapshot->phase == Snapshot::Phase::paused)
        return;
    // A new token makes the player's outstanding reports, such as a late end, count for nothing
    // while paused.
    m_chain.suspend();
    Snapshot next = *m_snapshot;
    next.token = m_chain.token();
    next.phase = Snapshot::Phase::paused;
    next.speed = m_speed;
    publish(std::move(next));
}

std::optional<VoicePlaybackItem069> VoicePlaybackCoordinator069::resume()
{
    if (!m_snapshot || !accountIs(m_snapshot->item.identity.accountId))
        return std::nullopt;
    m_chain.suspend();
    // Resuming lets the chain advance again even if an earlier seek to the end had turned that
    // off.
    m_allowAdvance = true;
    Snapshot next = *m_snapshot;
    next.token = m_chain.token();
    next.phase = Snapshot::Phase::buffering;
    next.speed = m_speed;
    const qint64 token = next.token;
    const Item item = next.item;
    publish(std::move(next));
    // The phase is compared too, because the handler may have let the new attempt start within
    // this call, and then there is nothing left to load.
    if (m_snapshot && m_snapshot->token == token && m_snapshot->phase == Snapshot::Phase::buffering
        && accountIs(item.identity.accountId))
        return item;
    return std::nullopt;
}

void VoicePlaybackCoordinator069::setSpeed(VoicePlaybackSpeed speed)
{
    m_speed = speed;
    if (!m_snapshot)
        return;
    Snapshot next = *m_snapshot;
    next.speed = speed;
    publish(std::move(next));
}

void VoicePlaybackCoordinator069::updateProgress(qint64 token, qint64 positionMs, std::optional<qint64> durationMs)
{
    if (!m_snapshot || token != m_snapshot->token)
        return;
    Snapshot next = *m_snapshot;
    qint64 position = std::max<qint64>(positionMs, 0);
    std::optional<qint64> bound;
    // A reported duration below one millisecond is ignored and the known one stays the limit. With
    // 5000 known, a position of 5200 is stored as 5000; with no duration at all only the lower
    // limit of 0 holds.
    if (durationMs && *durationMs >= 1) {
        next.durationMs = durationMs;
        bound = durationMs;
    } else if (next.durationMs) {
        bound = std::max<qint64>(*next.durationMs, 0);
    }
    if (bound)
        position = std::min(position, *bound);
    next.positionMs = position;
    publish(std::move(next));
}

void VoicePlaybackCoordinator069::seek(double fraction)
{
    if (!m_snapshot || !m_snapshot->durationMs)
        return;
    const double f = VoicePlaybackRules::fraction(fraction);
    Snapshot next = *m_snapshot;
    next.positionMs = VoicePlaybackRules::seekPositionMs(f, *next.durationMs);
    // Dragging to the very end means stopping there: the following natural end closes instead of
    // playing the next message. Seeking back below the end allows advancing again. The token
    // stays, as it is still the same attempt.
    m_allowAdvance = f < 1;
    publish(std::move(next));
}

VoiceChain::Advance VoicePlaybackCoordinator069::naturalEnd(qint64 token)
{
    // An end counts only for the current token, while playing and after a reported start; one that
    // arrives during buffering is ignored and closes nothing.
    if (!m_snapshot || token != m_snapshot->token || m_snapshot->phase != Snapshot::Phase::playing
        || !m_currentStarted)
        return VoiceChain::End{};
    if (!m_hasChain || !m_allowAdvance) {
        close();
        return VoiceChain::End{};
    }
    // On success the chain has already moved on and raised its token, which is read again below
    // for the new snapshot.
    VoiceChain::Advance advance = m_chain.naturalEnd(token);
    const auto* play = std::get_if<VoiceChain::Play>(&advance);
    if (!play) {
        close();
        return advance;
    }
    const VoiceChain::Item upcoming = play->item;
    const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                  [&](const ChatMessage& m) { return m.id == upcoming.identity.messageId; });
    // The chain knows the attachment, but the route and the sender come from here; without them
    // the item cannot be built, so the playback closes.
    if (!m_sourceRoute || row == m_rows.end()) {
        close();
        return VoiceChain::Unavailable{upcoming.identity};
    }
    Item item = itemOf(upcoming.identity, upcoming.attachment, *m_sourceRoute, *row);
    m_currentStarted = false;
    const qint64 nextToken = m_chain.token();
    publish(Snapshot{item, nextToken, Snapshot::Phase::buffering, 0, upcoming.attachment.durationMs, m_speed});
    // When the handler has already changed the playback, the caller gets an end, so it does not
    // load the next item over the newer state.
    if (m_snapshot && m_snapshot->token == nextToken && m_snapshot->phase == Snapshot::Phase::buffering
        && accountIs(upcoming.identity.accountId))
        return advance;
    return VoiceChain::End{};
}

void VoicePlaybackCoordinator069::fail(qint64 token)
{
    // Failure closes without trying the next message, and a failure of an earlier attempt leaves
    // the current one playing.
    if (m_snapshot && m_snapshot->token == token)
        close();
}

} // namespace qelt
