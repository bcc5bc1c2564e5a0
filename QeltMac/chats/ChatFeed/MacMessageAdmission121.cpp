/*
 * Keeps the answer to one question, whether a shown message's media is admitted, up to date
 * without making the view wait. Control runs from a constructor or setMessage to watch, which
 * observes the stored state; each delivery calls ask, which starts a coroutine whose result lands
 * in m_admitted and goes out as signals. Callbacks hold a QPointer, so one that ends after the
 * object is gone does nothing.
 */
#include "ChatFeed/MacMessageAdmission121.h"

#include "Media/ChatAnimation116.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

// The admission comes by value, so the coroutine's frame owns a copy: setMessage may change the
// object's own while the read is suspended.
QCoro::Task<void> answer(QPointer<MacMessageAdmission121> self, ChatMessageAdmission121 admission, bool reply,
                         std::function<void(std::optional<ChatMessage>)> settle)
{
    auto reading = admission.shouldAnimate(reply);
    std::optional<ChatMessage> admitted = co_await std::move(reading);
    if (self)
        settle(std::move(admitted));
}

QCoro::Task<void> made(QPointer<MacMessageAdmission121> self, MessageAdmissionSource& source, ChatMessage message,
                       std::function<void(std::optional<ChatMessageAdmission121>)> settle)
{
    auto making = source.admission(std::move(message));
    std::optional<ChatMessageAdmission121> admission = co_await std::move(making);
    if (self)
        settle(std::move(admission));
}

} // namespace

MacMessageAdmission121::MacMessageAdmission121(MessageAdmissionSource& source, ChatMessage message, bool reply,
                                               bool followWindow, QObject* parent)
    : QObject(parent), m_reply(reply), m_followWindow(followWindow)
{
    // Copied before the move below, so admission() already has the message while the source is
    // still answering.
    m_admission.message = message;
    QPointer<MacMessageAdmission121> self(this);
    made(self, source, std::move(message), [self](std::optional<ChatMessageAdmission121> admission) {
        if (!admission) {
            // Refused: m_admitted stays empty, and settled alone tells that the answer is in.
            Q_EMIT self->settled();
            return;
        }
        // The view may have shown another copy meanwhile: that one is asked for.
        admission->message = self->m_admission.message;
        self->m_admission = std::move(*admission);
        self->watch();
    });
}

MacMessageAdmission121::MacMessageAdmission121(ChatMessageAdmission121 admission, bool reply, QObject* parent)
    : QObject(parent), m_admission(std::move(admission)), m_reply(reply)
{
    watch(); // its first delivery asks
}

// Every change of what the rule reads asks again, and when followed every change of the
// chat's window; nothing else does.
void MacMessageAdmission121::watch()
{
    // Both observations are emptied first, so the branch without a store leaves neither behind.
    m_watch = Observation();
    m_window = Observation();
    if (!m_admission.store) {
        ask();
        return;
    }
    QPointer<MacMessageAdmission121> self(this);
    m_watch = m_admission.watch(m_reply, [self] {
        if (self)
            self->ask();
    });
    if (m_followWindow)
        m_window = m_admission.watchWindow([self] {
            if (self)
                self->ask();
        });
}

MacMessageAdmission121::~MacMessageAdmission121() = default;

bool MacMessageAdmission121::animates(const Motion& motion) const
{
    return m_admitted.has_value()
        && ChatAnimation116::mayAnimate(motion.visible, motion.active, motion.lowPower, motion.reducedMotion,
                                        motion.thermalSerious);
}

void MacMessageAdmission121::setMessage(const ChatMessage& message)
{
    if (message == m_admission.message)
        return;
    m_admission.message = message;
    // With no answer held there is nothing to drop, so changed stays silent.
    const bool had = m_admitted.has_value();
    m_admitted.reset();
    if (had)
        Q_EMIT changed();
    watch();
}

void MacMessageAdmission121::ask()
{
    // Only the latest ask settles: an older read may end after a newer one.
    const quint64 mine = ++m_ask;
    QPointer<MacMessageAdmission121> self(this);
    answer(self, m_admission, m_reply, [self, mine](std::optional<ChatMessage> admitted) {
        // Two quick asks take the numbers 1 and 2; when the first comes back, 1 differs from 2 and
        // it leaves without a signal.
        if (!self || self->m_ask != mine)
            return;
        if (self->m_admitted != admitted) {
            self->m_admitted = std::move(admitted);
            Q_EMIT self->changed();
        }
        // A slot on changed may have deleted this object.
        if (self)
            Q_EMIT self->settled();
    });
}

} // namespace qelt
