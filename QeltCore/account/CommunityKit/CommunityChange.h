#pragma once
// What one of the user's own community actions changed on the server, told to the other
// community stores so that those showing it reload. It carries only the kind (and for a
// decided moderation request, the family).

#include <QtCore/QString>

#include <variant>

namespace qelt {

struct CommunityChange {
    // A join or tree change request of the family was decided.
    struct FamilyModeration {
        QString familyId;
        friend bool operator==(const FamilyModeration&, const FamilyModeration&) = default;
    };
    struct Events {
        friend bool operator==(const Events&, const Events&) = default;
    };
    struct Announcements {
        friend bool operator==(const Announcements&, const Announcements&) = default;
    };
    struct Polls {
        friend bool operator==(const Polls&, const Polls&) = default;
    };
    struct Families {
        friend bool operator==(const Families&, const Families&) = default;
    };
    // A pending family was decided in the administrator's queue.
    struct Moderation {
        friend bool operator==(const Moderation&, const Moderation&) = default;
    };
    using Value = std::variant<FamilyModeration, Events, Announcements, Polls, Families, Moderation>;

    Value value;

    static CommunityChange familyModeration(QString familyId) { return {FamilyModeration{std::move(familyId)}}; }
    static CommunityChange events() { return {Events{}}; }
    static CommunityChange announcements() { return {Announcements{}}; }
    static CommunityChange polls() { return {Polls{}}; }
    static CommunityChange families() { return {Families{}}; }
    static CommunityChange moderation() { return {Moderation{}}; }

    template<typename Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }
    // The family of a familyModeration change, else empty.
    QString familyId() const
    {
        const auto* moderation = std::get_if<FamilyModeration>(&value);
        return moderation ? moderation->familyId : QString();
    }

    friend bool operator==(const CommunityChange&, const CommunityChange&) = default;
};

} // namespace qelt
