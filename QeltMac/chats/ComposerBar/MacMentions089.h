#pragma once
// The composer's hold on one chat's member roster: between binding and reset it is
// active and, when the room knows who the viewer is, keeps the chat's member source,
// which loads the roster. The source is made by the application's maker, which knows the
// server and reaches the bar through the pane's links.

#include "ChatMentionSource/ChatMentionSource089.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>

namespace qelt {

class ChatPaneRoom;

class MacMentions089 final : public QObject {
    Q_OBJECT
public:
    // Makes the member source of the room's chat for the viewer, owned by `parent`;
    // none when the chat has no roster to offer. The source is valid only while
    // `barActive` holds (the bar is there and bound to it).
    using SourceMaker = std::function<ChatMentionSource089*(ChatPaneRoom& room, const QString& viewerId,
                                                            ChatMentionSource089::Valid barActive, QObject* parent)>;

    using QObject::QObject;
    ~MacMentions089() override;

    // The application's maker for this bar's next binding; none leaves mentions off.
    void setSourceMaker(SourceMaker maker) { m_maker = std::move(maker); }
    const SourceMaker& sourceMaker() const { return m_maker; }

    bool active() const { return m_active; }
    ChatMentionSource089* source() const { return m_source; }
    // Resets, then becomes active and starts loading the room's roster.
    void bind(ChatPaneRoom* room);
    // Inactive, the source invalidated and dropped.
    void reset();
    // The source's context while active; none otherwise.
    std::optional<ChatMentionContext089> currentContext() const;

    // For tests and hosts that make their own source: takes it over.
    void setSource(ChatMentionSource089* source);

Q_SIGNALS:
    // Activity, the source or its roster changed.
    void changed();

private:
    SourceMaker m_maker;
    bool m_active = false;
    QPointer<ChatMentionSource089> m_source;
};

} // namespace qelt
