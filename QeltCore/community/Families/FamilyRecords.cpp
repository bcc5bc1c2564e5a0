/*
 * Turns the server's JSON into the family records and builds the texts they show. Each fromJSON
 * asks recordId first and gives nothing without an id, while other absent fields fall back to a
 * default or stay empty. The list functions share readList, which skips the elements that make no
 * record, so one bad entry does not cost the whole list. Membership and FamilyDetail are both read
 * through Family::fromJSON, so a change to how a family is read reaches them too.
 */
#include "Families/FamilyRecords.h"

#include "Account/User.h"
#include "CommunityKit/CommunityJSON.h"
#include "Text/RussianPlural.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

using namespace CommunityJSON;

namespace {

// Order is kept and failures are dropped: of three elements with the second lacking an id, the
// first and third remain. JSON that is not an array gives an empty list, which a caller can't tell
// from a truly empty one.
template<typename Record>
QList<Record> readList(const JSONValue& json)
{
    QList<Record> records;
    if (const JSONArray* array = json.array())
        for (const JSONValue& element : *array)
            if (std::optional<Record> record = Record::fromJSON(element))
                records.push_back(std::move(*record));
    return records;
}

// An empty string counts as no text, so a screen need not show a blank block. Nothing is trimmed:
// a single space still counts as visible.
std::optional<QString> visible(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// Shared by applicants and creators of families, so both are named by the same rule.
QString composedName(const JSONValue& person)
{
    return User::composeFullName(text(person, u"lastName"), text(person, u"firstName"), text(person, u"middleName"),
                                 text(person, u"maidenName"));
}

} // namespace

QString familyInitial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The boundary is counted in UTF-16 units: 1 for "иванов", which gives "И", and 2 for an emoji
    // stored as a surrogate pair, which would be torn by taking one unit. The fallback to 1 covers
    // a finder that reports no boundary.
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

std::optional<Family> Family::fromJSON(const JSONValue& json)
{
    std::optional<QString> id = recordId(json);
    if (!id)
        return std::nullopt;
    Family family;
    family.id = *id;
    family.name = text(json, u"name").value_or(QString());
    family.slug = text(json, u"slug").value_or(QString());
    family.description = text(json, u"description");
    family.avatarUrl = text(json, u"avatarUrl");
    // A missing or unreadable count shows as 0 and does not reject the family.
    family.membersCount = integer(json[u"_count"], u"memberships").value_or(0);
    family.status = text(json, u"status");
    return family;
}

QList<Family> Family::list(const JSONValue& json) { return readList<Family>(json); }

std::optional<Membership> Membership::fromJSON(const JSONValue& json)
{
    std::optional<QString> id = recordId(json);
    if (!id)
        return std::nullopt;
    // A membership is of no use without its family, so an entry whose family has no id is dropped
    // whole.
    std::optional<Family> family = Family::fromJSON(json[u"family"]);
    if (!family)
        return std::nullopt;
    Membership membership;
    membership.id = *id;
    // The defaults grant the least: with role "user" and status "pending" neither isModerator nor
    // canOpen holds, so an incomplete answer opens nothing.
    membership.role = text(json, u"role").value_or(QStringLiteral("user"));
    membership.status = text(json, u"status").value_or(QStringLiteral("pending"));
    membership.family = std::move(*family);
    return membership;
}

QList<Membership> Membership::list(const JSONValue& json) { return readList<Membership>(json); }

QString Membership::roleBadge() const
{
    return isModerator() ? QStringLiteral("Модератор") : QStringLiteral("Участник");
}

std::optional<QString> Membership::statusBadge() const
{
    if (isPending())
        return QStringLiteral("На модерации");
    if (isRejected())
        return QStringLiteral("Отклонено");
    // An approved membership needs no badge, and a status unknown to this code gets none either.
    return std::nullopt;
}

std::optional<QString> Membership::membersText() const
{
    if (!isApproved())
        return std::nullopt;
    return QString::number(family.membersCount) + QStringLiteral(" чел.");
}

std::optional<JoinRequest> JoinRequest::fromJSON(const JSONValue& json)
{
    std::optional<QString> id = recordId(json);
    if (!id)
        return std::nullopt;
    JoinRequest request;
    request.id = *id;
    request.status = text(json, u"status").value_or(QStringLiteral("pending"));
    request.message = text(json, u"message");
    // Without the key the default empty object stays; with it the value is kept whatever its kind,
    // which is why userId checks for an object before reading.
    if (const JSONValue* user = json.find(u"user"))
        request.user = *user;
    return request;
}

QList<JoinRequest> JoinRequest::list(const JSONValue& json) { return readList<JoinRequest>(json); }

QString JoinRequest::applicantName() const { return composedName(user); }

// A missing login leaves a bare "@".
QString JoinRequest::loginText() const { return QStringLiteral("@") + text(user, u"login").value_or(QString()); }

std::optional<QString> JoinRequest::userId() const { return user.object() ? text(user, u"id") : std::nullopt; }

std::optional<QString> JoinRequest::visibleMessage() const { return visible(message); }

std::optional<FamilyDetail> FamilyDetail::fromJSON(const JSONValue& json)
{
    // A family's card is a family with its tree's count and the user's membership.
    std::optional<Family> family = Family::fromJSON(json);
    if (!family)
        return std::nullopt;
    FamilyDetail detail;
    // The parts are moved out because the local family is not used again; its slug and status have
    // no place in the card and are left behind.
    detail.id = std::move(family->id);
    detail.name = std::move(family->name);
    detail.description = std::move(family->description);
    detail.avatarUrl = std::move(family->avatarUrl);
    detail.membersCount = family->membersCount;
    detail.personsCount = integer(json[u"_count"], u"persons").value_or(0);
    // For a user who is not a member both fields stay empty, so isModerator is false and only an
    // admin may edit the crest.
    const JSONValue& mine = json[u"myMembership"];
    detail.myRole = text(mine, u"role");
    detail.myStatus = text(mine, u"status");
    return detail;
}

QString FamilyDetail::countsText() const
{
    // Only the members' word is declined by number; the tree's count stands before a fixed phrase
    // and needs no plural form.
    return RussianPlural::count(membersCount, RussianPlural::participants) + QStringLiteral(" · ")
        + QString::number(personsCount) + QStringLiteral(" в древе");
}

std::optional<QString> FamilyDetail::visibleDescription() const { return visible(description); }

std::optional<PendingFamily> PendingFamily::fromJSON(const JSONValue& json)
{
    std::optional<QString> id = recordId(json);
    if (!id)
        return std::nullopt;
    PendingFamily family;
    family.id = *id;
    family.name = text(json, u"name").value_or(QString());
    family.description = text(json, u"description");
    const JSONValue& creator = json[u"createdBy"];
    // The default creatorName survives both a missing creator and one whose name parts compose to
    // nothing, so creatorText does not end in a blank.
    if (creator.object()) {
        const QString name = composedName(creator);
        if (!name.isEmpty())
            family.creatorName = name;
    }
    family.members = integer(json[u"_count"], u"memberships").value_or(0);
    return family;
}

QList<PendingFamily> PendingFamily::list(const JSONValue& json) { return readList<PendingFamily>(json); }

std::optional<QString> PendingFamily::visibleDescription() const { return visible(description); }

std::optional<ChatSummary> FamilyChat::find(const std::vector<ChatSummary>& chats, const QString& familyId)
{
    // Both conditions must hold: a chat with the family's id but another type is passed over. The
    // caller gets a copy, independent of the list.
    for (const ChatSummary& chat : chats)
        if (chat.familyId == familyId && chat.type == u"family")
            return chat;
    return std::nullopt;
}

} // namespace qelt
