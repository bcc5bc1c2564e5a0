/*
 * Writes a chat out as plain text and makes the name of the file that holds it. exportText puts
 * down the heading, then goes through the messages in the order given and asks exportBody for the
 * part after the author; exportBody in turn gets a label for each attachment from attachmentLabel.
 * The clock, the zone and the user's own id and name come in as arguments, so nothing is kept
 * between calls.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "ChatCompanions/ChatCallRecord.h"
#include "ChatListSync/ChatPreview.h"
#include "Chats/ChatRecordText.h"
#include "Dates/RuDateFormat.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

namespace {

QString stamp(Date date, const QTimeZone& timeZone)
{
    return RuDateFormat::format(date, u"dd.MM.yyyy, HH:mm", timeZone);
}

bool forbiddenInFileName(char16_t u)
{
    // Path separators and shell-awkward characters, every C0 control and DEL.
    return u < 0x20 || u == 0x7F || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"'
        || u == u'<' || u == u'>' || u == u'|';
}

// At most `characters` user-perceived characters and `bytes` UTF-8 bytes, cut between characters.
QString leadingClusters(const QString& text, int characters, qsizetype bytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
    for (int kept = 0; kept < characters; ++kept) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the last boundary, so a text shorter than the limit comes
        // back whole.
        if (next < 0)
            break;
        used += QStringView(text).sliced(end, next - end).toUtf8().size();
        // Checked before `end` moves on, so a character that would cross the limit is left out
        // whole. 60 Cyrillic letters take 120 bytes and fit in 200; of 60 four-byte emoji only 50
        // stay.
        if (used > bytes)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString ChatInfoRules::attachmentLabel(const Attachment& attachment)
{
    if (attachment.kind == u"image")
        return QStringLiteral("<Фото>");
    if (attachment.kind == u"video")
        return QStringLiteral("<Видео>");
    if (attachment.kind == u"audio") {
        // An absent length gives the label without a time; a negative one is shown as zero.
        if (!attachment.durationMs)
            return QStringLiteral("<Голосовое сообщение>");
        return QStringLiteral("<Голосовое сообщение ") + ChatPreview::voiceDuration(std::max<qint64>(0, *attachment.durationMs))
            + u'>';
    }
    // An absent, empty or blank name all end in the same "без имени" label.
    const QString name = attachment.name ? ChatRecordText::trimmedWhiteSpace(*attachment.name) : QString();
    return QStringLiteral("<Файл: ") + (name.isEmpty() ? QStringLiteral("без имени") : name) + u'>';
}

QString ChatInfoRules::exportBody(const ChatMessage& message)
{
    // Calls return here, so any text, attachments or edit mark of a call message are not printed.
    if (message.type == u"call") {
        const ChatCallRecord call = ChatCallRecord::fromJSON(message.call);
        if (call.video)
            return call.missed ? QStringLiteral("Пропущенный видеозвонок") : QStringLiteral("Видеозвонок");
        return call.missed ? QStringLiteral("Пропущенный звонок") : QStringLiteral("Звонок");
    }
    // The parts keep this order, joined by single spaces: an edited, forwarded photo with a
    // caption reads "(переслано от Анна) <Фото> Привет (изменено)".
    QStringList parts;
    if (message.forwardedFrom) {
        const QString from = ChatRecordText::trimmedWhiteSpace(*message.forwardedFrom);
        if (!from.isEmpty())
            parts << QStringLiteral("(переслано от ") + from + u')';
    }
    for (const Attachment& attachment : message.attachments)
        parts << attachmentLabel(attachment);
    if (message.text) {
        const QString text = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(*message.text);
        if (!text.isEmpty())
            parts << text;
    }
    if (message.editedAt)
        parts << QStringLiteral("(изменено)");
    // The placeholder keeps a message that yielded no part from leaving an empty body after its
    // author.
    return parts.isEmpty() ? QStringLiteral("<сообщение>") : parts.join(u' ');
}

QString ChatInfoRules::exportText(const QString& title, const std::vector<ChatMessage>& oldestFirst,
                                  const std::optional<QString>& myId, const std::optional<QString>& myName,
                                  const QTimeZone& timeZone, Date now)
{
    QString out = QStringLiteral("Переписка «") + ChatRecordText::trimmedWhiteSpaceAndLineBreaks(title)
        + QStringLiteral("» из приложения VAMO\n") + QStringLiteral("Сохранено: ") + stamp(now, timeZone) + u'\n';
    // Collected apart from the heading, so that emptiness below shows that no message passed the
    // pending check, even if the list itself had some.
    QString lines;
    const QString me = myName ? ChatRecordText::trimmedWhiteSpaceAndLineBreaks(*myName) : QString();
    for (const ChatMessage& message : oldestFirst) {
        if (message.isPending())
            continue;
        lines += stamp(message.createdAt, timeZone) + QStringLiteral(" — ");
        if (message.type != u"call") {
            QString author;
            // Without myId the user's own messages fall to the other branch and carry their
            // senderName.
            if (myId && *myId == message.senderId)
                author = me.isEmpty() ? QStringLiteral("Я") : me;
            else
                author = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(message.senderName);
            lines += (author.isEmpty() ? QStringLiteral("Участник") : author) + QStringLiteral(": ");
        }
        lines += exportBody(message) + u'\n';
    }
    if (lines.isEmpty())
        return out + QStringLiteral("\nСообщений на этом компьютере нет.\n");
    return out + u'\n' + lines;
}

QString ChatInfoRules::exportFileName(const QString& title, Date now, const QTimeZone& timeZone)
{
    QString cleaned = title;
    // Forbidden characters become spaces rather than vanish, so words stay apart: "Семья:
    // дом/дача" ends as "Семья дом дача". They are all ASCII, so surrogate pairs are never broken.
    for (QChar& c : cleaned)
        if (forbiddenInFileName(c.unicode()))
            c = u' ';
    cleaned = cleaned.split(u' ', Qt::SkipEmptyParts).join(u' ');
    // Cut after the spaces are collapsed, so runs of them don't use up the limit, and trimmed
    // again because the cut may fall right after a space.
    QString name = ChatRecordText::trimmedWhiteSpace(leadingClusters(cleaned, 60, 200));
    if (name.isEmpty())
        name = QStringLiteral("Переписка");
    // With the name at its full 200 bytes the whole takes 9 + 200 + 5 + 10 + 4 = 228 bytes, as
    // each dash is 3 bytes in UTF-8. A longer prefix or date must still fit into 255.
    return QStringLiteral("VAMO — ") + name + QStringLiteral(" — ") + RuDateFormat::format(now, u"yyyy-MM-dd", timeZone)
        + QStringLiteral(".txt");
}

} // namespace qelt
