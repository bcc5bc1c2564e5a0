/*
 * Turns a chat's messages into a flat list of photos and videos and supplies the texts shown
 * around them. The functions keep no state: the list from collect is handed back to index to find
 * where a viewer opens, and single items go to fileName and position. Dates are formatted in the
 * zone the caller passes.
 */
#include "ChatInfo/ChatGallery.h"

#include "Dates/RuDateFormat.h"

#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

bool ChatGallery::isViewable(const Attachment& attachment)
{
    return !attachment.url.isEmpty() && !attachment.url.startsWith(Attachment::localFilePrefix) &&
           (attachment.kind == QLatin1String("image") || attachment.kind == QLatin1String("video"));
}

std::vector<ChatGalleryItem> ChatGallery::collect(const std::vector<ChatMessage>& messages)
{
    std::vector<size_t> kept;
    kept.reserve(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        if (m.type != QLatin1String("call") && !m.attachments.empty())
            kept.push_back(i);
    }
    // Sorts positions rather than messages, so no message is copied until one of its files is
    // kept.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](size_t a, size_t b) { return messages[a].createdAt < messages[b].createdAt; });
    std::vector<ChatGalleryItem> items;
    QSet<QString> metMessages;
    QSet<QString> emitted;
    for (const size_t i : kept) {
        const ChatMessage& m = messages[i];
        if (metMessages.contains(m.id))
            continue;
        // Runs after the sort, so the oldest copy of an id wins. The id is claimed even if none of
        // that copy's files is viewable; call records and copies without attachments were dropped
        // earlier and claim nothing.
        metMessages.insert(m.id);
        for (const Attachment& a : m.attachments) {
            if (!isViewable(a))
                continue;
            // The key includes the message id, so one file sent in two messages appears twice, but
            // repeated within one message only once.
            const QString id = ChatGalleryItem::key(m.id, a.url);
            if (emitted.contains(id))
                continue;
            emitted.insert(id);
            items.push_back({m, a});
        }
    }
    return items;
}

qsizetype ChatGallery::index(const std::vector<ChatGalleryItem>& items, const QString& messageId,
                             const std::optional<QString>& url)
{
    if (url) {
        const QString wanted = ChatGalleryItem::key(messageId, *url);
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].id() == wanted)
                return qsizetype(i);
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].message.id == messageId)
            return qsizetype(i);
    }
    // Also the answer for an empty list, where 0 is no valid position.
    return 0;
}

QString ChatGallery::fileName(const ChatGalleryItem& item, const QTimeZone& zone)
{
    // The first non-empty piece before a "?", read as a file path: a trailing "/" ends
    // no component of its own.
    const QStringList pieces = item.attachment.url.split(u'?', Qt::SkipEmptyParts);
    QString path = pieces.isEmpty() ? QString() : pieces.front();
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must follow the last slash: in "a.b/photo" the dot is at 1 and the slash at 3, so
    // there is no extension, while "a/b.JPG?x=1" gives "jpg".
    QString extension = dot > slash ? path.mid(dot + 1).toLower() : QString();
    // "jpeg" passes; a six-letter ending such as "backup" falls back to the default for the kind.
    const bool plain = extension.size() >= 1 && extension.size() <= 5
        && std::all_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!plain)
        extension = item.isVideo() ? QStringLiteral("mp4") : QStringLiteral("jpg");
    return QStringLiteral("VAMO_") + RuDateFormat::format(item.message.createdAt, u"yyyy-MM-dd_HH-mm", zone)
        + u'.' + extension;
}

QString ChatGallery::author(const ChatMessage& message, const std::optional<QString>& myId)
{
    // Without a known user id even the user's own messages show the sender's name.
    if (myId && *myId == message.senderId)
        return Texts::you;
    const QString name = message.senderName.trimmed();
    return name.isEmpty() ? Texts::unknownAuthor : name;
}

std::optional<QString> ChatGallery::caption(const ChatMessage& message)
{
    // Absent text and text of only spaces both end up empty here, so a caller sees one case.
    const QString text = message.text.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString ChatGallery::dateTime(Date date, const QTimeZone& timeZone)
{
    return RuDateFormat::format(date, u"dd.MM.yyyy, HH:mm", timeZone);
}

QString ChatGallery::position(const ChatGalleryItem& item, qsizetype index, qsizetype total)
{
    // The index counts from 0 and the label from 1: index 2 of 12 reads as 3.
    return (item.isVideo() ? QStringLiteral("Видео ") : QStringLiteral("Фото ")) + QString::number(index + 1)
        + QStringLiteral(" из ") + QString::number(total);
}

} // namespace qelt
