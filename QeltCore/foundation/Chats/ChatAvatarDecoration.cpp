/*
 * Decides from a chat row and the set of online peers which marks its avatar wears, and separately
 * derives their colours from the palette and the row's selection.
 */
#include "Chats/ChatAvatarDecoration.h"

#include "Appearance/ChatAccents.h"

#include <algorithm>

namespace qelt {

ChatAvatarDecoration ChatAvatarDecoration::of(const ChatSummary& chat, const QSet<QString>& onlinePeerIDs)
{
    ChatAvatarDecoration decoration;
    decoration.showsOnlineHalo = chat.type == u"direct" && !chat.peerBlocked && chat.peerId && !chat.peerId->isEmpty()
        && onlinePeerIDs.contains(*chat.peerId);
    decoration.showsGroupBadge = chat.type == u"group" || chat.type == u"family";
    return decoration;
}

ChatAvatarDecorationColors ChatAvatarDecorationColors::of(const Palette& palette, bool selected)
{
    RGBAColor base = palette.background;
    if (selected) {
        // The primary colour's own opacity scales the mix: at alpha 0.5 the weight is 0.08, not
        // 0.16. The result is made opaque, as the contrast below is measured against it.
        const RGBAColor mixed = base.mixed(palette.primary, 0.16 * palette.primary.a);
        base = RGBAColor{std::clamp(mixed.r, 0.0, 1.0), std::clamp(mixed.g, 0.0, 1.0), std::clamp(mixed.b, 0.0, 1.0), 1};
    }
    const double lightness = palette.mode == Palette::Mode::dark ? 0.64 : 0.40;
    const ChatAccents accents = ChatAccents::of(palette, base);
    return {accentForContrast(hslToRGB(145, 0.52, lightness), base, 3.0), accents.unread, accents.onUnread, base};
}

} // namespace qelt
