#pragma once
// Card positions of a family's formal tree: one card per person, one row per
// generation, a person married in without parents in the partner's row beside the
// partner, each couple centred above the children it is first to reach, the subtrees
// of siblings side by side and separate families apart; and the geometry of the lines
// between cards.

#include "Trees/FamilyTree.h"

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <utility>

namespace qelt {

struct FormalTreeLayout {
    static constexpr double nodeW = 132;
    static constexpr double nodeH = 70;
    static constexpr double hGap = 28;
    static constexpr double vGap = 96;
    static constexpr double pad = 60;
    static constexpr double parentLineWidth = 2;
    static constexpr double spouseLineWidth = 2.5;
    static constexpr double minScale = 0.3;
    static constexpr double maxScale = 2.5;
    static constexpr double boundaryMargin = 300;

    struct Node {
        TreePerson person;
        QPointF pos;
        QRectF rect() const { return QRectF(pos, QSizeF(nodeW, nodeH)); }
        friend bool operator==(const Node&, const Node&) = default;
    };

    QHash<QString, Node> nodes;
    std::vector<TreeRelation> parentEdges;
    std::vector<TreeRelation> spouseEdges;
    QSizeF canvasSize;

    // Generations and columns are worked out on explicit stacks over int indices, so a
    // long or cyclic chain cannot exhaust the thread's stack.
    static FormalTreeLayout compute(const FamilyTree& tree);
    // Parent's bottom middle, down to the midline, across, down to the child's top middle.
    std::optional<std::array<QPointF, 4>> parentPolyline(const TreeRelation& relation) const;
    // Dashes 7 long every 12 from centre to centre.
    std::vector<std::pair<QPointF, QPointF>> spouseDashes(const TreeRelation& relation) const;
};

} // namespace qelt
