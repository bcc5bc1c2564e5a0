#pragma once
// The strip of a family chat: its three sections, its tree, up to two subgroups and an
// entry for all subgroups, each with an unread count and where it leads; and the
// family's subgroups list with its search.

#include "Account/SectionKey.h"
#include "Account/SectionUnread.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "Values/EnumCases.h"

#include <QtCore/QHashFunctions>

#include <QtCore/QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

// A family's sections on its hub: the community's sections, one type under both names.
using FamilySection = SectionKey;

QString title(FamilySection section);
// The server's count of the section plus the unread of every given chat of that
// section, whatever family it belongs to.
qint64 unread(FamilySection section, const SectionUnread& sections, const std::vector<ChatSummary>& chats);

struct FamilyHubDestination {
    struct Section {
        FamilySection section;
        QString familyId;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct Tree {
        QString familyId;
        QString familyName;
        friend bool operator==(const Tree&, const Tree&) = default;
    };
    struct Chat {
        ChatRoute route;
        friend bool operator==(const Chat&, const Chat&) = default;
    };
    struct Subgroups {
        QString familyId;
        QString familyName;
        friend bool operator==(const Subgroups&, const Subgroups&) = default;
    };
    std::variant<Section, Tree, Chat, Subgroups> value;

    friend bool operator==(const FamilyHubDestination&, const FamilyHubDestination&) = default;
};

size_t qHash(const FamilyHubDestination& destination, size_t seed = 0);

struct FamilyHubItem {
    enum class Icon { events, announcements, voting, tree, subgroup, more };

    QString id; // unique within one strip
    Icon icon = Icon::events;
    QString title;
    qint64 unread = 0;
    FamilyHubDestination destination;

    friend bool operator==(const FamilyHubItem&, const FamilyHubItem&) = default;
};

struct FamilyHub {
    static constexpr int visibleSubgroups = 2;

    static std::vector<FamilyHubItem> items(const QString& familyId, const QString& familyName,
                                            const std::vector<ChatSummary>& chats, const SectionUnread& sections);
    static std::vector<ChatSummary> subgroups(const QString& familyId, const std::vector<ChatSummary>& chats);
    // By title, ignoring case; unlike the chat-list search, ё and е differ here.
    static std::vector<ChatSummary> subgroups(const QString& familyId, const std::vector<ChatSummary>& chats,
                                              const QString& matching);

    FamilyHub() = delete;
};

} // namespace qelt
