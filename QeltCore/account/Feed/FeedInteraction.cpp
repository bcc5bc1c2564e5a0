/*
 * Defines the actions offered on a post or comment, with their stored names, titles and symbols,
 * and the rules for choosing among them. The rules turn plain facts into a list of actions and
 * decide who may delete. The selection holds only ids, so posts and comments are looked up in the
 * caller's current list each time they are needed. Quotes for replies are likewise resolved from
 * the loaded comments.
 */
#include "Feed/FeedInteraction.h"

namespace qelt {

QString rawValue(FeedInteractionAction action)
{
    // There is no default case, so a compiler with switch warnings can point out a new action left
    // without a name; the same goes for the title and the symbol.
    switch (action) {
    case FeedInteractionAction::reply: return QStringLiteral("reply");
    case FeedInteractionAction::copy: return QStringLiteral("copy");
    case FeedInteractionAction::saveMedia: return QStringLiteral("saveMedia");
    case FeedInteractionAction::copyLink: return QStringLiteral("copyLink");
    case FeedInteractionAction::forward: return QStringLiteral("forward");
    case FeedInteractionAction::report: return QStringLiteral("report");
    case FeedInteractionAction::delete_: return QStringLiteral("delete");
    case FeedInteractionAction::select: return QStringLiteral("select");
    case FeedInteractionAction::viewInChannel: return QStringLiteral("viewInChannel");
    }
    return {};
}

std::optional<FeedInteractionAction> feedInteractionActionFromRawValue(QStringView raw)
{
    // Searching through rawValue keeps both directions in step, but an action missing from
    // allCases could never be read back. The match is exact, including letter case.
    for (FeedInteractionAction action : FeedInteractionActions::allCases) {
        if (raw == rawValue(action))
            return action;
    }
    return std::nullopt;
}

QString title(FeedInteractionAction action)
{
    switch (action) {
    case FeedInteractionAction::reply: return QStringLiteral("Ответить");
    case FeedInteractionAction::copy: return QStringLiteral("Скопировать");
    case FeedInteractionAction::saveMedia: return QStringLiteral("Сохранить фото/видео");
    case FeedInteractionAction::copyLink: return QStringLiteral("Копировать ссылку");
    case FeedInteractionAction::forward: return QStringLiteral("Переслать");
    case FeedInteractionAction::report: return QStringLiteral("Пожаловаться");
    case FeedInteractionAction::delete_: return QStringLiteral("Удалить");
    case FeedInteractionAction::select: return QStringLiteral("Выбрать");
    case FeedInteractionAction::viewInChannel: return QStringLiteral("Просмотреть в канале");
    }
    return {};
}

QString symbol(FeedInteractionAction action)
{
    switch (action) {
    case FeedInteractionAction::reply: return QStringLiteral("arrowshape.turn.up.left");
    case FeedInteractionAction::copy: return QStringLiteral("doc.on.doc");
    case FeedInteractionAction::saveMedia: return QStringLiteral("square.and.arrow.down");
    case FeedInteractionAction::copyLink: return QStringLiteral("link");
    case FeedInteractionAction::forward: return QStringLiteral("arrowshape.turn.up.right");
    case FeedInteractionAction::report: return QStringLiteral("exclamationmark.bubble");
    case FeedInteractionAction::delete_: return QStringLiteral("trash");
    case FeedInteractionAction::select: return QStringLiteral("checkmark.circle");
    case FeedInteractionAction::viewInChannel: return QStringLiteral("arrow.right.square");
    }
    return {};
}

std::vector<FeedInteractionAction> FeedInteractionRules::actions(const QString& text, const Facts& facts)
{
    using A = FeedInteractionAction;
    std::vector<A> out;
    // The row order is the order of the result. With text, canReply and canDelete set and the rest
    // false, the result is reply, copy, delete. Viewing in the channel needs two facts at once.
    const std::pair<bool, A> rows[] = {
        {facts.canReply, A::reply},
        {!text.isEmpty(), A::copy},
        {facts.hasMedia, A::saveMedia},
        {facts.hasLink, A::copyLink},
        {facts.canForward, A::forward},
        {facts.canReport, A::report},
        {facts.canDelete, A::delete_},
        {facts.canSelect, A::select},
        {facts.isOriginal && facts.canViewInChannel, A::viewInChannel},
    };
    for (const auto& [holds, action] : rows) {
        if (holds)
            out.push_back(action);
    }
    return out;
}

bool FeedInteractionRules::canDelete(const QString& authorId, const std::optional<User>& user, bool moderator)
{
    if (!user)
        return false;
    // The moderator flag matters only after these two checks fail, and it cannot help when there
    // is no user at all.
    if (authorId == user->id || user->isAdmin)
        return true;
    return moderator;
}

void FeedInteractionSelection::toggle(const QString& id)
{
    // QSet::remove reports whether the id was there, so one lookup both deselects a selected id
    // and detects one that must be added.
    if (!ids.remove(id))
        ids.insert(id);
}

void FeedInteractionSelection::retain(const QSet<QString>& shown)
{
    // Drops ids no longer shown, so an item that disappears and later returns is not still
    // selected.
    ids.intersect(shown);
}

std::vector<Post> FeedInteractionSelection::posts(const std::vector<Post>& list) const
{
    std::vector<Post> out;
    // Walking the list rather than the set gives the list's order, not the order of selection, and
    // skips ids the list does not hold. The copied text inherits both.
    for (const Post& post : list) {
        if (ids.contains(post.id))
            out.push_back(post);
    }
    return out;
}

std::vector<FeedComment> FeedInteractionSelection::comments(const std::vector<FeedComment>& list) const
{
    std::vector<FeedComment> out;
    for (const FeedComment& comment : list) {
        if (ids.contains(comment.id) && !comment.isDeleted)
            out.push_back(comment);
    }
    return out;
}

QString FeedInteractionSelection::copiedText(const std::vector<Post>& list) const
{
    QStringList texts;
    for (const Post& post : posts(list))
        texts.append(post.text);
    return texts.join(QStringLiteral("\n\n"));
}

std::optional<FeedCommentQuote> FeedCommentQuote::resolve(const std::optional<QString>& parentId,
                                                          const std::vector<FeedComment>& comments,
                                                          const QSet<QString>& hiddenIDs)
{
    if (!parentId || hiddenIDs.contains(*parentId))
        return std::nullopt;
    for (const FeedComment& comment : comments) {
        // A deleted entry does not end the search, so a later live entry with the same id would
        // still be quoted.
        if (comment.id == *parentId && !comment.isDeleted)
            return FeedCommentQuote{*parentId, comment.author.name(), comment.text};
    }
    return std::nullopt;
}

} // namespace qelt
