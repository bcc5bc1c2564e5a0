#pragma once
// The quoted block at the top of a bubble that answers another message: a bar, the
// quoted sender, up to two lines of the quoted text (or the note that it was deleted),
// and the box of the quoted attachment: a picture of a photo or video, else the mark of
// its kind. The whole block is one hit area.

#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/FeedText.h"
#include "Chats/ChatMessage.h"

#include <QtGui/QImage>

#include <optional>

namespace qelt {

struct ReplyQuoteColors {
    QColor bar;
    QColor sender;     // tint at 90 %
    QColor quote;      // tint at 75 %
    QColor background; // tint at 8 %
    QColor tint;       // the colour of the bubble's content: the mark of the quoted attachment
    friend bool operator==(const ReplyQuoteColors&, const ReplyQuoteColors&) = default;
};

class ReplyQuote {
public:
    static constexpr double barWidth = 3, spacing = 6, verticalPadding = 4, trailingPadding = 6, radius = 6,
                            previewSide = 40;
    static inline const QString deletedText = QStringLiteral("Сообщение удалено");

    static ReplyQuoteColors colors(const KitColors& colors, bool mine);
    static QString quotedLine(const ChatMessage& message);
    // Whether the bubble shows a quote at all.
    static bool shows(const ChatMessage& message);
    // The quoted attachment the block shows in its box: the first one of a quoted
    // message that still exists, of any kind.
    static const Attachment* previewed(const ChatMessage& message);
    // The one of them whose picture is loaded: a photo or a video.
    static const Attachment* pictured(const ChatMessage& message);

    // Laid out for the width the bubble offers; the block takes all of it.
    // `preview`: the quoted attachment's picture when it has arrived.
    ReplyQuote(const ChatMessage& message, bool mine, const FeedStyle& style, double width, QImage preview = {});
    QSizeF size() const { return m_size; }
    // `backdrop`: the bubble's fill below the block.
    void paint(QPainter& painter, const QPointF& topLeft, const QColor& backdrop) const;
    int quoteLineCount() const { return m_quote.lineCount(); }
    // Relative to the block's top left.
    std::optional<QRectF> previewRect() const { return m_preview; }
    // The mark the box shows while it has no picture; empty without a box.
    const QString& previewSymbol() const { return m_symbol; }

private:
    ReplyQuoteColors m_colors;
    FeedTextBlock m_sender;
    FeedTextBlock m_quote;
    double m_senderHeight = 0;
    QSizeF m_size;
    std::optional<QRectF> m_preview;
    double m_textTop = 0; // the texts' offset below the top padding, centred beside a taller box
    QImage m_picture;
    QString m_symbol;
    double m_symbolScale = 1;
};

} // namespace qelt
