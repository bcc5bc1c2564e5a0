#pragma once
// Text with its web addresses as clickable, underlined links: the builder of the
// rich text over the links the caller found, and the label that shows it.

#include "Text/TextLink.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtWidgets/QLabel>

#include <functional>
#include <optional>

namespace qelt {

class LinkifiedText : public QLabel {
    Q_OBJECT
public:
    LinkifiedText(const QString& string, const QList<TextLink>& links, std::optional<QColor> linkColor = std::nullopt,
                  QWidget* parent = nullptr);

    // The rich text of `text`: every character of it escaped and shown as written, with
    // links only where the caller's finder put them and the URL parser accepts the
    // address. No markup of the text's own ever reaches the label.
    static QString attributed(const QString& text, const QList<TextLink>& links, std::optional<QColor> linkColor);
    // The links the builder makes of `links`: those the URL parser accepts, inside the text,
    // after the one before and on whole characters. Texts painted without the label (posts,
    // comments, message bubbles) style only these, so an address that is no link stays plain.
    static QList<TextLink> shownLinks(const QString& text, const QList<TextLink>& links);

    // Where clicks go (the application's link handler, which its owner is given); the
    // system's handler by default.
    void setOpenURL(std::function<void(const QUrl&)> open) { m_open = std::move(open); }

    // Wraps onto at most `lines` lines at the label's width, the last ending with «…» when
    // more would follow, the links kept on the part shown; 0 lets the text take all it needs.
    // A screen reader hears the whole text.
    void setMaximumLines(int lines);

    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString htmlAt(int width) const;
    void showAt(int width);

    std::function<void(const QUrl&)> m_open;
    QString m_string;
    QList<TextLink> m_links;
    std::optional<QColor> m_linkColor;
    int m_maxLines = 0;
    int m_shownWidth = -1;
};

} // namespace qelt
