#pragma once
// What came of sending a comment, the same for a post's discussion and a status's thread:
// failed with the text to show, sent, or ignored (nothing was sent, or the answer came
// back for a thread that is no longer current).

#include <QtCore/QString>

#include <variant>

namespace qelt {

struct CommentSendResult {
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Sent {
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    struct Ignored {
        friend bool operator==(const Ignored&, const Ignored&) = default;
    };
    std::variant<Failed, Sent, Ignored> value;
    // Made by calls, not braces: a braced temporary returned from a coroutine is destroyed twice (GCC 12).
    static CommentSendResult failed(QString message) { return {Failed{std::move(message)}}; }
    static CommentSendResult sent() { return {Sent{}}; }
    static CommentSendResult ignored() { return {Ignored{}}; }
    friend bool operator==(const CommentSendResult&, const CommentSendResult&) = default;
};

} // namespace qelt
