/*
 * Picks the web links out of a message text. A regular expression proposes candidates; each one is
 * skipped when it is glued to the word before it, trimmed of closing punctuation, and dropped when
 * too little is left after the scheme. What remains is returned in text order, with its place in
 * the original text and a normalised url.
 */
#include "ChatInfo/ChatLinks.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

namespace qelt {

namespace {

// Compiled once; a const QRegularExpression is safe to match from several threads.
const QRegularExpression& candidatePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:https?://|www\\.)[^\\s<>\"«»]+"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Whether the composed character that ends just before `at` is a letter, a digit, "/" or "@".
bool gluedBefore(const QString& text, qsizetype at)
{
    if (at <= 0)
        return false;
    // Steps back over a whole grapheme, so a letter followed by a combining accent is judged by
    // the letter, not by the accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    const qsizetype start = finder.toPreviousBoundary();
    const QList<uint> codes = QStringView(text).mid(start, at - start).toUcs4();
    if (codes.isEmpty())
        return false;
    const uint first = codes.first();
    return QChar::isLetterOrNumber(first) || first == '/' || first == '@';
}

// Needs a non-empty string. "x_(y)" has one bracket of each kind and keeps its end; "x)" has a ")"
// without its "(" and loses it.
bool closesUnbalanced(const QString& s)
{
    const QChar last = s.back();
    QChar open;
    if (last == u')')
        open = u'(';
    else if (last == u']')
        open = u'[';
    else if (last == u'}')
        open = u'{';
    else
        return false;
    return s.count(last) > s.count(open);
}

QString trimmedCandidate(QString s)
{
    static const QString trailing = QStringLiteral(".,;:!?…'\"");
    // Repeats because endings stack: "x)." loses the dot first and the bracket on the next round.
    while (!s.isEmpty() && (trailing.contains(s.back()) || closesUnbalanced(s)))
        s.chop(1);
    return s;
}

} // namespace

QList<TextLink> ChatLinks::find(const QString& text)
{
    QList<TextLink> links;
    if (text.isEmpty())
        return links;
    auto it = candidatePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        if (gluedBefore(text, start))
            continue;
        const QString kept = trimmedCandidate(match.captured());
        const qsizetype scheme = kept.indexOf(QStringLiteral("://"));
        QString rest = scheme >= 0 ? kept.mid(scheme + 3) : kept;
        if (rest.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            rest = rest.mid(4);
        if (rest.isEmpty() || (scheme < 0 && !rest.contains(u'.')))
            continue;
        QString url = kept;
        if (url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            url.prepend(QStringLiteral("https://"));
        const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
        if (schemeEnd >= 0)
            url = url.left(schemeEnd).toLower() + url.mid(schemeEnd);
        links.append({start, kept.size(), url});
    }
    return links;
}

} // namespace qelt
