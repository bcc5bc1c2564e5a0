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
    if (const std::optional<QString> peer = directPeerId(chat); peer && localName) {
        const std::optional<QString> name = localName(*peer);
        if (name && !trimmed(*name).isEmpty())
            return *name;
    }
    if (chat.title && !trimmed(*chat.title).isEmpty())
        return *chat.title;
    return fallbackTitle;
}

} // namespace qelt
