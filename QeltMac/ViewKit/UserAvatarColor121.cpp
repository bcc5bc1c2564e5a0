/*
 * Derives an avatar's colours from a user ID and settles them against the palette. colors() gives
 * the same pair for the same ID at every run, since it rests on a hash of the ID alone; resolve()
 * decides whether that pair, an explicit colour or the palette's own is used.
 */
#include "ViewKit/UserAvatarColor121.h"

#include "Appearance/ChatAccents.h"

#include <QtCore/QCryptographicHash>

namespace qelt {

std::optional<UserAvatarColor121::Colors> UserAvatarColor121::colors(const std::optional<QString>& userID)
{
    if (!userID || userID->trimmed().isEmpty() || *userID == u"vamo-system")
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(userID->toUtf8(), QCryptographicHash::Sha256);
    // Maps a byte to 64..223 of 255, avoiding near-black and near-white: 0 gives 64, 128 gives
    // 144, 255 gives 223.
    auto component = [&](int i) { return ((quint8(digest[i]) * 160) / 256 + 64) / 255.0; };
    const RGBAColor background = RGBAColor::make(component(0), component(1), component(2), 1);
    return Colors{background, foreground(background)};
}

RGBAColor UserAvatarColor121::foreground(const RGBAColor& background)
{
    return Palette::contentColor(background);
}

UserAvatarColor121::Colors UserAvatarColor121::resolve(const std::optional<QString>& userID, const Palette& palette,
                                                       bool isNonUser,
                                                       const std::optional<RGBAColor>& explicitBackground,
                                                       const std::optional<RGBAColor>& explicitForeground)
{
    const ChatAccents accents = ChatAccents::of(palette, std::nullopt);
    const std::optional<Colors> own = isNonUser ? std::nullopt : colors(userID);
    bool fromOwn = false;
    RGBAColor background;
    if (explicitBackground) {
        background = *explicitBackground;
    } else if (own && !palette.avatarBackground) {
        background = own->background;
        fromOwn = true;
    } else {
        background = accents.avatar;
    }
    // The background is settled and made opaque first, because the foreground below is toned
    // against it.
    background = background.withAlpha(1);
    RGBAColor foreground;
    if (explicitForeground)
        foreground = toneForContrast(*explicitForeground, background, 4.5);
    else if (palette.avatarForeground)
        foreground = toneForContrast(*palette.avatarForeground, background, 4.5);
    else if (fromOwn)
        foreground = own->foreground;
    else
        foreground = toneForContrast(accents.onAvatar, background, 4.5);
    return {background, foreground};
}

} // namespace qelt
