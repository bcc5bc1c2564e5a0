#include "ChatsApi/OutboxNotes.h"

#include "Api/APIError.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

namespace {

// A cut falls only between characters as the user sees them: "\r\n" is one of them, and so
// is a mark with the letter it belongs to.
bool startsCharacter(const QString& text, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

// Ends with the sentence as the user reads it: its first letter is a character of its own.
bool endsWithWhole(const QString& text, const QString& sentence)
{
    return text.endsWith(sentence) && startsCharacter(text, text.size() - sentence.size());
}

} // namespace

const std::array<QString, 3>& OutboxNotes::refusalNotes()
{
    static const std::array<QString, 3> notes{fileTooLarge, noAccess, notAccepted};
    return notes;
}

std::optional<QString> OutboxNotes::serverRefused(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& e) {
        const APIError::Http* http = e.as<APIError::Http>();
        if (!http || http->status < 400 || http->status > 499)
            return std::nullopt;
        switch (http->status) {
        case 401:
        case 408:
        case 429:
            return std::nullopt;
        case 403:
            return noAccess;
        case 413:
            return fileTooLarge;
        default:
            return notAccepted;
        }
    } catch (...) {
    }
    return std::nullopt;
}

bool OutboxNotes::isRefused(const std::optional<QString>& note)
{
    if (!note)
        return false;
    for (const QString& refusal : refusalNotes())
        if (endsWithWhole(*note, refusal))
            return true;
    return false;
}

bool OutboxNotes::endsWithLostFile(const QString& text)
{
    return text.endsWith(lostFileText) || text.endsWith(previousLostFileText);
}

std::optional<QString> OutboxNotes::lostFile(const std::optional<QString>& note)
{
    if (note && endsWithLostFile(*note))
        return std::nullopt;
    if (!note || note->isEmpty())
        return lostFileText;
    return *note + separator + lostFileText;
}

QString OutboxNotes::withNote(const std::optional<QString>& note, const QString& text)
{
    const QString base = note.value_or(QString());
    if (base.endsWith(text))
        return base;
    if (base.isEmpty())
        return text;
    return base + separator + text;
}

std::optional<QString> OutboxNotes::withoutRefusal(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    for (const QString& refusal : refusalNotes()) {
        if (!endsWithWhole(*text, refusal))
            continue;
        if (*text == refusal)
            return std::nullopt;
        qsizetype keep = text->size() - refusal.size();
        if (text->first(keep).endsWith(separator) && startsCharacter(*text, keep - separator.size()))
            keep -= separator.size();
        return text->first(keep);
    }
    return text;
}

std::optional<QString> OutboxNotes::postedText(const ChatMessage& message)
{
    if (!message.text || !message.localFailureNote)
        return message.text;
    for (const QString& refusal : refusalNotes())
        if (endsWithWhole(*message.text, refusal) && endsWithWhole(*message.localFailureNote, refusal))
            return withoutRefusal(message.text);
    return message.text;
}

} // namespace qelt
