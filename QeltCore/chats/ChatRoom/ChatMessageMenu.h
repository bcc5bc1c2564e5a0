/*
 * Small value types, built through static factories that fill only the fields their kind uses.
 * Where a field belongs to one kind, equality ignores it for the others, so leftover values there
 * never make two equal actions or plans differ.
 */
#pragma once
// The message menu's vocabulary: its actions with their titles, the menu of one
// message, and the plan for deleting the selected messages.

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

struct ChatMessageAction {
    enum class Kind {
        profile, retry, copy, dropPending, reply, openDirectChat, edit, forward, selectMany, remove,
        placeInCalendar, publishAnnouncement, putToVote, authorProfile, pin, unpin, info, report
    };

    static ChatMessageAction profile(QString name) { return {Kind::profile, std::move(name)}; }
    // Leaves the name empty; a profile action needs profile(), or its title ends after the colon.
    static ChatMessageAction of(Kind kind) { return {kind, {}}; }

    QString title() const;
    std::optional<QString> subtitle() const;
    bool isDestructive() const;

    Kind kind = Kind::copy;
    QString name; // profile only

    friend bool operator==(const ChatMessageAction& a, const ChatMessageAction& b)
    {
        return a.kind == b.kind && (a.kind != Kind::profile || a.name == b.name);
    }
};

// Equality includes the order of the actions: the same ones rearranged make a different menu.
struct ChatMessageMenu {
    bool reactions = false;
    std::vector<ChatMessageAction> actions;
    friend bool operator==(const ChatMessageMenu&, const ChatMessageMenu&) = default;
};

struct ChatDeletePlan {
    enum class Kind { confirm, nothing, onlyForeign };
    static ChatDeletePlan confirm(int count, int foreign) { return {Kind::confirm, count, foreign}; }
    static ChatDeletePlan nothing() { return {Kind::nothing, 0, 0}; }
    static ChatDeletePlan onlyForeign() { return {Kind::onlyForeign, 0, 0}; }

    Kind kind = Kind::nothing;
    int count = 0;   // confirm only
    int foreign = 0; // confirm only

    // confirm(3, 1) differs from confirm(3, 2), while two plans of kind nothing are equal whatever
    // their counts.
    friend bool operator==(const ChatDeletePlan& a, const ChatDeletePlan& b)
    {
        return a.kind == b.kind && (a.kind != Kind::confirm || (a.count == b.count && a.foreign == b.foreign));
    }
};

} // namespace qelt
