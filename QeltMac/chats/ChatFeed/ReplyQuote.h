#pragma once
// The quoted block at the top of a bubble that answers another message: a bar, the
// quoted sender, up to two lines of the quoted text (or the note that it was deleted),
// and a small picture of the quoted photo or video. The whole block is one hit area.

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
    // The quoted attachment the block previews: a photo or a video of a quoted message
    // that still exists.
    static const Attachment* previewed(const ChatMessage& message);

    // Laid out for the width the bubble offers; the block takes all of it.
    // `preview`: the quoted attachment's picture when it has arrived.
    ReplyQuote(const ChatMessage& message, bool mine, const FeedStyle& style, double width, QImage preview = {});
    QSizeF size() const { return m_size; }
    // `backdrop`: the bubble's fill below the block.
    void paint(QPainter& painter, const QPointF& topLeft, const QColor& backdrop) const;
    int quoteLineCount() const { return m_quote.lineCount(); }
    // Relative to the block's top left.
    std::optional<QRectF> previewRect() const { return m_preview; }

private:
    ReplyQuoteColors m_colors;
    FeedTextBlock m_sender;
    FeedTextBlock m_quote;
    double m_senderHeight = 0;
    QSizeF m_size;
    std::optional<QRectF> m_preview;
    QImage m_picture;
    bool m_video = false;
};

} // namespace qelt
