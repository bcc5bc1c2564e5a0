#pragma once
// Where a message's context menu goes: an optional reactions bar above the list of
// actions, beside the message and inside the visible area, preferring the space before
// (above) the message. Pure geometry.

#include <QtCore/QRectF>

#include <optional>

namespace qelt {

struct ContextMenuLayout103 {
    struct Layout {
        QRectF actions;
        std::optional<QRectF> reactions; // none without room or without a bar

        friend bool operator==(const Layout&, const Layout&) = default;
    };

    static constexpr double margin = 8;
    // Height of the area that the reactions bar never takes.
    static constexpr double reservedForActions = 60;
    static constexpr double reactionsGap = 8;
    static constexpr double anchorGap = 8;

    // A reactionsHeight of 0 asks for no bar.
    static Layout layout(const QRectF& bounds, const QRectF& anchor, double width, double actionsHeight,
                         double reactionsHeight);

    ContextMenuLayout103() = delete;
};

} // namespace qelt
