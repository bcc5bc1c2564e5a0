#pragma once
// What the feed's views reach outside themselves, handed in by the application's
// wiring: who is signed in, what the safety centre hides, and the sheets of other
// sections (person card, report, recipients picker, media saving, links).

#include "Account/User.h"
#include "Chats/ReportTarget.h"
#include "Feed/FeedForwardItem.h"
#include "Feed/Post.h"

#include <QtCore/QMetaObject>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace qelt {

class PublicPictures;

struct FeedViewLinks {
    std::function<std::optional<User>()> user;
    // Reported content or a blocked or reported author.
    std::function<bool(ReportTargetType type, const QString& id, const std::optional<QString>& authorId)> hides;
    // Calls `changed` whenever what `hides` answers may have changed, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> onHiddenChanged;
    std::function<void(const QString& userId, QWidget* over)> openAuthor;
    // The report sheet; `sent` runs once the report was sent.
    std::function<void(const ReportTarget& target, QWidget* over, std::function<void()> sent)> report;
    // The recipients picker over the items; `closed(byItsAction)` when it goes.
    std::function<void(std::vector<FeedForwardItem> items, std::function<bool()> maySend, QWidget* over,
                       std::function<void(bool byItsAction)> closed)>
        forward;
    // Asks for a folder and saves the post's media there; `told` gets the notice, none when cancelled.
    std::function<void(Post post, QWidget* over, std::function<void(std::optional<QString>)> told)> saveMedia;
    std::function<void(const QUrl& url)> openLink;
    // The share address of a comment of a channel post; none for family posts.
    std::function<std::optional<QUrl>(const Post& post, const QString& commentId)> commentLink;
    // The posts' pictures (cards and the photo sheet); none shows their placeholders.
    PublicPictures* pictures = nullptr;

    std::optional<QString> myId() const
    {
        const std::optional<User> me = user ? user() : std::nullopt;
        return me ? std::optional<QString>(me->id) : std::nullopt;
    }
    bool isHidden(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const
    {
        return hides && hides(type, id, authorId);
    }
};

} // namespace qelt
