/*
 * Turns YouTube links into one canonical watch address and builds the HTML page that embeds a
 * video. parseYouTubeLink() accepts a fixed set of hosts and path shapes and rebuilds the address
 * from the video id alone, so nothing else of the link survives. buildYouTubeEmbedPage() fills a
 * template with an id and an origin, and refuses either one unless it passes the same strict
 * checks that youTubeEmbedOrigin() and the parser use. Failure is an empty optional throughout,
 * never a partly usable result.
 */
#include "Embed/YouTubeEmbed113.h"

#include <QtCore/QUrlQuery>

namespace qelt {

namespace {

bool isAsciiLetterOrDigit(char16_t c)
{
    // Explicit ranges, because QChar's own letter test also accepts letters of other scripts.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Every byte of a label is ASCII, so its UTF-8 length is its length; a character beyond
// ASCII fails the byte rule either way.
bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// The id goes into the query unescaped, so callers pass only one that isValidYouTubeVideoID() has
// accepted.
QUrl watchAddress(const QString& id)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(YouTubeHosts::web);
    url.setPath(QStringLiteral("/watch"));
    url.setQuery(QStringLiteral("v=") + id);
    return url;
}

QUrl homePage()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(YouTubeHosts::web);
    url.setPath(QStringLiteral("/"));
    return url;
}

// One template filled per page: %1 the frame's source (already escaped for the
// attribute), %2 the watch address. The page's other "%" signs are followed by no digit.
// The hosts go in once.
const QString& pageTemplate()
{
    // Built on the first call and shared afterwards. The nonce in the policy, on the script tag
    // and in api.nonce must stay the same text, or the inline script is blocked. That script
    // defines onYouTubeIframeAPIReady before it adds the API's script, which calls it once loaded.
    // If the player is not ready within 15000 ms, the API fails to load or the player reports an
    // error, fallBack() removes the player and shows the plain link; `failed` lets that happen
    // once and silences later events.
    static const QString page = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'nonce-clipembed7' https://{web} https://{script}; style-src 'unsafe-inline'; "
        "frame-src https://{web}; connect-src 'none'; base-uri 'none'; form-action 'none'; "
        "upgrade-insecure-requests; block-all-mixed-content\">\n"
        "<title>Видео YouTube</title>\n"
        "<style>\n"
        "html,body{margin:0;width:100%;height:100%;min-width:200px;min-height:200px;background:#000;color:#fff;"
        "font:16px -apple-system,sans-serif}\n"
        "iframe{display:block;width:100%;height:100%;min-width:200px;min-height:200px;border:0}\n"
        "#fallback{box-sizing:border-box;padding:16px;min-height:200px}\n"
        "a{color:#80bfff;display:block;padding:14px 0}\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<iframe id=\"player\" title=\"Видео YouTube\" src=\"%1\" "
        "allow=\"encrypted-media; fullscreen; picture-in-picture\" allowfullscreen "
        "referrerpolicy=\"strict-origin-when-cross-origin\"></iframe>\n"
        "<div id=\"fallback\" hidden><p>Не удалось открыть встроенный плеер. Откройте ролик в YouTube.</p>"
        "<a href=\"%2\" target=\"_blank\" rel=\"noopener\">Открыть в YouTube</a></div>\n"
        "<script nonce=\"clipembed7\">\n"
        "(function () {\n"
        "  var failed = false, ready = false, player = null;\n"
        "  var root = document.documentElement;\n"
        "  function fallBack(event) {\n"
        "    if (failed) return;\n"
        "    failed = true;\n"
        "    root.dataset.error113 = (event && typeof event.data === 'number') ? String(event.data) : 'load';\n"
        "    clearTimeout(deadline);\n"
        "    if (player) { try { player.destroy(); } catch (e) {} player = null; }\n"
        "    var frame = document.getElementById('player');\n"
        "    if (frame && frame.parentNode) frame.parentNode.removeChild(frame);\n"
        "    document.getElementById('fallback').hidden = false;\n"
        "  }\n"
        "  var deadline = setTimeout(function () { if (!ready) fallBack(null); }, 15000);\n"
        "  window.onYouTubeIframeAPIReady = function () {\n"
        "    if (failed) return;\n"
        "    player = new YT.Player('player', { events: {\n"
        "      onReady: function () {\n"
        "        if (failed) return;\n"
        "        ready = true;\n"
        "        root.dataset.ready113 = '1';\n"
        "        clearTimeout(deadline);\n"
        "      },\n"
        "      onStateChange: function (event) {\n"
        "        if (failed) return;\n"
        "        root.dataset.state113 = String(event.data);\n"
        "      },\n"
        "      onError: function (event) { fallBack(event); }\n"
        "    } });\n"
        "  };\n"
        "  var api = document.createElement('script');\n"
        "  api.src = 'https://{web}/iframe_api';\n"
        "  api.nonce = 'clipembed7';\n"
        "  api.onerror = function () { fallBack(null); };\n"
        "  document.head.appendChild(api);\n"
        "})();\n"
        "</script>\n"
        "</body>\n"
        "</html>\n")
                                    .replace(QStringLiteral("{web}"), YouTubeHosts::web)
                                    .replace(QStringLiteral("{script}"), YouTubeHosts::script);
    return page;
}

} // namespace

namespace {

// "https://<host>/" for a lower-cased host that passes the host rule.
std::optional<QString> originText(const QString& lower)
{
    // Measured in UTF-8 bytes because the labels have not yet been checked to be ASCII.
    if (lower.toUtf8().size() > 253)
        return std::nullopt;
    qsizetype labels = 0;
    // Empty pieces are kept, so "a..b" and a trailing dot as in "a.b." produce an empty label and
    // are refused.
    for (QStringView label : QStringView(lower).tokenize(u'.')) {
        if (!isValidHostLabel(label))
            return std::nullopt;
        ++labels;
    }
    // A single name such as "localhost" has one label and is no acceptable host here.
    if (labels < 2)
        return std::nullopt;
    return QStringLiteral("https://") + lower + u'/';
}

} // namespace

bool isValidHostLabel(QStringView label)
{
    // isEmpty() has to come first: front() and back() need at least one character.
    if (label.isEmpty() || !isAscii(label) || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        // Upper case fails, so callers lower the host before it gets here.
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return true;
}

bool isValidYouTubeVideoID(QStringView id)
{
    if (id.size() != 11 || !isAscii(id))
        return false;
    for (QChar c : id)
        if (!isAsciiLetterOrDigit(c.unicode()) && c != u'_' && c != u'-')
            return false;
    return true;
}

// The host may come in any case; the result is lower-cased and ends in "/", the very form
// buildYouTubeEmbedPage() demands of its origin.
std::optional<QUrl> youTubeEmbedOrigin(const std::optional<QString>& host)
{
    if (!host)
        return std::nullopt;
    const std::optional<QString> origin = originText(host->toLower());
    if (!origin)
        return std::nullopt;
    return QUrl(*origin, QUrl::StrictMode);
}

std::optional<QString> buildYouTubeEmbedPage(const QString& videoId, const QString& origin)
{
    if (!isValidYouTubeVideoID(videoId))
        return std::nullopt;
    // The canonical origin is "https://", the host and "/": an origin equal to the one its
    // own host gives has that shape, and its middle is the host. A host in another script
    // never passes (its punycode form may).
    const QLatin1String scheme("https://");
    if (!origin.startsWith(scheme) || !origin.endsWith(u'/'))
        return std::nullopt;
    const QString host = origin.mid(scheme.size(), origin.size() - scheme.size() - 1);
    const std::optional<QString> canonical = originText(host.toLower());
    if (!canonical || *canonical != origin)
        return std::nullopt;
    // The id and the host are plain ASCII letters, digits, "-", "_" and "." by now: nothing
    // in either needs percent-encoding.
    const QString watch = QStringLiteral("https://") + YouTubeHosts::web + QStringLiteral("/watch?v=") + videoId;
    // The address lands inside a src attribute, so its "&" are written as "&amp;" and the browser
    // turns them back. The origin parameter goes without the closing "/".
    const QString embed = QStringLiteral("https://") + YouTubeHosts::web + QStringLiteral("/embed/") + videoId
                          + QStringLiteral("?autoplay=0&amp;controls=1&amp;fs=1&amp;playsinline=1&amp;enablejsapi=1"
                                           "&amp;origin=https://")
                          + host;
    // The two-argument arg() fills %1 and %2 in one pass, so inserted text is not searched for
    // markers again.
    return pageTemplate().arg(embed, watch);
}

// The optional is empty for anything that is not a recognised link. A link to the site's root
// yields the home page, and each accepted video form yields the same watch address.
std::optional<QUrl> parseYouTubeLink(const QUrl& url)
{
    // port() is -1 only when the link names no port, so even an explicit default port is refused.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userName().isEmpty()
        || !url.password().isEmpty() || url.port() != -1 || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const bool shortLink = host == YouTubeHosts::shortLink;
    if (!shortLink && host != YouTubeHosts::bare && host != YouTubeHosts::web && host != YouTubeHosts::mobile)
        return std::nullopt;
    const QString path = url.path();
    // The leading "/" makes an empty first piece: a short link "/ID" gives 2 pieces and
    // "/shorts/ID" gives 3. A trailing "/" adds one more and the link is refused.
    const QStringList pieces = path.split(u'/');
    std::optional<QString> id;
    if (shortLink) {
        // A short link with the path "/" also has 2 pieces, but its id is empty and fails the
        // check at the end; only the other hosts have a home page.
        if (pieces.size() != 2)
            return std::nullopt;
        id = pieces[1];
    } else if (path == QLatin1String("/watch")) {
        // Exactly one "v" is accepted, since two would leave the choice of video open. A "v"
        // without "=" gives a null value and is refused here; "v=" gives an empty one, which the
        // id check refuses. Decoding first lets that check see the real characters.
        const QStringList values = QUrlQuery(url).allQueryItemValues(QStringLiteral("v"), QUrl::FullyDecoded);
        if (values.size() != 1 || values.front().isNull())
            return std::nullopt;
        id = values.front();
    } else if (pieces.size() == 3
               && (pieces[1] == QLatin1String("shorts") || pieces[1] == QLatin1String("embed")
                   || pieces[1] == QLatin1String("live"))) {
        id = pieces[2];
    } else if (path.isEmpty() || path == QLatin1String("/")) {
        return homePage();
    } else {
        return std::nullopt;
    }
    // Every branch that reaches this point has set `id`; the others have returned.
    if (!isValidYouTubeVideoID(*id))
        return std::nullopt;
    return watchAddress(*id);
}

} // namespace qelt
