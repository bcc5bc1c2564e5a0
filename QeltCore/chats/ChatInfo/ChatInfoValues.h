#pragma once
// What a chat's info screen lists of the conversation: its media, the links found in
// its texts and its documents, and the month groups the media are shown in.

#include "ChatInfo/ChatGallery.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QString>

#include <vector>

namespace qelt {

// The layout of a chat's info screen.
enum class InfoKind { contact, group, familyHub, section };

// Which entries the info screen offers for a chat.
struct InfoMenu {
    InfoKind kind = InfoKind::group;
    bool call = false;
    bool video = false;
    bool addMembers = false;
    bool chatSettings = false; // the settings that need the chat in the user's list
    bool members = false;
    bool familyRows = false;
    bool contactData = false;
    bool commonGroups = false;
    bool shareContact = false;
    bool createGroupWith = false;
    bool exportChat = false; // `export` is a keyword

    // A peer makes a contact, a section key a section, a family chat with its family a
    // hub; anything else is a group.
    static InfoKind kindOf(const ChatRoute& route);
    // myRole is the user's role when the members are known; the user's own contact
    // route offers no common groups and no group with oneself.
    static InfoMenu of(const ChatRoute& route, bool inChatList, const std::optional<QString>& myRole,
                       const std::optional<QString>& myId);

    friend bool operator==(const InfoMenu&, const InfoMenu&) = default;
};

struct LinkEntry {
    ChatMessage message;
    QString url; // as the link finder normalised it
    QString id() const { return message.id + u'|' + url; }
    friend bool operator==(const LinkEntry&, const LinkEntry&) = default;
};

struct DocEntry {
    ChatMessage message;
    Attachment attachment;
    QString id() const { return message.id + u'|' + attachment.url; }
    friend bool operator==(const DocEntry&, const DocEntry&) = default;
};

struct ChatMediaIndex {
    std::vector<ChatGalleryItem> media;
    std::vector<LinkEntry> links;
    std::vector<DocEntry> docs;
    qsizetype total() const { return qsizetype(media.size() + links.size() + docs.size()); }
    friend bool operator==(const ChatMediaIndex&, const ChatMediaIndex&) = default;
};

template<typename Item>
struct MonthSection {
    QString title;
    std::vector<Item> items;
    friend bool operator==(const MonthSection&, const MonthSection&) = default;
};

} // namespace qelt
