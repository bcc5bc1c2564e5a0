#pragma once
// What the chat views see of an open chat: its published state, each with a getter
// and a change signal, its scroll requests and one-shot effects as signals, and the
// operations the views start. The chat room model implements it; view tests give a
// fake room.

#include "ChatCompanions/ChatTyper.h"
#include "ChatCompanions/PinnedMessage.h"
#include "ChatRoom/ChatRoomEffect.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class ChatRoomPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ChatRoomPort() override = default;

    // The window: server messages oldest first, then this device's unsent ones.
    virtual const std::vector<ChatMessage>& messages() const = 0;
    // Raised on every real change of the window.
    virtual quint64 revision() const = 0;
    virtual bool hasMoreOlder() const = 0;
    virtual bool loadingLatest() const = 0;
    virtual bool loadingOlder() const = 0;
    virtual const std::vector<ChatTyper>& typers() const = 0;
    virtual const std::optional<ChatMessage>& replyTo() const = 0;
    virtual const std::optional<ChatMessage>& editing() const = 0;
    virtual const std::optional<QString>& highlightId() const = 0;
    virtual bool highlightOn() const = 0;
    virtual const QSet<QString>& selected() const = 0;
    // The live pins, newest first, and the one the pin bar shows.
    virtual std::vector<PinnedMessage> pins() const = 0;
    virtual qint64 pinIndex() const = 0;

    // Returns false when nothing was sent (no right, empty text, closed chat).
    virtual bool sendText(const QString& text) = 0;
    virtual void requestOlder() = 0;
    virtual void startReply(const ChatMessage& message) = 0;
    virtual void cancelReply() = 0;
    virtual void startEdit(const ChatMessage& message) = 0;
    virtual void cancelEdit() = 0;
    virtual void toggleSelected(const QString& messageId) = 0;
    virtual void clearSelection() = 0;
    virtual void showNextPin() = 0;
    // The messages on screen now, and whether the chat is on screen at all.
    virtual void updateReadViewport(const QSet<QString>& visibleIds, bool visible) = 0;
    // The rows on screen whose quoted messages the room should find, whether the
    // composer's reply counts, and whether the chat is on screen at all.
    virtual void updateReplySourceDemand(const QSet<QString>& visibleRowIds, bool includeComposer, bool active)
    {
        Q_UNUSED(visibleRowIds);
        Q_UNUSED(includeComposer);
        Q_UNUSED(active);
    }

    // Composer notices: every change of the composer's text.
    virtual void textDidChange(bool hasText) { Q_UNUSED(hasText); }

Q_SIGNALS:
    void messagesChanged();
    void hasMoreOlderChanged();
    void loadingLatestChanged();
    void loadingOlderChanged();
    void typersChanged();
    void replyToChanged();
    void editingChanged();
    void highlightChanged();
    void selectedChanged();
    void pinsChanged();
    void scrollRequested(const qelt::ChatScrollIntent& intent);
    void effect(const qelt::ChatRoomEffect& effect);
};

} // namespace qelt
