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

#include <cstddef>
#include <utility>
#include <vector>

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

    // Relations of one kind in the tree's order: places in the tree's own list, which the
    // layout shares, so a layout of thousands of lines copies none of their texts.
    class Edges {
    public:
        class const_iterator {
        public:
            using value_type = TreeRelation;
            using difference_type = std::ptrdiff_t;
            const_iterator() = default;
            const_iterator(const Edges* edges, size_t at) : m_edges(edges), m_at(at) {}
            const TreeRelation& operator*() const { return (*m_edges)[m_at]; }
            const TreeRelation* operator->() const { return &**this; }
            const_iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++m_at;
                return before;
            }
            friend bool operator==(const const_iterator&, const const_iterator&) = default;

        private:
            const Edges* m_edges = nullptr;
            size_t m_at = 0;
        };

        Edges() = default;
        Edges(QList<TreeRelation> relations, std::vector<qsizetype> at)
            : m_relations(std::move(relations)), m_at(std::move(at))
        {
        }
        size_t size() const { return m_at.size(); }
        bool empty() const { return m_at.empty(); }
        const TreeRelation& operator[](size_t i) const { return m_relations[m_at[i]]; }
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, m_at.size()}; }
        std::vector<TreeRelation> toVector() const { return {begin(), end()}; }

    private:
        QList<TreeRelation> m_relations;
        std::vector<qsizetype> m_at;
    };

    QHash<QString, Node> nodes;
    Edges parentEdges;
    Edges spouseEdges;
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
