/*
 * Words the line that tells who is typing, from nobody up to many, with the one-person form left
 * to TypingText.
 */
#include "ChatCompanions/ChatTexts.h"

#include "Chats/TypingText.h"

namespace qelt {

QString ChatTexts::typing(bool isDirect, const QString& name) { return TypingText::one(isDirect, name); }

std::optional<QString> ChatTexts::typing(bool isDirect, const std::vector<ChatTyper>& typers)
{
    if (typers.empty())
        return std::nullopt;
    if (typers.size() == 1)
        return typing(isDirect, typers.front().name);
    if (isDirect)
        return TypingText::typing;
    QStringList names;
    for (const ChatTyper& typer : typers) {
        if (!typer.name.isEmpty())
            names.append(typer.name);
    }
    // Unnamed typers are missing from `names`, so this check also guards the indexing below.
    if (names.size() < 2)
        return QStringLiteral("печатают…");
    // Five typers with at least two names give the first name and the number 4.
    if (typers.size() == 2)
        return names[0] + QStringLiteral(" и ") + names[1] + QStringLiteral(" печатают…");
    // The count covers every other typer, named or not.
    return names[0] + QStringLiteral(" и ещё ") + QString::number(qint64(typers.size()) - 1)
        + QStringLiteral(" печатают…");
}

} // namespace qelt
