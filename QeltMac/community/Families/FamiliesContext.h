#pragma once
// What the family pages reach of the signed-in account, installed by the account's wiring:
// its families' ports (none once signed out), the user, the chat list and the section
// counters with their changes, and the pages and actions that belong to other areas (the
// section pages, the tree, the tree settings, a subgroup's creation, the picture picker).
// A page holds the context by shared pointer; everything it answers belongs to the account
// current when asked.

#include "Account/SectionUnread.h"
#include "Account/User.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatListSync/FamilyHub.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "CommunityServices/FamiliesPorts.h"
#include "Events/EventDraft.h"


#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace qelt {

class ImagePicker;
class PaneNavigator;

struct FamiliesContext {
    using Follow = std::function<void(QObject* receiver, std::function<void()> changed)>;
    using FamilyPage = std::function<QWidget*(const QString& familyId, const QString& familyName, PaneNavigator&)>;

    std::function<FamiliesPagesPort()> families;
    std::function<std::optional<User>()> user;
    // Calls `changed` after each change of the signed-in user while `receiver` lives.
    Follow followUser;
    std::function<std::vector<ChatSummary>()> chats;
    // Calls `changed` after each change of the list while `receiver` lives.
    Follow followChats;
    std::function<SectionUnread()> sectionUnread;
    Follow followSectionUnread;
    // The user's upcoming events by day; none while nothing counts them.
    std::function<std::optional<EventDayCounts>()> eventCounts;
    Follow followEventCounts;
    std::function<void(const ChatRoute&)> openChat;
    // The subgroup's creation, its outcome told to `done` (none: nothing to say).
    std::function<void(QString familyId, QString title, std::function<void(std::optional<ChatActionResult>)> done)>
        createSubgroup;
    std::function<QWidget*(SectionKey, const QString& familyId, PaneNavigator&)> sectionPage;
    FamilyPage treePage;
    FamilyPage settingsPage;
    // A new picker of a picture prepared for an upload, one per page that picks.
    std::function<std::unique_ptr<ImagePicker>()> imagePicker;
    // The message's text as an announcement; `toast` is told how it went, or nothing when
    // there was nothing to publish.
    std::function<void(QString text, std::function<void(QString)> toast)> publishAnnouncement;

    std::vector<ChatSummary> currentChats() const { return chats ? chats() : std::vector<ChatSummary>(); }
    SectionUnread currentUnread() const { return sectionUnread ? sectionUnread() : SectionUnread(); }
    FamiliesPagesPort currentFamilies() const { return families ? families() : FamiliesPagesPort(); }
};

} // namespace qelt
