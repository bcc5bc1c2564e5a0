#pragma once
// The line of reaction chips under a bubble: one capsule per emoji, with the count when
// two or more members chose it, tinted when the user is among them.

#include "ChatFeed/FeedStyle.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QRectF>

#include <optional>
#include <vector>

namespace qelt {

struct ReactionChip {
    QString emoji;
    qsizetype count = 0;
    bool mine = false;
    QRectF frame; // relative to the row's top left
    // The chip that stands for the emojis past the cap; not a button.
    bool overflow = false;
    QString label() const;
    friend bool operator==(const ReactionChip&, const ReactionChip&) = default;
};

struct ReactionsRow {
    static constexpr double height = 22, padding = 7, spacing = 4, innerSpacing = 2;
    // The server decides what a reaction key holds: past these, chips are summed up in one
    // "+N" chip and keys too long to be an emoji are left out, so a message cannot grow
    // the feed without bound.
    static constexpr int maxChips = 12;
    static constexpr int maxEmojiLength = 32;

    // The emojis in the order of their Unicode scalars after canonical composition.
    static std::vector<QString> order(const ChatMessage::Reactions& reactions);
    // The chips laid out from the left; chips past `maxWidth` are not placed.
    static std::vector<ReactionChip> layout(const ChatMessage::Reactions& reactions, const std::optional<QString>& myId,
                                            const FeedStyle& style, double maxWidth);
    static QSizeF size(const std::vector<ReactionChip>& chips);
    static void paint(QPainter& painter, const std::vector<ReactionChip>& chips, const QPointF& topLeft,
                      const FeedStyle& style);
    // The emoji of the chip under a point relative to the row, if any.
    static std::optional<QString> emojiAt(const std::vector<ReactionChip>& chips, const QPointF& point);
};

} // namespace qelt
