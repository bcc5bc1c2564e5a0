#include "ChatRoom/RecipientNames.h"

#include "Values/Trimming.h"

namespace qelt {

std::optional<QString> RecipientNames::directPeerId(const ChatSummary& chat)
{
    if (chat.type != u"direct" || !chat.peerId || chat.peerId->isEmpty())
        return std::nullopt;
    return chat.peerId;
}

QString RecipientNames::title(const ChatSummary& chat, const LocalName& localName)
{
    if (chat.peerId == u"vamo-system")
        return systemTitle;
    // Blank is white space and line breaks only: a byte order mark counts as text.
    if (const std::optional<QString> peer = directPeerId(chat); peer && localName) {
        const std::optional<QString> name = localName(*peer);
        if (name && !trimmedWhiteSpaceAndLineBreaks(*name).isEmpty())
            return *name;
    }
    if (chat.title && !trimmedWhiteSpaceAndLineBreaks(*chat.title).isEmpty())
        return *chat.title;
    return fallbackTitle;
}

} // namespace qelt
