#include "ViewKit/LinkifiedText.h"

#include <QtGui/QDesktopServices>

namespace qelt {

QString LinkifiedText::attributed(const QString& text, const QList<TextLink>& links, std::optional<QColor> linkColor)
{
    const QString linkStyle = linkColor
        ? QStringLiteral("text-decoration: underline; color: %1;").arg(linkColor->name(QColor::HexArgb))
        : QStringLiteral("text-decoration: underline;");
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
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
        html += text.mid(done, link.location - done).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                    .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), linkStyle,
                         text.mid(link.location, link.length).toHtmlEscaped());
        done = end;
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
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setText(attributed(string, links, linkColor));
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_open)
            m_open(QUrl(link, QUrl::StrictMode));
    });
}

} // namespace qelt
