/*
 * Checks how a post's text is split for display: links to the service become cards, source lines
 * become a separate list of addresses, and the rest stays as the body. VamoLinkCards takes the
 * service's own links, and PostSources leaves those to it and takes outside addresses. Both do the
 * work in their constructors, so the tests build one from a text and read its fields. The last
 * test covers the colours in which a source is drawn.
 */
#include "Channels/ChannelLinks.h"
#include "Channels/PostSources.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

QString host()
{
    return ChannelLinks::webHost();
}

// Builds a channel link on the configured host, in the form the cards recognise.
QString channel(const char* id = "news")
{
    return QStringLiteral("https://") + host() + QStringLiteral("/api/channels/link/") + QString::fromLatin1(id);
}

} // namespace

TEST(VamoLinkCards, TakesServiceLinksOffTheTextAsOneCardEach)
{
    const VamoLinkCards alone(channel());
    EXPECT_TRUE(alone.body.isEmpty());
    ASSERT_EQ(alone.cards.size(), 1u);
    EXPECT_EQ(alone.cards[0].title, QStringLiteral("Канал VAMO"));
    EXPECT_EQ(alone.cards[0].channelID, std::optional<QString>(QStringLiteral("news")));
    EXPECT_EQ(alone.cards[0].buttonTitle(), QStringLiteral("Открыть канал"));
    EXPECT_EQ(alone.cards[0].subtitle(), QStringLiteral("Канал · VAMO"));

    // A short heading above names the channel and stays; an empty line between is skipped.
    const VamoLinkCards headed(QStringLiteral("Новости семьи\n\n") + channel());
    EXPECT_EQ(headed.body, QStringLiteral("Новости семьи"));
    ASSERT_EQ(headed.cards.size(), 1u);
    EXPECT_EQ(headed.cards[0].title, QStringLiteral("Новости семьи"));
    // A line of 101 letters is too long to serve as a heading, so the card falls back to its
    // default title.
    const VamoLinkCards long_(QString(101, u'а') + u'\n' + channel());
    EXPECT_EQ(long_.cards.at(0).title, QStringLiteral("Канал VAMO"));

    // Twice, differing only in letter case: one card, both gone from the text.
    const VamoLinkCards twice(QStringLiteral("Смотрите ") + channel() + QStringLiteral(" и ")
                              + channel().replace(host(), host().toUpper()));
    EXPECT_EQ(twice.cards.size(), 1u);
    // Only the links are cut out, so the spaces on both sides of the first one remain, which gives
    // the double space; the space at the end is trimmed.
    EXPECT_EQ(twice.body, QStringLiteral("Смотрите  и"));

    // A source line with a service link leaves entirely; other service pages are plain links.
    EXPECT_TRUE(VamoLinkCards(QStringLiteral("Источник: ") + channel()).body.isEmpty());
    // A page on the service's host that is no channel link still gets a card, with a general title
    // and button.
    const VamoLinkCards page(QStringLiteral("https://") + host() + QStringLiteral("/about"));
    ASSERT_EQ(page.cards.size(), 1u);
    EXPECT_EQ(page.cards[0].title, QStringLiteral("Ссылка VAMO"));
    EXPECT_EQ(page.cards[0].buttonTitle(), QStringLiteral("Открыть в VAMO"));
}

TEST(VamoLinkCards, LeavesAnythingButTheServicesOwnHttpsHostAlone)
{
    // In turn: plain http, a subdomain of the service's host, an explicit port, a user name in the
    // address, and a foreign host. Each has to be refused by internalURL and also leave the text
    // without a card.
    for (const QString& address : {QStringLiteral("http://") + host() + QStringLiteral("/api/channels/link/news"),
                                   QStringLiteral("https://evil.") + host() + QStringLiteral("/api/channels/link/news"),
                                   QStringLiteral("https://") + host() + QStringLiteral(":8443/x"),
                                   QStringLiteral("https://user@") + host() + QStringLiteral("/x"),
                                   QStringLiteral("https://example.org/x")}) {
        EXPECT_EQ(VamoLinkCards::internalURL(address), std::nullopt) << address.toStdString();
        const VamoLinkCards cards(QStringLiteral("см. ") + address);
        EXPECT_TRUE(cards.cards.empty()) << address.toStdString();
    }
    // A bare host followed by ":" or "." stays in the text; followed by a space it makes a card.
    const QString bare = QStringLiteral("https://") + host();
    EXPECT_TRUE(VamoLinkCards(QStringLiteral("Сайт ") + bare + QStringLiteral(".")).cards.empty());
    EXPECT_EQ(VamoLinkCards(QStringLiteral("Сайт ") + bare + QStringLiteral(" тут")).cards.size(), 1u);
}

TEST(PostSources, KeepsSourceLinesApartFromTheBody)
{
    struct Case {
        const char* text;
        const char* body;
        QStringList urls;
    };
    // An address alone on a line below the text is a source, but not with words after it, nor on
    // the first line. A label in Russian or English also marks a source, in any of the spellings
    // shown, even with a space before the colon. The same address twice is listed once, and a
    // labelled line with two addresses stays in the body whole.
    const Case cases[] = {
        {"Новость\nhttps://example.org/a", "Новость", {"https://example.org/a"}},
        {"Новость\nhttps://example.org/a тут", "Новость\nhttps://example.org/a тут", {}},
        {"https://example.org/a\nНовость", "https://example.org/a\nНовость", {}},
        {"Новость\nSource: https://example.org/a\nисточник : https://example.org/a\nКонец", "Новость\nКонец",
         {"https://example.org/a"}},
        {"Новость\nИсточник: https://a.example https://b.example", "Новость\nИсточник: https://a.example https://b.example", {}},
        {"Новость\nИсточник: http://[::1]/x", "Новость", {"http://[::1]/x"}},
    };
    for (const Case& c : cases) {
        const PostSources sources(QString::fromUtf8(c.text));
        EXPECT_EQ(sources.body, QString::fromUtf8(c.body)) << c.text;
        EXPECT_EQ(sources.urls, c.urls) << c.text;
    }
    // Service links are the cards' to take.
    EXPECT_TRUE(PostSources(QStringLiteral("Новость\n") + channel()).urls.isEmpty());
}

TEST(PostSources, TheSourceAddressTestHoldsBracketedHostsToPlainIPv6)
{
    struct Case {
        const char* address;
        bool ok;
    };
    // The scheme must be http or https, in either letter case, and the host must not be empty. In
    // brackets an IPv6 address may have a port after it, but a zone such as %eth0 is refused,
    // written plainly or escaped, and so is an unclosed bracket.
    const Case cases[] = {
        {"https://example.org/a", true}, {"HTTP://example.org", true}, {"ftp://example.org/a", false},
        {"https://user@example.org/a", false}, {"https://[::1]/x", true}, {"https://[2001:db8::1]:8080/x", true},
        {"https://[fe80::1%eth0]/x", false}, {"https://[fe80::1%25eth0]/x", false}, {"https://[::1/x", false},
        {"https:///x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostSources::isSourceAddress(QString::fromLatin1(c.address)), c.ok) << c.address;
}

TEST(PostSourcePresentation, KeepsReadableTextAndReplacesTextCloseToItsBackground)
{
    const auto black = RGBAColor::black(), white = RGBAColor::white();
    const auto kept = PostSourcePresentation::colors(black, white);
    EXPECT_EQ(kept.foreground, black);
    // Black at 0.08 over white leaves 1 - 0.08 = 0.92 in each channel. Readability is a matter of
    // this mixed background, not of pure white.
    EXPECT_DOUBLE_EQ(kept.overlay.a, 0.08);
    EXPECT_NEAR(kept.effectiveBackground.r, 0.92, 1e-9);
    // Light grey on white is too close to read and becomes black; the dark grey on black below
    // becomes white, so the replacement depends on the background.
    const auto close = PostSourcePresentation::colors(RGBAColor::make(0.9, 0.9, 0.9), white);
    EXPECT_EQ(close.foreground, black);
    const auto dark = PostSourcePresentation::colors(RGBAColor::make(0.15, 0.15, 0.15), black);
    EXPECT_EQ(dark.foreground, white);
}
