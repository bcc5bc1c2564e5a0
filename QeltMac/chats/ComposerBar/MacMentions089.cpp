#include "ComposerBar/MacMentions089.h"

#include "ChatRoom/ChatPaneRoom.h"

namespace qelt {

MacMentions089::~MacMentions089()
{
    if (m_source)
        m_source->invalidate();
}

void MacMentions089::bind(ChatPaneRoom* room)
{
    reset();
    m_active = true;
    const std::optional<QString> viewer = room ? room->myId() : std::nullopt;
    if (viewer && !viewer->isEmpty() && m_maker) {
        QPointer<MacMentions089> self(this);
        auto barActive = [self] { return self && self->m_active; };
        if (ChatMentionSource089* source = m_maker(*room, *viewer, barActive, this)) {
            setSource(source);
            source->refresh();
            return;
        }
    }
    Q_EMIT changed();
}

void MacMentions089::setSource(ChatMentionSource089* source)
{
    if (m_source == source)
        return;
    if (m_source) {
        disconnect(m_source, nullptr, this, nullptr);
        m_source->invalidate();
        if (m_source->parent() == this)
            m_source->deleteLater();
    }
    m_source = source;
    if (source)
        connect(source, &ChatMentionSource089::changed, this, &MacMentions089::changed);
    Q_EMIT changed();
}

void MacMentions089::reset()
{
    m_active = false;
    setSource(nullptr);
    Q_EMIT changed();
}

std::optional<ChatMentionContext089> MacMentions089::currentContext() const
{
    if (!m_active || !m_source)
        return std::nullopt;
    return m_source->currentContext();
}

} // namespace qelt
