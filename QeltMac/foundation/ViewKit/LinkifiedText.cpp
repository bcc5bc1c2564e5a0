/*
 * Turns plain text and a list of link ranges into escaped HTML for a label and, under a line
 * limit, shortens it to fit. The fit is found by trial: a candidate is built, laid out in a
 * throwaway document at the label's width, and its lines are counted. Resizes, font changes and
 * new limits all go through showAt, which rebuilds the text only when the width differs from the
 * last one used, so a change of anything else must first reset m_shownWidth to -1.
 */
#include "ViewKit/LinkifiedText.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QDesktopServices>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

QList<TextLink> LinkifiedText::shownLinks(const QString& text, const QList<TextLink>& links)
{
    QList<TextLink> shown;
    qsizetype done = 0;
    for (const TextLink& link : links) {
        const QUrl url(link.url, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        const qsizetype end = link.location + link.length;
        // Inside the text, after the previous link, and on whole characters.
        if (link.location < done || link.length <= 0 || end > text.size())
            continue;
        if (text.at(link.location).isLowSurrogate() || (end < text.size() && text.at(end).isLowSurrogate()))
            continue;
        shown.append(link);
        // Moves only past links that were kept, so a rejected link does not block a later one that
        // overlaps it.
        done = end;
    }
    return shown;
}

QString LinkifiedText::attributed(const QString& text, const QList<TextLink>& links, std::optional<QColor> linkColor)
{
    const QString linkStyle = linkColor
        ? QStringLiteral("text-decoration: underline; color: %1;").arg(linkColor->name(QColor::HexArgb))
        : QStringLiteral("text-decoration: underline;");
    // With pre-wrap the text's own line breaks and runs of spaces survive; HTML would collapse
    // them.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    qsizetype done = 0;
    for (const TextLink& link : shownLinks(text, links)) {
        const QUrl url(link.url, QUrl::StrictMode);
        html += text.mid(done, link.location - done).toHtmlEscaped();
        // All three values go in through one arg call, so a percent sequence inside the address or
        // the text, such as %20, is not taken for a placeholder.
        html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                    .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), linkStyle,
                         text.mid(link.location, link.length).toHtmlEscaped());
        done = link.location + link.length;
    }
    html += text.mid(done).toHtmlEscaped();
    html += QStringLiteral("</span>");
    return html;
}

LinkifiedText::LinkifiedText(const QString& string, const QList<TextLink>& links, std::optional<QColor> linkColor,
                             QWidget* parent)
    : QLabel(parent)
    , m_open([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setTextFormat(Qt::RichText);
    // Leaves clicks to linkActivated, and so to m_open; with external links on, QLabel would open
    // them itself.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_string = string;
    m_links = links;
    m_linkColor = linkColor;
    setText(attributed(string, links, linkColor));
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_open)
            m_open(QUrl(link, QUrl::StrictMode));
    });
}

namespace {

const QString ellipsis = QStringLiteral("…");

// The rich text laid out as the label lays it out at `width`.
struct Laid {
    int lines = 0;
    int height = 0;
};

Laid layOut(const QString& html, const QFont& font, Qt::Alignment alignment, int width)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(alignment);
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(html);
    // A negative text width would mean no wrapping at all, hence at least 1.
    doc.setTextWidth(std::max(1, width));
    Laid laid;
    // Asking for the size also finishes the layout, so the line counts read below are complete.
    laid.height = int(std::ceil(doc.documentLayout()->documentSize().height()));
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        laid.lines += block.layout() ? block.layout()->lineCount() : 0;
    return laid;
}

} // namespace

void LinkifiedText::setMaximumLines(int lines)
{
    m_maxLines = std::max(0, lines);
    setWordWrap(true);
    setAccessibleName(m_maxLines > 0 ? m_string : QString());
    m_shownWidth = -1;
    // showAt does nothing without a limit, so a text shortened earlier is made whole again here.
    if (m_maxLines == 0)
        setText(attributed(m_string, m_links, m_linkColor));
    showAt(contentsRect().width());
    updateGeometry();
}

QString LinkifiedText::htmlAt(int width) const
{
    const QString whole = attributed(m_string, m_links, m_linkColor);
    if (m_maxLines <= 0 || width <= 0 || layOut(whole, font(), alignment(), width).lines <= m_maxLines)
        return whole;
    // The longest beginning that, with «…» after it, still fits the lines; a link cut by it
    // keeps its address on the part shown.
    const auto cutAt = [&](qsizetype kept) {
        // A cut between the two halves of a surrogate pair moves back by one, leaving out the
        // whole character.
        if (kept > 0 && kept < m_string.size() && m_string.at(kept).isLowSurrogate())
            --kept;
        QString head = m_string.left(kept);
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        QList<TextLink> links;
        // Works on copies, as the length may shrink: with a head of 10 characters, a link at 6 of
        // length 20 becomes 4 long, and one at 10 is dropped.
        for (TextLink link : m_links) {
            if (link.location >= head.size())
                continue;
            link.length = std::min<qsizetype>(link.length, head.size() - link.location);
            links << link;
        }
        return attributed(head + ellipsis, links, m_linkColor);
    };
    // Binary search over the number of characters kept. The whole text is already known not to
    // fit, so the top is one less than its size.
    qsizetype low = 0, high = m_string.size() - 1;
    while (low < high) {
        // Rounds up so that the range shrinks on each pass: with low 3 and high 4 it tries 4,
        // whereas rounding down would try 3 again and never end. If no length fits, low stays 0
        // and only the ellipsis is shown.
        const qsizetype kept = (low + high + 1) / 2;
        if (layOut(cutAt(kept), font(), alignment(), width).lines <= m_maxLines)
            low = kept;
        else
            high = kept - 1;
    }
    return cutAt(low);
}

int LinkifiedText::heightForWidth(int width) const
{
    if (m_maxLines <= 0)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // The text is measured without the margins, which are added back to the height.
    const int inner = width - margins.left() - margins.right();
    return layOut(htmlAt(inner), font(), alignment(), inner).height + margins.top() + margins.bottom();
}

void LinkifiedText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showAt(contentsRect().width());
}

void LinkifiedText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width is the same but the line breaks are not; without the reset showAt would return
        // early.
        m_shownWidth = -1;
        showAt(contentsRect().width());
    }
}

void LinkifiedText::showAt(int width)
{
    if (m_maxLines <= 0 || width == m_shownWidth)
        return;
    m_shownWidth = width;
    setText(htmlAt(width));
}

} // namespace qelt
