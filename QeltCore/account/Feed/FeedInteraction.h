#pragma once
// What a post or comment offers when the user acts on it, who may delete a comment,
// the multi-selection of posts or comments and the quote above a reply.

#include "Account/User.h"
#include "Feed/Post.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

enum class FeedInteractionAction { reply, copy, saveMedia, copyLink, forward, report, delete_, select, viewInChannel };

namespace FeedInteractionActions {
inline constexpr std::array<FeedInteractionAction, 9> allCases{
    FeedInteractionAction::reply,   FeedInteractionAction::copy,   FeedInteractionAction::saveMedia,
    FeedInteractionAction::copyLink, FeedInteractionAction::forward, FeedInteractionAction::report,
    FeedInteractionAction::delete_, FeedInteractionAction::select, FeedInteractionAction::viewInChannel};
} // namespace FeedInteractionActions

QString rawValue(FeedInteractionAction action);
std::optional<FeedInteractionAction> feedInteractionActionFromRawValue(QStringView raw);
QString title(FeedInteractionAction action);
// The symbol's design name; the views map it to their icon set.
QString symbol(FeedInteractionAction action);

namespace FeedInteractionRules {
struct Facts {
    bool hasMedia = false;
    bool canReport = false;
    bool canDelete = false;
    bool hasLink = false;
    bool canForward = false;
    bool canSelect = false;
    bool isOriginal = false;
    bool canViewInChannel = false;
    bool canReply = false;
};
// In the fixed action order whatever the facts' order; a text of blanks still copies.
std::vector<FeedInteractionAction> actions(const QString& text, const Facts& facts);
// No user, no deletion; the author (exact id) and administrators may; else the moderator flag.
bool canDelete(const QString& authorId, const std::optional<User>& user, bool moderator);
} // namespace FeedInteractionRules

struct FeedInteractionSelection {
    QSet<QString> ids;

    void toggle(const QString& id);
    void retain(const QSet<QString>& shown);
    void clear() { ids.clear(); }
    std::vector<Post> posts(const std::vector<Post>& list) const;
    // Comments deleted since they were selected are left out.
    std::vector<FeedComment> comments(const std::vector<FeedComment>& list) const;
    // The selected posts' texts, one empty line between them.
    QString copiedText(const std::vector<Post>& list) const;

    friend bool operator==(const FeedInteractionSelection&, const FeedInteractionSelection&) = default;
};

struct FeedCommentQuote {
    QString id;
    QString authorName;
    QString text;

    // None for no parent, a hidden one, or one the list holds only deleted or not at all.
    static std::optional<FeedCommentQuote> resolve(const std::optional<QString>& parentId,
                                                   const std::vector<FeedComment>& comments,
                                                   const QSet<QString>& hiddenIDs);

    friend bool operator==(const FeedCommentQuote&, const FeedCommentQuote&) = default;
};

} // namespace qelt
