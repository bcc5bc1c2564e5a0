/*
 * Decides what the automatic download engine may work on and for whom. Messages, handed over
 * directly or routed from the socket, are checked against the current session and the hidden
 * authors and reports before they are queued. Sign-in, foreground, safety and network changes
 * reach the engine as its owner, its permission to run, a cancellation or a new context.
 * MediaDownloadsLink stands in front for callers and passes calls on while a binding is attached,
 * remembering start and foreground for one attached later.
 */
#include "Services/AppMediaAutoDownload090.h"

#include "Chats/ReportTarget.h"
#include "Realtime/NetWatch.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QTimer>

#include <utility>

namespace qelt {

AppMediaAutoDownload090::AppMediaAutoDownload090(MediaAutoDownloadControl090& engine,
                                                 MediaAutoDownloadInputs090 inputs, QObject* parent)
    : QObject(parent), m_engine(engine), m_in(std::move(inputs))
{
}

void AppMediaAutoDownload090::start()
{
    if (m_started)
        return;
    m_started = true;
    // Without an applicationActive callback the application counts as in the background, and
    // execution stays off until setForeground(true).
    m_foreground = m_in.applicationActive && m_in.applicationActive();
    refreshOwner();
    m_engine.setExecutionAllowed(m_foreground);
}

void AppMediaAutoDownload090::setForeground(bool foreground)
{
    m_foreground = foreground;
    if (foreground)
        refreshOwner();
    m_engine.setExecutionAllowed(m_foreground);
}

// The inputs are read when the timer fires, not at the call, so the owner reflects the state after
// the current event has been handled. Two calls in a row take turns 1 and 2; the first timer finds
// 1 != 2 and returns, and the second sets the owner.
void AppMediaAutoDownload090::refreshOwner()
{
    // A later turn makes every earlier one do nothing.
    const quint64 turn = ++m_ownerTurn;
    QTimer::singleShot(0, this, [this, turn] {
        if (turn != m_ownerTurn)
            return;
        const auto user = m_in.userId();
        if (!m_in.signedIn() || !user) {
            m_engine.setOwner(std::nullopt);
            return;
        }
        const APIRequestSession session = m_in.currentSession();
        m_engine.setOwner(MediaAutoDownloadAuthority090::make(*user, session, m_in.access));
    });
}

bool AppMediaAutoDownload090::sessionMatches(const APIRequestSession& session) const
{
    return session.scope.user == m_in.userId();
}

void AppMediaAutoDownload090::handleIncoming(const std::vector<ChatMessage>& messages,
                                             const APIRequestSession& session)
{
    if (!m_in.isCurrent(session) || !m_in.signedIn() || !sessionMatches(session))
        return;
    // Only the last maxOffered messages are considered: with maxOffered + 3 of them, the first
    // three are skipped. The cap comes before the filters, so hidden messages use up places too.
    const auto first = messages.size() > maxOffered ? messages.end() - maxOffered : messages.begin();
    std::vector<ChatMessage> kept;
    kept.reserve(std::size_t(messages.end() - first));
    for (auto message = first; message != messages.end(); ++message) {
        if (m_in.hidesAuthor && m_in.hidesAuthor(message->senderId))
            continue;
        if (m_in.isReportedMessage && m_in.isReportedMessage(message->id))
            continue;
        kept.push_back(*message);
    }
    m_engine.enqueue(kept, session);
}

void AppMediaAutoDownload090::subscribe(SocketEventRouter& events)
{
    const auto deliver = [this](const SocketEvent& event, RoutedEvent::Value value) {
        handleRouted(RoutedEvent{event, std::move(value)});
    };
    events.subscribeConnection(this, deliver);
    events.subscribeMessages(this, deliver);
}

void AppMediaAutoDownload090::handleRouted(const RoutedEvent& routed)
{
    const SocketEvent& event = routed.event;
    // Without the session it came under, an event cannot be tied to the signed-in account, so it
    // is ignored.
    if (!event.originalSession084)
        return;
    const APIRequestSession& session = *event.originalSession084;
    if (!m_in.isCurrent(session) || !m_in.signedIn() || !sessionMatches(session))
        return;
    if (const auto* connection = std::get_if<ConnectionEvent>(&routed.value)) {
        if (connection->kind == ConnectionEvent::Kind::connected)
            refreshOwner();
    } else if (const auto* message = std::get_if<MessageEvent>(&routed.value)) {
        // A chat's own update (its name, its picture, its last message) concerns no
        // download; a deleted or edited message ends only its own media's jobs.
        if (const auto* created = std::get_if<MessageEvent::Created>(&message->value)) {
            if (created->message)
                handleIncoming({*created->message}, session);
        } else if (const auto* deleted = std::get_if<MessageEvent::Deleted>(&message->value)) {
            if (deleted->id)
                m_engine.dropMessage(*deleted->id, {});
        } else if (const auto* edited = std::get_if<MessageEvent::Edited>(&message->value)) {
            // The message's present attachments go along with its id, whereas a deletion passes
            // none.
            if (edited->message)
                m_engine.dropMessage(edited->message->id, edited->message->attachments);
        }
    }
}

void AppMediaAutoDownload090::listsChanged()
{
    m_engine.cancelPending();
}

void AppMediaAutoDownload090::followSafety(SafetyPort& safety)
{
    // Both filters read the sets at the time of each check, so later deliveries below take effect
    // without setting the filters again.
    m_in.hidesAuthor = [this](const QString& sender) {
        return !sender.isEmpty()
            && (m_blocked.contains(sender) || m_reported.contains(ReportKeys::key(ReportTargetType::user, sender)));
    };
    m_in.isReportedMessage = [this](const QString& id) {
        return m_reported.contains(ReportKeys::key(ReportTargetType::message, id));
    };
    safety.subscribeIDs(this, [this, first = true](const QSet<QString>& ids) mutable {
        m_blocked = ids;
        // The first delivery only fills the set; each later one also cancels what is pending, as
        // it may have been queued under the old lists. Each subscription keeps its own flag.
        if (!std::exchange(first, false))
            listsChanged();
    });
    safety.subscribeReported(this, [this, first = true](const QSet<QString>& keys) mutable {
        m_reported = keys;
        if (!std::exchange(first, false))
            listsChanged();
    });
}

void AppMediaAutoDownload090::networkChanged(const MediaAutoDownloadContext090& context)
{
    m_engine.updateContext(context);
}

// An unknown kind or none yields the default context. Mobile is metered whatever the caller says:
// (mobile, false) gives connected, cellular and metered. A VPN sets its own flag and leaves the
// physical link at its default, since the link beneath is not known here.
MediaAutoDownloadContext090 AppMediaAutoDownload090::contextOf(std::optional<NetKind> kind, bool metered)
{
    MediaAutoDownloadContext090 context;
    if (!kind || *kind == NetKind::none)
        return context;
    context.connected = true;
    context.metered = metered;
    switch (*kind) {
    // A desktop's usual link is a cable, as free as Wi-Fi unless the system calls it paid.
    case NetKind::other:
    case NetKind::wifi: context.physical = MediaAutoDownloadPhysical090::wifi; break;
    case NetKind::mobile:
        context.physical = MediaAutoDownloadPhysical090::cellular;
        context.metered = true;
        break;
    case NetKind::vpn: context.vpn = true; break;
    case NetKind::none: break;
    }
    return context;
}

void AppMediaAutoDownload090::followNetwork(NetWatch& net, std::function<bool()> metered)
{
    net.subscribeKind(this, [this, metered = std::move(metered)](std::optional<NetKind> kind) {
        networkChanged(contextOf(kind, metered && metered()));
    });
}

void MediaDownloadsLink::attach(AppMediaAutoDownload090* binding)
{
    m_binding = binding;
    if (!binding)
        return;
    // Replayed in this order because start() reads the foreground state for itself; a remembered
    // value must come after it to prevail.
    if (m_started)
        binding->start();
    if (m_foreground)
        binding->setForeground(*m_foreground);
}

void MediaDownloadsLink::start()
{
    m_started = true;
    if (m_binding)
        m_binding->start();
}

void MediaDownloadsLink::handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession& session)
{
    // Unlike start and foreground, messages are not remembered: those that come with no binding
    // attached are dropped.
    if (m_binding)
        m_binding->handleIncoming(messages, session);
}

void MediaDownloadsLink::setForeground(bool foreground)
{
    m_foreground = foreground;
    if (m_binding)
        m_binding->setForeground(foreground);
}

} // namespace qelt
