#pragma once
// The ranking behind the new conversation landing: people filtered by a query and
// cut into lettered sections, and the few people the user writes to most.

#include "ChatSearch/UserSearchResult.h"
#include "Chats/MyChatActivity.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct NewChatLanding093Person {
    UserSearchResult user;
    QString name; // the name shown; sorting, grouping and matching use it
    std::optional<QString> phone;

    const QString& id() const { return user.id; }
    friend bool operator==(const NewChatLanding093Person&, const NewChatLanding093Person&) = default;
};

struct NewChatLanding093Section {
    QString id; // the upper-cased first letter of its people's names, or "#"
    std::vector<NewChatLanding093Person> people;
    friend bool operator==(const NewChatLanding093Section&, const NewChatLanding093Section&) = default;
};

namespace NewChatLanding093Ranking {

// Without oneself, read-only people, the system account and repeats (the first entry
// of a user decides), filtered by the query, sorted by name then id, "#" last.
std::vector<NewChatLanding093Section> sections(const std::vector<NewChatLanding093Person>& people,
                                               const QString& myId, const QString& query);
// At most five people of the direct chats the user wrote most in; a ranked chat whose
// peer is not among the people leaves a gap.
std::vector<NewChatLanding093Person> frequent(const std::vector<NewChatLanding093Person>& people,
                                              const std::vector<ChatSummary>& chats,
                                              const QHash<QString, MyChatActivity>& activity, const QString& myId);
// The query is trimmed already.
bool matches(const NewChatLanding093Person& person, const QString& query);
// The section key of a name.
QString sectionKey(const QString& name);

} // namespace NewChatLanding093Ranking

} // namespace qelt
