#pragma once
// What a chat's info screen lists of the conversation: its media, the links found in
// its texts and its documents, and the month groups the media are shown in.

#include "ChatInfo/ChatGallery.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QString>

#include <vector>

namespace qelt {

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
