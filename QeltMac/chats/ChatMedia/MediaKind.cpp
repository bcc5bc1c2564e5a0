/*
 * Sorts picked files by name into photo, video or plain file, and deletes temporary media that a
 * room's messages do not name. The sorting works on the name alone; the deletion gathers the named
 * paths on the calling thread and hands the worker plain copies.
 */
#include "ChatMedia/MediaKind.h"

#include "ChatRoom/ChatPaneRoom.h"
#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QSet>

namespace qelt {

MediaKind mediaKind(const QUrl& url)
{
    static const QMimeDatabase mimes;
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // A name with no match as written gets a second try in lower case.
    if (type.isDefault())
        type = mimes.mimeTypeForFile(name.toLower(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return MediaKind::file;
    const auto is = [&type](const char* mime) { return type.inherits(QString::fromLatin1(mime)); };
    // Must come before the test of the top-level type: "image/svg+xml" would pass there as a
    // photo.
    if (is("application/pdf") || is("image/svg+xml"))
        return MediaKind::file;
    const QString top = type.name().section(QLatin1Char('/'), 0, 0);
    if (top == u"image")
        return MediaKind::photo;
    if (top == u"video")
        return MediaKind::video;
    return MediaKind::file;
}

bool hasGIFExtension(const QUrl& url) { return QFileInfo(url.toLocalFile()).suffix().toLower() == u"gif"; }

QCoro::Task<void> removeUnreferencedTemp(QList<QUrl> urls, const ChatPaneRoom* room)
{
    if (urls.isEmpty())
        co_return;
    QSet<QString> named;
    // Without a room nothing counts as named, so each given url goes to removeTempMedia().
    if (room) {
        for (const ChatMessage& message : room->messages()) {
            for (const Attachment& attachment : message.attachments) {
                if (const std::optional<QString> path = attachment.localPath())
                    named.insert(*path);
            }
        }
    }
    // A plain path on both sides: a url's text would carry %20 for a space.
    std::function<bool()> job = [urls, named] {
        // The job owns copies of the list and the set, so it does not touch the room or its
        // messages from the worker.
        for (const QUrl& url : urls) {
            if (!named.contains(url.toLocalFile()))
                removeTempMedia(url);
        }
        return true;
    };
    auto removing = onChatMediaWorker(std::move(job));
    co_await std::move(removing);
}

} // namespace qelt
