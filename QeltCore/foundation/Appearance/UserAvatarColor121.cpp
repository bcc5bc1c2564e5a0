/*
 * Derives an avatar background from the SHA-256 of a user id and weighs the result against palette
 * and explicit colours. The resolving step settles the background first, because the foreground is
 * then chosen or adjusted for contrast with it. The only state is a per-thread copy of the last
 * palette with its accents.
 */
#include "Appearance/UserAvatarColor121.h"

#include "Appearance/ChatAccents.h"

#include "Values/Trimming.h"

#include <QtCore/QCryptographicHash>

#include <cmath>

namespace qelt {

std::optional<UserAvatarColor121::Colors> UserAvatarColor121::colors(const std::optional<QString>& userID)
{
    // Blank by the platform's white space and line breaks: a byte order mark is neither.
    if (!userID || trimmedWhiteSpaceAndLineBreaks(*userID).isEmpty() || *userID == u"vamo-system")
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(userID->toUtf8(), QCryptographicHash::Sha256);
    // Maps a byte to 64...223 of 255, away from both extremes: 0 gives 64, 128 gives 144, 255
    // gives 223. Without the quint8 cast, bytes above 127 could count as negative.
    auto component = [&](int i) { return ((quint8(digest[i]) * 160) / 256 + 64) / 255.0; };
    const RGBAColor background = RGBAColor::make(component(0), component(1), component(2), 1);
    return Colors{background, foreground(background)};
}

RGBAColor UserAvatarColor121::foreground(const RGBAColor& background)
{
    // WCAG 2's own threshold here (0.04045), unlike RGBAColor::luminance.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * linear(background.r) + 0.7152 * linear(background.g) + 0.0722 * linear(background.b);
    const double onBlack = (l + 0.05) / 0.05;
    const double onWhite = 1.05 / (l + 0.05);
    // The two ratios meet at a luminance of about 0.179; darker backgrounds get white.
    return onBlack < onWhite ? RGBAColor::white() : RGBAColor::black();
}

UserAvatarColor121::Colors UserAvatarColor121::resolve(const std::optional<QString>& userID, const Palette& palette,
                                                       bool isNonUser,
                                                       const std::optional<RGBAColor>& explicitBackground,
                                                       const std::optional<RGBAColor>& explicitForeground)
{
    // Avatars of a painted list all ask with the palette in force: its accents, a few
    // contrast searches, are worked out once for it.
    thread_local std::optional<std::pair<Palette, ChatAccents>> last;
    // The whole palette is the key, so a change to it works the accents out anew.
    if (!last || last->first != palette)
        last.emplace(palette, palette.chatAccents());
    const ChatAccents& accents = last->second;
    const std::optional<Colors> own = isNonUser ? std::nullopt : colors(userID);
    bool fromOwn = false;
    RGBAColor background;
    if (explicitBackground) {
        background = *explicitBackground;
    } else if (own && !palette.avatarBackground) {
        // The derived colour gives way to a palette that sets its own avatar background.
        background = own->background;
        fromOwn = true;
    } else {
        background = accents.avatar;
    }
    background = background.withAlpha(1);
    // The derived foreground needs no adjusting: the better of black and white reaches at least
    // about 4.58 on an opaque background, above the 4.5 asked of the others.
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
