#pragma once
// How a picked file is staged: a photo (copied, then prepared for sending), a video
// (compressed) or a plain file; and the removal of prepared files that no message of
// the chat names any more.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

namespace qelt {

class ChatPaneRoom;

enum class MediaKind { photo, video, file };

// From the file's name (its extension, in any letter case); PDF and SVG documents are
// files although they count as images elsewhere. Reads nothing from the disk.
MediaKind mediaKind(const QUrl& url);
// A GIF by its extension in any letter case: staged and sent as a picture, not classified.
bool hasGIFExtension(const QUrl& url);

// Deletes, on the media worker, each given file that lies in the temporary media folder
// and whose path no attachment of the room's messages has as its local path. The
// messages are read on the calling (main) thread, once.
QCoro::Task<void> removeUnreferencedTemp(QList<QUrl> urls, const ChatPaneRoom* room);

} // namespace qelt
