#pragma once
// What forwarding a post or a comment sends into a chat, and the words of a failed
// feed action.

#include "Chats/Attachment.h"
#include "Feed/Post.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct FeedForwardItem {
    QString id; // "post:<post>" or "comment:<post>:<comment>"
    QString text;
    QString authorName; // the forwarded-from label
    std::vector<Attachment> attachments;

    bool isEmpty() const { return text.isEmpty() && attachments.empty(); }

    // Named after the channel for a channel post, else the author; the text is the
    // name and the link, or empty without a link (the post's own text is not sent).
    static FeedForwardItem fromPost(const Post& post, const std::optional<QUrl>& link);
    // The author's name and the comment's text; empty for a deleted comment.
    static FeedForwardItem fromComment(const FeedComment& comment, const QString& postId);
    // A post's photos and videos with their absolute addresses, each kind and address once.
    static std::vector<std::pair<ChannelMedia, QUrl>> media(const Post& post);

    friend bool operator==(const FeedForwardItem&, const FeedForwardItem&) = default;
};

namespace FeedInteractionFailure {
inline const QString notFoundText =
    QStringLiteral("Действие недоступно: запись удалена или сервер ещё не поддерживает эту функцию. Обновите запись.");
inline const QString badRequestText = QStringLiteral("Сервер отклонил действие. Обновите запись и попробуйте снова.");
QString message(const std::exception_ptr& failure);
} // namespace FeedInteractionFailure

} // namespace qelt
