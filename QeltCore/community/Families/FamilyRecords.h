#pragma once
// The records of the family communities: a family, the user's membership in one, a request
// to join as the moderators see it, one family's card and a new family awaiting approval,
// with the texts they show; and the lookup of a family's own chat. Read leniently: only an
// object with a non-empty "id" makes a record.

#include "Chats/ChatSummary.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

// The first grapheme of the name upper-cased, so an emoji or a combining sequence stays
// whole; "?" for an empty name.
QString familyInitial(const QString& name);

struct Family {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    qint64 membersCount = 0;
    std::optional<QString> status;

    static std::optional<Family> fromJSON(const JSONValue& json);
    static QList<Family> list(const JSONValue& json);
    QString initial() const { return familyInitial(name); }
    friend bool operator==(const Family&, const Family&) = default;
};

struct Membership {
    QString id;
    QString role = QStringLiteral("user");
    QString status = QStringLiteral("pending");
    Family family;

    static std::optional<Membership> fromJSON(const JSONValue& json);
    static QList<Membership> list(const JSONValue& json);
    bool isModerator() const { return role == u"moderator"; }
    bool isApproved() const { return status == u"approved"; }
    bool isPending() const { return status == u"pending"; }
    bool isRejected() const { return status == u"rejected"; }
    bool canOpen() const { return isApproved(); }
    QString roleBadge() const;
    std::optional<QString> statusBadge() const;
    // "12 чел." for an approved membership.
    std::optional<QString> membersText() const;
    friend bool operator==(const Membership&, const Membership&) = default;
};

struct JoinRequest {
    QString id;
    QString status = QStringLiteral("pending");
    std::optional<QString> message;
    // The applicant as the server sent it.
    JSONValue user = JSONValue::object({});

    static std::optional<JoinRequest> fromJSON(const JSONValue& json);
    static QList<JoinRequest> list(const JSONValue& json);
    QString applicantName() const;
    QString loginText() const;
    std::optional<QString> userId() const;
    std::optional<QString> visibleMessage() const;
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};

struct FamilyDetail {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    qint64 membersCount = 0;
    qint64 personsCount = 0;
    std::optional<QString> myRole;
    std::optional<QString> myStatus;

    static std::optional<FamilyDetail> fromJSON(const JSONValue& json);
    QString initial() const { return familyInitial(name); }
    bool isModerator() const { return myRole == QStringLiteral("moderator"); }
    bool canEditCrest(bool isAdmin) const { return isModerator() || isAdmin; }
    // "11 участников · 0 в древе".
    QString countsText() const;
    std::optional<QString> visibleDescription() const;
    friend bool operator==(const FamilyDetail&, const FamilyDetail&) = default;
};

struct PendingFamily {
    QString id;
    QString name;
    std::optional<QString> description;
    QString creatorName = QStringLiteral("Пользователь");
    qint64 members = 0;

    static std::optional<PendingFamily> fromJSON(const JSONValue& json);
    static QList<PendingFamily> list(const JSONValue& json);
    QString creatorText() const { return QStringLiteral("Создал: ") + creatorName; }
    std::optional<QString> visibleDescription() const;
    friend bool operator==(const PendingFamily&, const PendingFamily&) = default;
};

struct FamilyChat {
    // The first chat of type "family" that belongs to the family.
    static std::optional<ChatSummary> find(const std::vector<ChatSummary>& chats, const QString& familyId);
};

} // namespace qelt
