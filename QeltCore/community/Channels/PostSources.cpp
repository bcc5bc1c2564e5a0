/*
 * Splits a post's text line by line into the body that stays and the links that are taken out.
 * VamoLinkCards cuts links to the service's own host out of their lines and turns each distinct
 * one into a card, while PostSources drops whole source lines and keeps their addresses. The two
 * agree through internalURL: an address it accepts becomes a card and is refused as a source. Link
 * ranges come from ChatLinks::find and count within a single line, so both work on the output of
 * lines(). The colour function at the end stands apart and shares no state with them.
 */
#include "Channels/PostSources.h"

#include "Channels/ChannelLinks.h"
#include "ChatInfo/ChatLinks.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <arpa/inet.h>

#include <algorithm>

namespace qelt {

namespace {

// The pair "\r\n" is replaced first, so that it counts as one break and not two: "a\r\nb\rc" gives
// the three lines a, b and c. Empty lines are kept, and an empty text gives one empty line.
QStringList lines(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n');
}

const QRegularExpression& sourceHeading()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:Источник|Source)\\s*:"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& bareHeading()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:Источник|Source)\\s*:$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Strips spaces and tabs only, unlike QString::trimmed, so a line left with some other blank
// character does not count as empty.
QString spacesTrimmed(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// The nearest filled line above decides alone: if it is over 100 UTF-16 units, holds a link or is
// a source heading, there is no title, and the search does not go further up.
std::optional<QString> channelTitle(const QStringList& all, qsizetype at)
{
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QString line = all[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() <= 100 && ChatLinks::find(line).isEmpty() && !sourceHeading().match(line).hasMatch())
            return line;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString VamoLinkCards::Card::subtitle() const
{
    return channelID ? QStringLiteral("Канал · VAMO") : QStringLiteral("VAMO");
}

QString VamoLinkCards::Card::buttonTitle() const
{
    return channelID ? QStringLiteral("Открыть канал") : QStringLiteral("Открыть в VAMO");
}

QString VamoLinkCards::Card::symbol() const
{
    return channelID ? QStringLiteral("newspaper") : QStringLiteral("link");
}

std::optional<QUrl> VamoLinkCards::internalURL(const QString& address)
{
    const qsizetype marker = address.indexOf(QStringLiteral("://"));
    if (marker < 0 || address.left(marker).toLower() != QLatin1String("https"))
        return std::nullopt;
    const QString rest = address.mid(marker + 3);
    qsizetype end = rest.size();
    for (QChar stop : {u'/', u'?', u'#'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            end = std::min(end, at);
    // The whole authority as written is compared, so a user name or port in front of the path
    // already fails here, before QUrl parses anything.
    if (rest.left(end).toLower() != ChannelLinks::webHost().toLower())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1)
        return std::nullopt;
    if (url.host(QUrl::FullyEncoded).contains(u'%'))
        return std::nullopt;
    return url;
}

VamoLinkCards::VamoLinkCards(const QString& text)
{
    const QStringList all = lines(text);
    QSet<QString> seen;
    QStringList output;
    for (qsizetype at = 0; at < all.size(); ++at) {
        const QString& line = all[at];
        std::vector<std::pair<qsizetype, qsizetype>> marked;
        for (const TextLink& found : ChatLinks::find(line)) {
            qsizetype length = found.length;
            QString address = found.url;
            // Question marks right behind the found range are taken into the link, so that cutting
            // the range out does not leave them in the body.
            while (found.location + length < line.size() && line[found.location + length] == u'?') {
                ++length;
                address += u'?';
            }
            const qsizetype scheme = address.indexOf(QStringLiteral("://"));
            if (scheme >= 0) {
                const QString after = address.mid(scheme + 3);
                // A bare host followed by a colon or a full stop may go on as a port or a longer
                // name, so it gets no card and stays in the text. With a path, query or fragment
                // the check does not apply.
                const bool bareHost = !after.contains(u'/') && !after.contains(u'?') && !after.contains(u'#');
                const qsizetype next = found.location + length;
                if (bareHost && next < line.size() && (line[next] == u':' || line[next] == u'.'))
                    continue;
            }
            const std::optional<QUrl> url = internalURL(address);
            if (!url)
                continue;
            // The range is marked before the check for duplicates: a repeated link gets no second
            // card but still leaves the text.
            marked.emplace_back(found.location, length);
            QUrl key = *url;
            key.setScheme(QStringLiteral("https"));
            key.setHost(ChannelLinks::webHost().toLower());
            const QString keyText = key.toString().isEmpty() ? address : key.toString();
            if (seen.contains(keyText))
                continue;
            seen.insert(keyText);
            Card card;
            card.url = *url;
            card.channelID = ChannelLinks::channelID(address);
            if (card.channelID)
                card.title = channelTitle(all, at).value_or(QStringLiteral("Канал VAMO"));
            else
                card.title = QStringLiteral("Ссылка VAMO");
            cards.push_back(std::move(card));
        }
        if (marked.empty()) {
            output << line;
            continue;
        }
        QString kept = line;
        // Cut from the back, so that the offsets of the earlier ranges still hold. With ranges at
        // 0 and 10, removing the one at 10 first leaves the other at 0.
        for (auto it = marked.rbegin(); it != marked.rend(); ++it)
            kept.remove(it->first, it->second);
        const QString test = spacesTrimmed(kept);
        // A line that held nothing but links, or a source heading with links, vanishes whole.
        // Other words on the line stay.
        if (test.isEmpty() || bareHeading().match(test).hasMatch())
            continue;
        output << kept;
    }
    body = output.join(u'\n').trimmed();
}

bool PostSources::isSourceAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (url.host().trimmed().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    // The host as written: a bracketed one must hold a plain IPv6 address (inet_pton takes
    // no zone index such as "%eth0", which the URL parser lets through).
    const qsizetype marker = address.indexOf(QStringLiteral("://"));
    const QString authority = address.mid(marker + 3);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        // For "[::1]:80/x" the closing bracket is at index 4, so the three characters "::1" are
        // tested. The parsed bytes are not used.
        const QByteArray literal = authority.mid(1, close - 1).toLatin1();
        in6_addr parsed;
        return inet_pton(AF_INET6, literal.constData(), &parsed) == 1;
    }
    return true;
}

PostSources::PostSources(const QString& text)
{
    const QStringList all = lines(text);
    qsizetype lastFilled = -1;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!all[i].trimmed().isEmpty())
            lastFilled = i;
    QStringList kept;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString line = all[i].trimmed();
        const QList<TextLink> found = ChatLinks::find(line);
        // A line with two or more links is never a source, even under a heading.
        bool source = found.size() == 1;
        if (source) {
            const TextLink& link = found.front();
            // Without a heading, the link must fill the whole trimmed line, and that line must be
            // the last filled one.
            const bool whole = i == lastFilled && link.location == 0 && link.length == line.size();
            source = (sourceHeading().match(line).hasMatch() || whole) && isSourceAddress(link.url)
                && !VamoLinkCards::internalURL(link.url);
        }
        if (!source) {
            kept << all[i];
            continue;
        }
        // A repeated source line is dropped from the body too, but its address is listed once, in
        // the order of first appearance.
        if (!urls.contains(found.front().url))
            urls << found.front().url;
    }
    body = kept.join(u'\n').trimmed();
}

PostSourcePresentation::Colors PostSourcePresentation::colors(const RGBAColor& text, const RGBAColor& background)
{
    Colors out;
    out.foreground = text.withAlpha(1);
    out.overlay = text.withAlpha(0.08);
    const RGBAColor base = background.withAlpha(1);
    // Moves a channel 8% of the way from background to text, the same share as the overlay's
    // alpha: background 1 and text 0 give 0.92.
    const auto mix = [](double b, double t) { return std::clamp(b + (t - b) * 0.08, 0.0, 1.0); };
    out.effectiveBackground = RGBAColor{mix(base.r, text.r), mix(base.g, text.g), mix(base.b, text.b), 1};
    // Contrast is measured against the mixed colour, which is what lies behind the text once the
    // overlay is drawn. If it is too low, black or white takes over, whichever contrasts more,
    // with black on a tie.
    if (out.foreground.contrastRatio(out.effectiveBackground) < 4.5) {
        const double black = RGBAColor::black().contrastRatio(out.effectiveBackground);
        const double white = RGBAColor::white().contrastRatio(out.effectiveBackground);
        out.foreground = black >= white ? RGBAColor::black() : RGBAColor::white();
    }
    return out;
}

} // namespace qelt
