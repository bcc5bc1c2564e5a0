/*
 * Sends one moderation action at a time over the realtime socket and waits for its confirmation. A
 * roster's rights are kept as a snapshot bound to one context, and perform() goes ahead only when
 * the caller's copy equals that snapshot. The wait sits in m_pending and ends through resolve(),
 * for instance on a server result, a timeout, a cancellation or the target's departure. An action
 * whose outcome stays unknown is remembered in m_ambiguous and refused when asked for again.
 */
#include "CallEngine/CallModeration116.h"

#include <QtCore/QPointer>

namespace qelt {

QString wireName(CallModerationAction116 action)
{
    return action == CallModerationAction116::removeParticipant ? QStringLiteral("kick") : QStringLiteral("mute");
}

CallSocketModeration116::CallSocketModeration116(CallSocketPort& socket, CallClock& clock,
                                                 std::function<APIRequestSession()> requestSession)
    : m_socket(socket), m_clock(clock), m_requestSession(std::move(requestSession))
{
}

CallSocketModeration116::~CallSocketModeration116()
{
    // A caller still waiting learns that nothing was confirmed.
    if (m_pending) {
        // Held here because clearing m_pending drops that reference to the waiter. Clearing comes
        // first, so code resumed by finish() finds nothing pending.
        const std::shared_ptr<Waiter> waiter = m_pending->waiter;
        m_pending.reset();
        waiter->result = false;
        waiter->done.finish();
    }
}

bool CallSocketModeration116::sessionMatches(const std::optional<APIRequestSession>& authentication) const
{
    return !m_requestSession || (authentication && *authentication == m_requestSession());
}

bool CallSocketModeration116::isAmbiguous(const Key& key) const
{
    return m_ambiguous.contains(key);
}

std::optional<CallModerationCapabilities116>
CallSocketModeration116::capabilities(const CallModerationContext116& context) const
{
    if (!m_socket.isConnected() || !snapshot || snapshot->context != context || !sessionMatches(context.authentication))
        return std::nullopt;
    return snapshot;
}

QCoro::Task<bool> CallSocketModeration116::perform(CallModerationAction116 action, QString target,
                                                   CallModerationCapabilities116 given,
                                                   std::optional<CancelToken> cancel)
{
    lastFailure.reset();
    if ((cancel && cancel->isCancelled()) || m_pending || !given.canModerate)
        co_return false;
    // Comparing the whole value catches changed rights, a new epoch, a lost connection and a
    // changed session in one step, since capabilities() then returns none or a different value.
    if (capabilities(given.context) != given)
        co_return false;
    if (target == given.context.moderatorID)
        co_return false;
    const Key key{given.context.room, given.context.callId, target, action};
    // The action is part of the key: an unconfirmed mute of u2 blocks another mute of u2 in this
    // call, but not a kick.
    if (isAmbiguous(key)) {
        lastFailure = failureText(QStringLiteral("timeout"));
        co_return false;
    }
    if (!m_socket.isConnected())
        co_return false;

    const QUuid token = QUuid::createUuid();
    auto waiter = std::make_shared<Waiter>();
    // Stored before the timer starts and the request goes out, so an answer that comes during
    // send() already finds its wait.
    m_pending = Pending{token, key, given.context, waiter};
    m_timer = m_clock.after(answerTimeout, &m_context, [this, token] {
        // A callback left over from an earlier action carries that action's token and must not end
        // the present wait.
        if (m_pending && m_pending->token == token)
            resolve(false, QStringLiteral("timeout"), true);
    });
    m_socket.send(QStringLiteral("call:moderate"),
                  JSONValue::object({{QStringLiteral("room"), JSONValue(key.room)},
                                     {QStringLiteral("callId"), JSONValue(key.callId)},
                                     {QStringLiteral("userId"), JSONValue(key.userId)},
                                     {QStringLiteral("action"), JSONValue(wireName(action))}}));
    CancelToken::Registration registration;
    if (cancel) {
        QPointer<QObject> context = &m_context;
        registration = cancel->onCancel([this, context, token] {
            if (!context)
                return;
            // Queued, so resolve() and the code it resumes run from the event loop and not inside
            // the cancelling call.
            QMetaObject::invokeMethod(
                context.data(),
                [this, token] {
                    // The request has already been handed to the socket, so a cancelled action
                    // counts as ambiguous. Without a reason no failure text is left.
                    if (m_pending && m_pending->token == token)
                        resolve(false, std::nullopt, true);
                },
                Qt::QueuedConnection);
        });
    }
    co_await waiter->done;
    // The transport may be gone by now: only the frame's own values are read.
    co_return waiter->result;
}

void CallSocketModeration116::resolve(bool ok, const std::optional<QString>& reason, bool ambiguous)
{
    if (!m_pending)
        return;
    // Moved out and cleared before the waiter finishes: the resumed caller may start the next
    // action, which perform() refuses while m_pending is set.
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (ambiguous) {
        if (!isAmbiguous(pending.key))
            m_ambiguous.push_back(pending.key);
        if (sessionMatches(pending.context.authentication))
            m_socket.dropBuffered(QStringLiteral("call:moderate"), pending.key.room);
    }
    // The text and the result are both written before finish(), because the resumed caller reads
    // them.
    lastFailure = reason ? std::optional<QString>(failureText(*reason)) : std::nullopt;
    pending.waiter->result = ok;
    pending.waiter->done.finish();
}

void CallSocketModeration116::handleResult(const JSONValue& payload,
                                           const std::optional<CallModerationContext116>& context)
{
    if (!m_pending || !context || *context != m_pending->context)
        return;
    const Key& key = m_pending->key;
    auto textIs = [&](const char* name, const QString& expected) {
        const JSONValue* value = payload.find(QString::fromLatin1(name));
        return value && value->kind() == JSONValue::Kind::String && value->stringValue() == expected;
    };
    // The result carries no token, so these four fields identify it. With a kick of u2 pending, a
    // result for a mute of u2 is ignored and the wait goes on.
    if (!textIs("room", key.room) || !textIs("callId", key.callId) || !textIs("userId", key.userId)
        || !textIs("action", wireName(key.action)))
        return;
    const JSONValue* ok = payload.find(u"ok");
    if (!ok || ok->kind() != JSONValue::Kind::Bool)
        return;
    std::optional<QString> reason;
    if (!ok->isTrue()) {
        const JSONValue* given = payload.find(u"reason");
        reason = given && given->kind() == JSONValue::Kind::String ? *given->stringValue() : QStringLiteral("unknown");
        // Dropped before resolve(), so the resumed caller already sees no rights. The next
        // adoptCapabilities() has to bring them back.
        if (*reason == u"stale_session" || *reason == u"forbidden")
            snapshot.reset();
    }
    resolve(ok->isTrue(), reason, false);
}

void CallSocketModeration116::adoptCapabilities(const JSONValue* value,
                                                const std::optional<CallModerationContext116>& context)
{
    // Dropped before the checks, so a roster without a usable value withdraws the earlier rights
    // instead of leaving them in force.
    snapshot.reset();
    if (!context || !value || value->kind() != JSONValue::Kind::Object)
        return;
    const JSONValue* version = value->find(u"version");
    const JSONValue* can = value->find(u"canModerate");
    if (!version || version->kind() != JSONValue::Kind::Int || version->intValue() != 1 || !can
        || can->kind() != JSONValue::Kind::Bool)
        return;
    snapshot = CallModerationCapabilities116{*context, can->isTrue()};
}

void CallSocketModeration116::targetLeft(const QString& userId)
{
    // The departure does not tell whether a pending kick caused it, so the wait ends with false
    // and the outcome counts as ambiguous.
    if (m_pending && m_pending->key.userId == userId)
        resolve(false, std::nullopt, true);
}

QString CallSocketModeration116::failureText(const QString& reason)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("invalid_request"), QStringLiteral("Не удалось выполнить действие. Обновите звонок.")},
        {QStringLiteral("stale_session"), QStringLiteral("Этот звонок уже изменился. Действие отменено.")},
        {QStringLiteral("forbidden"), QStringLiteral("Нет права управлять участниками этого звонка.")},
        {QStringLiteral("protected_target"), QStringLiteral("Нельзя управлять этим участником.")},
        {QStringLiteral("not_present"), QStringLiteral("Участник уже вышел из звонка.")},
        {QStringLiteral("unsupported_target"), QStringLiteral("Участник пока не поддерживает это действие.")},
        {QStringLiteral("not_conference"), QStringLiteral("Этот звонок ещё не стал конференцией.")},
        {QStringLiteral("authority_unavailable"),
         QStringLiteral("Не удалось проверить право на действие. Попробуйте позже.")},
        {QStringLiteral("timeout"), QStringLiteral("Нет подтверждения действия. Оно могло быть выполнено.")},
    };
    // A code outside the table, such as the "unknown" that handleResult() puts in for a missing
    // reason, gets this general text.
    return texts.value(reason, QStringLiteral("Не удалось выполнить действие в конференции."));
}

} // namespace qelt
