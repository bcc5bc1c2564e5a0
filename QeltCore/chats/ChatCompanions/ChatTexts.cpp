/*
 * Builds the Russian wording for hints, replies, deletion and calling back from the data passed
 * in. Texts and names taken from messages are trimmed first, so blank ones count as missing.
 */
#include "ChatCompanions/ChatTexts.h"

#include "Text/RussianPlural.h"
#include "Values/Trimming.h"

namespace qelt {

std::optional<QString> ChatTexts::moderationHint(const ChatRoute& route, bool isAdmin)
{
    if (!route.systemKey)
        return std::nullopt;
    const QString& key = *route.systemKey;
    // Past this test only three keys remain, which is why the last return needs no check of its
    // own.
    if (key != u"events" && key != u"announcements" && key != u"voting")
        return std::nullopt;
    // Admins read one text in all three sections; the split by key is for the others.
    if (isAdmin)
        return QStringLiteral("Предложения участников. Удерживайте сообщение, чтобы опубликовать.");
    if (key == u"events")
        return QStringLiteral("Предложите мероприятие — ваше сообщение увидят только администраторы.");
    if (key == u"announcements")
        return QStringLiteral("Предложите объявление — ваше сообщение увидят только администраторы.");
    return QStringLiteral("Предложите вопрос для голосования — увидят только администраторы.");
}

QString ChatTexts::replyTitle(const ChatMessage& message)
{
    // An empty sender name leaves a trailing space, which the trim removes.
    return trimmed(QStringLiteral("Ответ ") + message.senderName);
}

QString ChatTexts::replyPreview(const ChatMessage& message)
{
    const QString text = trimmed(message.text.value_or(QString()));
    if (!text.isEmpty())
        return text;
    // With neither text nor attachment the preview is empty rather than a placeholder.
    return message.attachments.empty() ? QString() : QStringLiteral("Вложение");
}

QString ChatTexts::quote(const ChatMessage& message)
{
    // Tested first, so a deleted original is not quoted even if its text is still at hand.
    if (message.replyToDeleted)
        return QStringLiteral("Сообщение удалено");
    const QString text = trimmed(message.replyToText.value_or(QString()));
    // Unlike the preview, a blank quote becomes the attachment wording without a look at the
    // attachments.
    return text.isEmpty() ? QStringLiteral("Вложение") : text;
}

QString ChatTexts::deleteSelectedTitle(qint64 count)
{
    // A single message is asked about without a number; other counts take a plural form.
    if (count == 1)
        return QStringLiteral("Удалить сообщение?");
    static const RussianPlural::Forms messages{QStringLiteral("сообщение"), QStringLiteral("сообщения"),
                                               QStringLiteral("сообщений")};
    return QStringLiteral("Удалить ") + RussianPlural::count(count, messages) + u'?';
}

QString ChatTexts::deleteSelectedMessage(qint64 foreign)
{
    if (foreign < 1)
        return QStringLiteral("Они исчезнут у всех участников чата.");
    return QStringLiteral("Они исчезнут у всех участников. Чужие сообщения (") + QString::number(foreign)
        + QStringLiteral(") удалить нельзя — они останутся.");
}

ChatTexts::Confirmation ChatTexts::callFromLog(bool video, const QString& name)
{
    // A name of spaces only counts as none.
    const QString who = trimmed(name);
    return {video ? QStringLiteral("Видеозвонок") : QStringLiteral("Позвонить?"),
            who.isEmpty() ? QStringLiteral("Позвонить?") : QStringLiteral("Позвонить: ") + who};
}

} // namespace qelt
