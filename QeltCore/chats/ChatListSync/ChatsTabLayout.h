#pragma once
// The chats tab: family chats as a row of pills above the personal list (a family's
// sections and subgroups are reached through its hub), the capped texts of count
// badges and the two parts of a name that avatar initials are made of.

#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct ChatsTabLayout {
    struct FamilyPill {
        ChatSummary chat;
        QString title; // "Фамилия" when the chat has none
        qint64 unread = 0; // the family chat's own and its subgroups'

        ChatRoute route() const;

        friend bool operator==(const FamilyPill&, const FamilyPill&) = default;
    };

    std::vector<FamilyPill> families;
    std::vector<ChatSummary> personal;

    static ChatsTabLayout fromChats(const std::vector<ChatSummary>& chats);
    // The families of fromChats alone, without a copy of the personal chats.
    static std::vector<FamilyPill> familiesOf(const std::vector<ChatSummary>& chats);

    friend bool operator==(const ChatsTabLayout&, const ChatsTabLayout&) = default;
};

struct ChatsFamilyMenuModel115 {
    std::vector<ChatsTabLayout::FamilyPill> items;

    // No list counts as empty.
    static ChatsFamilyMenuModel115 fromChats(const std::optional<std::vector<ChatSummary>>& chats);
    std::optional<ChatsTabLayout::FamilyPill> item(const QString& chatID) const;

    friend bool operator==(const ChatsFamilyMenuModel115&, const ChatsFamilyMenuModel115&) = default;
};

struct ChatsBadge {
    // The missed calls read "99+" above 98, the hub above 99; zero and negative counts are
    // written as they are (hiding a zero badge is the view's choice).
    static QString missedCallsLabel(qint64 count);
    static QString hubLabel(qint64 count);

    ChatsBadge() = delete;
};

struct AvatarNames {
    std::optional<QString> lastName;
    std::optional<QString> firstName;

    // Names are written surname first; words past the second are ignored.
    static AvatarNames from(const QString& name);

    friend bool operator==(const AvatarNames&, const AvatarNames&) = default;
};

} // namespace qelt
