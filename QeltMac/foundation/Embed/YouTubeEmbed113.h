#pragma once
// The local page through which a YouTube video plays inside a web view, and the rules
// around it: the origin the page runs under, the page itself (the site's embedded
// player, a fallback link, a script that switches to the link when the player fails)
// and the canonical address of a link the user activates in it. Pure functions: they
// read their arguments only, and every refusal is "nothing".

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

// The video site's hosts, in one place.
struct YouTubeHosts {
    static inline const QString web = QStringLiteral("www.youtube.com");
    static inline const QString script = QStringLiteral("s.ytimg.com");
    static inline const QString bare = QStringLiteral("youtube.com");
    static inline const QString mobile = QStringLiteral("m.youtube.com");
    static inline const QString shortLink = QStringLiteral("youtu.be");
    // The privacy-mode embed host, whose frames the player may load.
    static inline const QString privacy = QStringLiteral("www.youtube-nocookie.com");
};

// One label of a host: 1 to 63 bytes of "a"-"z", "0"-"9" and "-", not at either end.
bool isValidHostLabel(QStringView label);
// Exactly 11 bytes of ASCII letters, digits, "_" and "-".
bool isValidYouTubeVideoID(QStringView id);
// "https://<host in lower case>/" for a host of at least two valid labels and at most
// 253 bytes; nothing otherwise.
std::optional<QUrl> youTubeEmbedOrigin(const std::optional<QString>& host);
// The page for one video under `origin`, given as text so that a spelling other than
// the canonical one (an upper-case host, a port, a path, a query) is refused rather
// than normalised on the way in.
std::optional<QString> buildYouTubeEmbedPage(const QString& videoId, const QString& origin);
// The watch address (or the home page) on the web host for a link to the video site;
// nothing for any other link.
std::optional<QUrl> parseYouTubeLink(const QUrl& url);

} // namespace qelt
