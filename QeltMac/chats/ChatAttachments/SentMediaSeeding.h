#pragma once
// The media the user has just sent, placed in the media cache under the server's
// addresses (a photo under its picture and its preview, a video or a voice message
// under its file), so that they show and play from the user's own copy at once instead
// of being downloaded back. Placed only while the send still belongs to the signed-in
// account and the database holds the server's message; a document is left alone.

#include "Chats/Attachment.h"
#include "ChatsApi/SentMediaAdmission084.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

namespace qelt {

class MediaFileService;

// The addresses a sent attachment is seeded under; none for other kinds or refused addresses.
QList<QUrl> sentMediaAddresses(const MediaFileService& files, const Attachment& uploaded);

QCoro::Task<bool> seedSentMedia(MediaFileService& files, QString path, Attachment uploaded,
                                SentMediaAdmission084 admission);

} // namespace qelt
