/*
 * Builds what a chat's info screen lists: month titles, and the media, links and documents its
 * messages shared. index() first drops calls and pending messages, then gathers media through the
 * gallery collector and walks the rest newest first for links and documents. starred() narrows a
 * finished index.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "ChatInfo/ChatLinks.h"
#include "Dates/DartDateTime.h"


#include <algorithm>
#include <array>

namespace qelt {

QString ChatInfoRules::monthTitle(qint64 year, qint64 month)
{
    static const std::array<QString, 12> names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    // Keeps the array access in range: month 0 is titled as January and 13 as December.
    const qint64 m = std::clamp<qint64>(month, 1, 12);
    return names[size_t(m - 1)] + u' ' + QString::number(year);
}

std::pair<qint64, qint64> ChatInfoRules::yearMonth(Date date, const QTimeZone& timeZone)
{
    const DartDateTime::Fields f = DartDateTime::fromDate(date, false).fields(timeZone);
    return {f.year, f.month};
}

// Works by exclusion, so an attachment of an unfamiliar kind counts as a document as long as it
// has a URL.
bool ChatInfoRules::isDocument(const Attachment& attachment)
{
    return attachment.kind != QLatin1String("image") && attachment.kind != QLatin1String("video") &&
           attachment.kind != QLatin1String("audio") && !attachment.url.isEmpty();
}

ChatMediaIndex ChatInfoRules::index(const std::vector<ChatMessage>& messages)
{
    std::vector<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        if (m.type != QLatin1String("call") && !m.isPending())
            kept.push_back(m);
    }
    ChatMediaIndex index;
    index.media = ChatGallery::collect(kept);
    std::reverse(index.media.begin(), index.media.end());

    // Newest first; of equal times the later one in the list first.
    std::vector<size_t> order(kept.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions and leaves the messages in place. No two positions are equal, so the order
    // is total and std::sort, which is not stable, still gives one fixed result.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (kept[a].createdAt != kept[b].createdAt)
            return kept[b].createdAt < kept[a].createdAt;
        return a > b;
    });
    QSet<QString> metMessages;
    QSet<QString> metDocs;
    for (const size_t i : order) {
        const ChatMessage& m = kept[i];
        // The walk runs newest first, so of several records with one id the newest supplies the
        // links and documents and the older ones are passed over.
        if (metMessages.contains(m.id))
            continue;
        metMessages.insert(m.id);
        if (m.text) {
            // Fresh for each message: a link repeated within one text is listed once, but the same
            // link in another message is listed again.
            QSet<QString> metLinks;
            for (const TextLink& link : ChatLinks::find(*m.text)) {
                if (metLinks.contains(link.url))
                    continue;
                metLinks.insert(link.url);
                index.links.push_back({m, link.url});
            }
        }
        for (const Attachment& a : m.attachments) {
            if (!isDocument(a))
                continue;
            // Pairs the message with the URL, so a file sent again in another message keeps its
            // own entry.
            const QString key = m.id + u'|' + a.url;
            if (metDocs.contains(key))
                continue;
            metDocs.insert(key);
            index.docs.push_back({m, a});
        }
    }
    return index;
}

ChatMediaIndex ChatInfoRules::starred(const ChatMediaIndex& index, const QSet<QString>& starredIds)
{
    ChatMediaIndex result;
    // Stars belong to messages, so all media of a starred message pass together.
    for (const ChatGalleryItem& item : index.media) {
        if (starredIds.contains(item.message.id))
            result.media.push_back(item);
    }
    return result;
}

} // namespace qelt
