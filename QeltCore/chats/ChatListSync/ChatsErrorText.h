#pragma once
// The one wording of a failed chat operation, and the outcome of an action that ends by
// opening a chat.

#include "Chats/ChatRoute.h"

#include <QtCore/QString>

#include <exception>
#include <variant>

namespace qelt {

struct ChatsErrorText {
    static inline const QString network = QStringLiteral("Ошибка сети. Проверьте подключение.");
    static inline const QString serverPrefix = QStringLiteral("Ошибка: ");

    // "Ошибка: " and the server's own words for a refusal that carries them; the network
    // text for everything that is not an answer of the server (a cancellation, an
    // action overtaken by a newer one or by a change of account, a local failure).
    // Call only with a thrown exception.
    static QString text(const std::exception_ptr& error);

    ChatsErrorText() = delete;
};

struct ChatActionResult {
    struct Opened {
        ChatRoute route;
        friend bool operator==(const Opened&, const Opened&) = default;
    };
    struct Failed {
        QString text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Opened, Failed> value;

    static ChatActionResult opened(ChatRoute route) { return {Opened{std::move(route)}}; }
    static ChatActionResult failed(QString text) { return {Failed{std::move(text)}}; }

    friend bool operator==(const ChatActionResult&, const ChatActionResult&) = default;
};

} // namespace qelt
