#pragma once
// The one wording of "someone is typing" that the chat list and the open chat share.

#include <QtCore/QString>

namespace qelt {

struct TypingText {
    static inline const QString typing = QStringLiteral("печатает…");
    // One typer: the bare phrase in a direct chat or for a typer without a name,
    // otherwise prefixed with the name.
    static QString one(bool isDirect, const QString& name)
    {
        if (isDirect || name.isEmpty())
            return typing;
        return name + u' ' + typing;
    }
};

} // namespace qelt
