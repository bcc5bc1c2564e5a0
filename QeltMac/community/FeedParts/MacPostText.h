#pragma once
// A post's text as the feed and the channels show it, laid out once at a width and
// painted into a card: the body with its web links, then one card for each link to the
// service's own site, then one row for each source the author gave. The text rules
// split it; this only places and draws the pieces and says what lies under a point.
// Every click is an address for the caller to open.

#include "Text/TextLink.h"

#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace qelt {

struct KitColors;

class MacPostText {
public:
    static constexpr double spacing = 10, cardPadding = 12, cardMinHeight = 64, cardRadius = 14,
                            rowMinHeight = 44, rowRadius = 12;

    struct Style {
        QFont font;
        double lineSpacing = 0;
    };
    struct LinkCard {
        QUrl url;
        QString title, subtitle, button, symbol;
        // The title as shown: at most two lines, the last ending in «…» when it goes on.
        QStringList titleLines;
        QRectF rect;
    };
    struct SourceRow {
        QUrl url;
        QRectF rect;
        // The address's host, or «Источник» without one.
        QString toolTip;
    };

    // A web link inside the body: its address, its text and where its first line of it lies.
    struct BodyLink {
        QUrl url;
        QString text;
        QRectF rect;
    };

    MacPostText(const QString& text, double width, Style style);

    double width() const { return m_width; }
    double height() const { return m_height; }
    bool isEmpty() const { return m_height <= 0; }
    const QString& text() const { return m_text; }
    // What of the text the body shows: the text less its source lines and service links.
    const QString& shownText() const { return m_shownText; }
    QRectF bodyRect() const { return m_bodyRect; }
    const std::vector<LinkCard>& linkCards() const { return m_cards; }
    const std::vector<SourceRow>& sourceRows() const { return m_rows; }
    // The body's web links, in the text's order, in the block's own coordinates.
    std::vector<BodyLink> bodyLinks() const;

    // A point in the block's own coordinates.
    std::optional<QUrl> linkAt(QPointF point) const;
    QString toolTipAt(QPointF point) const;
    // The gap of the shown text nearest to a point over the body; none elsewhere.
    std::optional<int> cursorAt(QPointF point) const;
    // The gap nearest to a point anywhere (for a drag going past the body).
    int cursorNear(QPointF point) const;
    // `selection`, characters [from, to) of the shown text, is drawn behind them.
    void paint(QPainter& painter, QPointF origin, const KitColors& colors, const QColor& textColor,
               const QColor& linkColor, std::optional<std::pair<int, int>> selection = std::nullopt) const;

private:
    QString m_text;
    double m_width = 0;
    double m_height = 0;
    Style m_style;
    QString m_shownText;
    QRectF m_bodyRect;
    std::shared_ptr<QTextLayout> m_body;
    QList<TextLink> m_links;
    std::vector<LinkCard> m_cards;
    std::vector<SourceRow> m_rows;
};

} // namespace qelt
