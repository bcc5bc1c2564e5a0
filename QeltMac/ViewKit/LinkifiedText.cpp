/*
 * Finds web addresses in plain text and shows them as clickable links in a rich text label. The
 * finder returns ranges in the original text with a normalised URL for each, and the formatter
 * escapes the text piece by piece around those ranges. A click goes to the label's own handler,
 * which starts out as the application-wide one and falls back to the desktop's.
 */
#include "ViewKit/LinkifiedText.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QDesktopServices>

namespace qelt {

namespace {

const QRegularExpression& candidatePattern()
{
    // Deliberately greedy: it runs to the next white space, angle bracket or quote, and
    // trimmedCandidate() then cuts the punctuation that belongs to the sentence.
    static const QRegularExpression pattern(QStringLiteral("(?:https?://|www\\.)[^\\s<>\"«»]*"),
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
    // the letter and not by the accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    const qsizetype start = finder.toPreviousBoundary();
    const QList<uint> codes = QStringView(text).mid(start, at - start).toUcs4();
    if (codes.isEmpty())
        return false;
    const uint first = codes.first();
    return QChar::isLetterOrNumber(first) || first == '/' || first == '@';
}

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
    // "x_(y)" has one bracket of each kind and keeps its last one; "x)" has one closer against no
    // opener and loses it.
    return s.count(last) > s.count(open);
}

QString trimmedCandidate(QString s)
{
    static const QString trailing = QStringLiteral(".,;:!?…'\"");
    // Both tests run again after each cut, so "x)." loses the full stop first and then the
    // bracket.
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
        // Position and length count characters of the original text, while the URL may be longer
        // by the added scheme.
        links.append({start, kept.size(), url});
    }
    return links;
}

QString LinkifiedText::attributed(const QString& text, std::optional<QColor> linkColor)
{
    return attributed(text, ChatLinks::find(text), linkColor);
}

QString LinkifiedText::attributed(const QString& text, const QList<TextLink>& links, std::optional<QColor> linkColor)
{
    const QString linkStyle = linkColor
        ? QStringLiteral("text-decoration: underline; color: %1;").arg(linkColor->name(QColor::HexArgb))
        : QStringLiteral("text-decoration: underline;");
    // Rich text would otherwise fold line breaks and runs of spaces.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    qsizetype done = 0;
    for (const TextLink& link : links) {
        const QUrl url(link.url, QUrl::StrictMode);
        // A skipped link leaves `done` where it was, so its text still comes out, escaped, with
        // the next plain piece.
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        const qsizetype end = link.location + link.length;
        // Inside the text, after the previous link, and on whole characters.
        if (link.location < done || link.length <= 0 || end > text.size())
            continue;
        // A range that starts or ends between the halves of a surrogate pair would tear one
        // character in two.
        if (text.at(link.location).isLowSurrogate() || (end < text.size() && text.at(end).isLowSurrogate()))
            continue;
        html += text.mid(done, link.location - done).toHtmlEscaped();
        // The three values go in with a single arg() call, so percent sequences in the encoded URL
        // are not taken for placeholders.
        html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                    .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), linkStyle,
                         text.mid(link.location, link.length).toHtmlEscaped());
        done = end;
    }
    html += text.mid(done).toHtmlEscaped();
    html += QStringLiteral("</span>");
    return html;
}

namespace {

std::function<void(const QUrl&)>& applicationOpen()
{
    static std::function<void(const QUrl&)> open;
    return open;
}

} // namespace

void LinkifiedText::setApplicationOpenURL(std::function<void(const QUrl&)> open)
{
    applicationOpen() = std::move(open);
}

void LinkifiedText::openWithApplication(const QUrl& url)
{
    // Looked up at each click, so a handler set after a label was made still reaches it.
    if (applicationOpen())
        applicationOpen()(url);
    else
        QDesktopServices::openUrl(url);
}

LinkifiedText::LinkifiedText(const QString& string, std::optional<QColor> linkColor, QWidget* parent)
    : QLabel(parent)
    , m_open(&LinkifiedText::openWithApplication)
{
    setTextFormat(Qt::RichText);
    // With this off the label emits linkActivated instead of opening the link itself, which lets
    // `m_open` decide.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setText(attributed(string, linkColor));
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_open)
            m_open(QUrl(link, QUrl::StrictMode));
    });
}

} // namespace qelt
