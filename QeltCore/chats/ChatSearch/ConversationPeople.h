#pragma once
// The people a new conversation can be started with: the people search's results,
// then the phone-book contacts that use the service, then the peers of the user's
// direct chats, each person once (the earlier source wins), named by the phone book
// where it knows them.

#include "ChatSearch/NewChatLanding093Ranking.h"
#include "Chats/ChatSummary.h"
#include "Contacts/ContactMatch.h"

#include <functional>
#include <optional>
#include <vector>

namespace qelt::ConversationPeople {

// The phone-book name of a user, given the fallback; empty when no store exists.
using NameLookup = std::function<QString(const QString& userId, const QString& fallback)>;

UserSearchResult fromMatch(const ContactMatch& match);
// The writable direct chats' peers, in list order.
std::vector<UserSearchResult> chatPeers(const std::optional<std::vector<ChatSummary>>& chats);

std::vector<NewChatLanding093Person> build(const std::vector<UserSearchResult>& results,
                                           const std::vector<ContactMatch>& matches,
                                           const std::optional<std::vector<ChatSummary>>& chats,
                                           const NameLookup& names);

// The existing direct chat with the user, if any, first in list order.
std::optional<ChatSummary> directChatWith(const std::optional<std::vector<ChatSummary>>& chats, const QString& userId);

} // namespace qelt::ConversationPeople
