/*
 * Carries one-shot effects and scroll requests as plain comparable values. An effect holds exactly
 * one of its payload types; the receiver asks for each type it handles and gets null for the rest.
 * Both outer types are declared to Qt's meta-type system.
 */
#pragma once
// The one-shot effects an open chat hands its pane, and the scroll requests it hands
// its message list.

#include "ChatCompanions/ChatSoundGate.h"
#include "Chats/ChatRoute.h"
#include "Values/Date.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <variant>

namespace qelt {

struct ChatRoomEffect {
    struct Toast {
        QString text;
        bool isShort = false;
        friend bool operator==(const Toast&, const Toast&) = default;
    };
    struct FileTooLarge {
        qint64 bytes = 0;
        friend bool operator==(const FileTooLarge&, const FileTooLarge&) = default;
    };
    struct OpenChat {
        ChatRoute route;
        friend bool operator==(const OpenChat&, const OpenChat&) = default;
    };
    struct Sound {
        ChatSound sound = ChatSound::sent;
        friend bool operator==(const Sound&, const Sound&) = default;
    };
    struct IncomingSound {
        QString messageId;
        QString chatId;
        Date createdAt;
        friend bool operator==(const IncomingSound&, const IncomingSound&) = default;
    };

    static ChatRoomEffect toast(QString text, bool isShort = false) { return {Toast{std::move(text), isShort}}; }
    static ChatRoomEffect sound(ChatSound s) { return {Sound{s}}; }

    // The pointer leads into this effect, so it is valid only while the effect lives and keeps its
    // value. Asking for a type outside the variant does not compile.
    template<typename C> const C* as() const { return std::get_if<C>(&value); }

    // The first alternative is the default: an effect built without a value is an empty toast.
    std::variant<Toast, FileTooLarge, OpenChat, Sound, IncomingSound> value;
    friend bool operator==(const ChatRoomEffect&, const ChatRoomEffect&) = default;
};

struct ChatScrollIntent {
    enum class Kind { message, bottom, followBottom };
    static ChatScrollIntent message(QString id) { return {Kind::message, std::move(id)}; }
    static ChatScrollIntent bottom() { return {Kind::bottom, {}}; }
    static ChatScrollIntent followBottom() { return {Kind::followBottom, {}}; }

    Kind kind = Kind::bottom;
    QString messageId; // message only
    // Compares messageId for every kind; the factories keep it empty for the two bottom kinds, so
    // those compare equal.
    friend bool operator==(const ChatScrollIntent&, const ChatScrollIntent&) = default;
};

} // namespace qelt

// Stands outside the namespace, as the macro requires, and lets the type travel in a QVariant.
Q_DECLARE_METATYPE(qelt::ChatRoomEffect)
Q_DECLARE_METATYPE(qelt::ChatScrollIntent)
