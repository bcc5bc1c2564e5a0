#pragma once
// The row that anchors a scrolled list's visible area, so that a change of the list keeps
// the reader's place: a channel shown like a chat and a post's discussion share it.

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt::ChannelChatTimeline {

struct Anchor {
    QString id;
    double y = 0; // from the top of the visible area to the top of the row
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The first id, in the given order, whose frame (relative to the visible area's top)
// reaches into a visible area of `height`; ids without a frame are skipped.
std::optional<Anchor> anchor(const std::vector<QString>& ids, const QHash<QString, QRectF>& frames, double height);

} // namespace qelt::ChannelChatTimeline
