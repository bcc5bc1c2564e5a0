#include "ChatInfo/ChatLinks.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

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
// Only a short window before the match is segmented, so a text with many links stays linear;
// the window widens while the character may begin before it (long runs of combining marks).
bool gluedBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return false;
    const auto glued = [](uint code) { return QChar::isLetterOrNumber(code) || code == '/' || code == '@'; };
    // Below U+0300 nothing extends a character, and prepending marks start at U+0600: the
    // unit before stands alone.
    const QChar before = text[at - 1];
    if (before.unicode() < 0x300 && (at == 1 || text[at - 2].unicode() < 0x600))
        return glued(before.unicode());
    qsizetype span = 32;
    qsizetype start = 0;
    for (;;) {
        const qsizetype from = std::max<qsizetype>(0, at - span);
        const QStringView window = text.sliced(from, at - from);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), int(window.size()));
        finder.setPosition(int(window.size()));
        const qsizetype local = finder.toPreviousBoundary();
        if (local > 0 || from == 0) {
            start = from + std::max<qsizetype>(0, local);
            break;
        }
        span *= 2;
    }
    const QList<uint> codes = text.sliced(start, at - start).toUcs4();
    return !codes.isEmpty() && glued(codes.first());
}

// The match without the punctuation that ends the sentence around it and without closing
// brackets it has more of than their openers. Counted once, so a long tail stays linear.
QStringView trimmedCandidate(QStringView s)
{
    static const QString trailing = QStringLiteral(".,;:!?…'\"");
    qsizetype round = 0, square = 0, curly = 0;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '(': --round; break;
        case ')': ++round; break;
        case '[': --square; break;
        case ']': ++square; break;
        case '{': --curly; break;
        case '}': ++curly; break;
        default: break;
        }
    }
    while (!s.isEmpty()) {
        const QChar last = s.back();
        qsizetype* excess = last == u')' ? &round : last == u']' ? &square : last == u'}' ? &curly : nullptr;
        if (excess && *excess > 0)
            --*excess;
        else if (excess || !trailing.contains(last))
            break;
        s.chop(1);
    }
    return s;
}

} // namespace

QList<TextLink> ChatLinks::find(const QString& text)
{
    QList<TextLink> links;
    if (text.isEmpty())
        return links;
    static const QString schemeMark = QStringLiteral("://");
    static const QString www = QStringLiteral("www.");
    // Every candidate holds one of these: most messages have neither and skip the pattern.
    if (!text.contains(schemeMark) && !text.contains(www, Qt::CaseInsensitive))
        return links;
    auto it = candidatePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        if (gluedBefore(text, start))
            continue;
        const QStringView kept = trimmedCandidate(QStringView(text).sliced(start, match.capturedLength()));
        const qsizetype scheme = kept.indexOf(schemeMark);
        QStringView rest = scheme >= 0 ? kept.sliced(scheme + 3) : kept;
        if (rest.startsWith(www, Qt::CaseInsensitive))
            rest = rest.sliced(4);
        if (rest.isEmpty() || (scheme < 0 && !rest.contains(u'.')))
            continue;
        QString url;
        if (kept.startsWith(www, Qt::CaseInsensitive))
            url = QStringLiteral("https://").append(kept);
        else if (scheme >= 0)
            url = kept.first(scheme).toString().toLower().append(kept.sliced(scheme));
        else
            url = kept.toString();
        links.append({start, kept.size(), url});
    }
    return links;
}

} // namespace qelt
