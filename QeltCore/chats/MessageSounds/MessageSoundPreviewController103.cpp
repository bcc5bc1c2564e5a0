#include "MessageSounds/MessageSoundPreviewController103.h"

#include <QtCore/QPointer>

namespace qelt {

MessageSoundPreviewController103::MessageSoundPreviewController103(Operations operations, QObject* parent)
    : QObject(parent), m_ops(std::move(operations))
{
}

void MessageSoundPreviewController103::stop()
{
    ++m_generation;
    if (m_ops.stopAudio)
        m_ops.stopAudio();
    if (m_ops.stopSystem)
        m_ops.stopSystem();
    if (m_owner) {
        const QUuid id = *m_owner;
        m_owner.reset();
        if (m_ops.release)
            m_ops.release(id);
    }
}

void MessageSoundPreviewController103::giveBack(const QUuid& id)
{
    if (m_ops.release)
        m_ops.release(id);
    if (m_owner == id)
        m_owner.reset();
}

QCoro::Task<void> MessageSoundPreviewController103::preview(MessageSoundChoice choice, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return;
    stop();
    if (choice == MessageSoundChoice::silent || !m_ops.canPlay || !m_ops.canPlay())
        co_return;
    const qint64 token = m_generation;
    QPointer<MessageSoundPreviewController103> self(this);
    // Copies: the controller may be gone when an await returns.
    const Operations ops = m_ops;
    bool permitted = true;
    if (ops.permitted) {
        auto asking = ops.permitted();
        permitted = co_await std::move(asking);
    }
    if (!self || !permitted || m_generation != token || cancel.isCancelled() || !ops.canPlay())
        co_return;
    if (choice == MessageSoundChoice::system) {
        if (ops.system) {
            auto playing = ops.system();
            co_await std::move(playing);
        }
        if (self && m_generation == token && (cancel.isCancelled() || !ops.canPlay()))
            stop();
        co_return;
    }
    const std::optional<QString> file = ops.resource ? ops.resource(choice) : std::nullopt;
    if (!file)
        co_return;
    const QUuid id = QUuid::createUuid();
    m_owner = id;
    bool activated = true;
    try {
        if (ops.activate) {
            auto activating = ops.activate(id);
            co_await std::move(activating);
        }
    } catch (...) {
        activated = false;
    }
    if (!self) {
        if (ops.release)
            ops.release(id);
        co_return;
    }
    if (!activated || m_generation != token || cancel.isCancelled() || !ops.canPlay() || !ops.play) {
        giveBack(id);
        co_return;
    }
    try {
        ops.play(*file, [self, token] {
            if (self && self->m_generation == token)
                self->stop();
        });
    } catch (...) {
        giveBack(id);
    }
}

} // namespace qelt
