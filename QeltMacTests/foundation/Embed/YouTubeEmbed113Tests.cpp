/*
 * Checks the rules for embedding a YouTube player, mostly as tables of input and expected answer.
 * A host name becomes an https origin; that origin and a video id become an HTML page; and, apart
 * from these, a pasted link is reduced to one canonical address. Each step answers with an empty
 * optional instead of repairing input it does not accept. The origin step lowercases the host and
 * adds the final slash, and the page step accepts origins in just that form, so the two are meant
 * to be used in this order.
 */
#include "Embed/YouTubeEmbed113.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

using namespace qelt;

namespace {

// A host label of exactly n characters, for testing the length limits from both sides.
QString label(int n)
{
    return QString(n, u'a');
}

} // namespace

// A host is taken when it has at least two labels of ASCII letters, digits and inner hyphens, and
// is returned in lower case with https and a final slash.
TEST(YouTubeEmbedOrigin, HostsTable)
{
    const QString l63 = label(63);
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 bytes.
    const QString h253 = l63 + u'.' + l63 + u'.' + l63 + u'.' + label(61);
    // One character more in the last label, 62 instead of 61, makes 254 and crosses the limit for
    // the whole name, while each label stays within its own limit of 63.
    const QString h254 = l63 + u'.' + l63 + u'.' + l63 + u'.' + label(62);
    struct Case {
        std::optional<QString> host;
        std::optional<QString> origin;
    };
    // Refused rows cover a single label, an empty label at the start, middle or end, a hyphen at
    // either end of a label, a label of 64, an underscore and a port. A name in Cyrillic is
    // refused too, while its xn-- form passes, so the caller has to convert it first.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("ru.soluvan.qelt"), QStringLiteral("https://ru.soluvan.qelt/")},
        {QStringLiteral("Ru.Soluvan.QELT"), QStringLiteral("https://ru.soluvan.qelt/")},
        {QStringLiteral("localhost"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("a..b"), std::nullopt},
        {QStringLiteral(".a.b"), std::nullopt},
        {QStringLiteral("a.b."), std::nullopt},
        {QStringLiteral("-a.b"), std::nullopt},
        {QStringLiteral("a-.b"), std::nullopt},
        {QStringLiteral("a-b.c-d"), QStringLiteral("https://a-b.c-d/")},
        {l63 + QStringLiteral(".ru"), QStringLiteral("https://") + l63 + QStringLiteral(".ru/")},
        {label(64) + QStringLiteral(".ru"), std::nullopt},
        {h253, QStringLiteral("https://") + h253 + u'/'},
        {h254, std::nullopt},
        {QStringLiteral("a_b.ru"), std::nullopt},
        {QStringLiteral("пример.рф"), std::nullopt},
        {QStringLiteral("xn--e1afmkfd.xn--p1ai"), QStringLiteral("https://xn--e1afmkfd.xn--p1ai/")},
        {QStringLiteral("a.b:80"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> origin = youTubeEmbedOrigin(c.host);
        SCOPED_TRACE(c.host.value_or(QStringLiteral("<none>")).toStdString());
        // Leaves the test at the first row that differs; the trace above names its host.
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(origin->toString(QUrl::FullyEncoded), *c.origin);
        }
    }
}

TEST(YouTubeEmbedOrigin, LabelsAndIds)
{
    EXPECT_TRUE(isValidHostLabel(u"a-1"));
    // Capitals fail here although the table above accepts them in a host, so the host is
    // lowercased before its labels are checked.
    EXPECT_FALSE(isValidHostLabel(u"A"));
    EXPECT_FALSE(isValidHostLabel(u""));
    EXPECT_FALSE(isValidHostLabel(u"é"));
    // An id is exactly 11 characters from ASCII letters, digits, "-" and "_". The rows try 10 and
    // 12 characters, then the right length with "+", "=" or a Cyrillic letter in it.
    const std::vector<std::pair<QString, bool>> ids = {
        {QStringLiteral("dQw4w9WgXcQ"), true},   {QStringLiteral("a_b-C_d-E_9"), true},
        {QStringLiteral("dQw4w9WgXc"), false},   {QStringLiteral("dQw4w9WgXcQQ"), false},
        {QStringLiteral("dQw4w9Wg+cQ"), false},  {QStringLiteral("dQw4w9Wg=cQ"), false},
        {QStringLiteral("dQw4w9WgXcЖ"), false},  {QString(), false},
    };
    for (const auto& [id, valid] : ids)
        EXPECT_EQ(isValidYouTubeVideoID(id), valid) << id.toStdString();
    // Every label of the site's hosts passes the label rule.
    for (const QString& host : {YouTubeHosts::web, YouTubeHosts::script, YouTubeHosts::bare, YouTubeHosts::mobile,
                                YouTubeHosts::shortLink})
        EXPECT_TRUE(youTubeEmbedOrigin(host).has_value()) << host.toStdString();
}

TEST(YouTubeEmbedPage, BuildsThePageForACanonicalOrigin)
{
    // The origin is passed in the form youTubeEmbedOrigin() returns, final slash included.
    const std::optional<QString> page =
        buildYouTubeEmbedPage(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("https://ru.soluvan.qelt/"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The frame's source: "&amp;" between the items and never a bare "&"; the origin item
    // ends with the host, without "/".
    const QRegularExpression frame(QStringLiteral("<iframe id=\"player\"[^>]* src=\"([^\"]*)\""));
    const QRegularExpressionMatch source = frame.match(*page);
    ASSERT_TRUE(source.hasMatch());
    // The text between the quotes as it stands in the HTML, still escaped; a browser would read
    // each "&amp;" as "&".
    const QString src = source.captured(1);
    EXPECT_EQ(src, QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=0&amp;controls=1&amp;fs=1&amp;"
                                  "playsinline=1&amp;enablejsapi=1&amp;origin=https://ru.soluvan.qelt"));
    // With the escaped separators taken out, an "&" left over would be one that was not escaped.
    EXPECT_FALSE(QString(src).replace(QStringLiteral("&amp;"), QString()).contains(u'&'));
    EXPECT_TRUE(page->contains(QStringLiteral(
        "<a href=\"https://www.youtube.com/watch?v=dQw4w9WgXcQ\" target=\"_blank\" rel=\"noopener\">Открыть в YouTube</a>")));
    EXPECT_TRUE(page->contains(QStringLiteral(
        "content=\"default-src 'none'; script-src 'nonce-clipembed7' https://www.youtube.com https://s.ytimg.com; "
        "style-src 'unsafe-inline'; frame-src https://www.youtube.com; connect-src 'none'; base-uri 'none'; "
        "form-action 'none'; upgrade-insecure-requests; block-all-mixed-content\"")));
    // The nonce has to be the one named in the policy above; with a different one the browser
    // would refuse to run the script.
    EXPECT_TRUE(page->contains(QStringLiteral("<script nonce=\"clipembed7\">")));
    EXPECT_TRUE(page->contains(QStringLiteral("api.src = 'https://www.youtube.com/iframe_api';")));
    EXPECT_TRUE(page->contains(QStringLiteral("}, 15000);")));
    EXPECT_TRUE(page->contains(QStringLiteral("<div id=\"fallback\" hidden><p>Не удалось открыть встроенный плеер. "
                                              "Откройте ролик в YouTube.</p>")));
    // Neither kind of placeholder may be left in the finished page.
    EXPECT_FALSE(page->contains(QStringLiteral("%1")));
    EXPECT_FALSE(page->contains(QStringLiteral("{web}")));
    EXPECT_TRUE(buildYouTubeEmbedPage(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("https://xn--e1afmkfd.xn--p1ai/")));
}

TEST(YouTubeEmbedPage, RefusesBadIdsAndOrigins)
{
    const QString id = QStringLiteral("dQw4w9WgXcQ");
    // Each row spoils one half and keeps the other valid, so a refusal can be traced to it. The
    // first rows have a bad id. The later ones have an origin with a path, query, port, user,
    // capital letter, plain http, single label or Cyrillic host, or without its final slash.
    // Nothing is normalised here: the capital that youTubeEmbedOrigin() would lower is refused.
    const std::vector<std::pair<QString, QString>> refused = {
        {QStringLiteral("dQw4w9WgXc"), QStringLiteral("https://ru.soluvan.qelt/")},
        {QStringLiteral("dQw4w9WgXcQQ"), QStringLiteral("https://ru.soluvan.qelt/")},
        {QStringLiteral("dQw4w9Wg+cQ"), QStringLiteral("https://ru.soluvan.qelt/")},
        {QStringLiteral("dQw4w9Wg=cQ"), QStringLiteral("https://ru.soluvan.qelt/")},
        {id, QStringLiteral("https://ru.soluvan.qelt/page")},
        {id, QStringLiteral("https://ru.soluvan.qelt/?a=1")},
        {id, QStringLiteral("https://ru.soluvan.qelt:8443/")},
        {id, QStringLiteral("https://Ru.soluvan.qelt/")},
        {id, QStringLiteral("http://ru.soluvan.qelt/")},
        {id, QStringLiteral("https://ru.soluvan.qelt")},
        {id, QStringLiteral("https://localhost/")},
        {id, QStringLiteral("https://user@ru.soluvan.qelt/")},
        {id, QString()},
        {id, QStringLiteral("https://пример.рф/")},
    };
    for (const auto& [videoId, origin] : refused)
        EXPECT_FALSE(buildYouTubeEmbedPage(videoId, origin)) << videoId.toStdString() << " " << origin.toStdString();
}

// Accepted links come out in one of two forms, the watch page of a video or the site's front page,
// whatever form they had.
TEST(YouTubeLink, LinksTable)
{
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    const QString home = QStringLiteral("https://www.youtube.com/");
    // Short links, the mobile host and the shorts, embed and live paths all lead to the watch
    // address, and other items such as t=10 are dropped. A second v is refused even when it
    // repeats the same id, and so is a path segment after the id. Plain http, a user name, other
    // hosts and an explicit port are refused, even 443, the usual one for https.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://youtube.com/watch?v=dQw4w9WgXcQ&t=10"), watch},
        {QStringLiteral("https://WWW.YouTube.com/watch?v=dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/watch?v"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/watch"), std::nullopt},
        {QStringLiteral("https://youtu.be/dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://youtu.be/dQw4w9WgXcQ/x"), std::nullopt},
        {QStringLiteral("https://youtu.be/"), std::nullopt},
        {QStringLiteral("https://m.youtube.com/shorts/dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://www.youtube.com/live/dQw4w9WgXcQ"), watch},
        {QStringLiteral("https://www.youtube.com/live/dQw4w9WgXcQ/more"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/shorts/short"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/"), home},
        {QStringLiteral("https://www.youtube.com"), home},
        {QStringLiteral("https://www.youtube.com/feed/trending"), std::nullopt},
        {QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://www.youtube.com:443/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://me@www.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://me:pw@www.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://music.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("https://evil.example/watch?v=dQw4w9WgXcQ"), std::nullopt},
        {QStringLiteral("watch?v=dQw4w9WgXcQ"), std::nullopt},
    };
    for (const auto& [link, expected] : cases) {
        // QUrl lowercases the host while parsing, so the row with capitals in its host reaches the
        // function already in lower case.
        const std::optional<QUrl> parsed = parseYouTubeLink(QUrl(link));
        SCOPED_TRACE(link.toStdString());
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (parsed) {
            // Compares the whole address, so an item carried over from the link would fail here.
            EXPECT_EQ(parsed->toString(), *expected);
        }
    }
}
