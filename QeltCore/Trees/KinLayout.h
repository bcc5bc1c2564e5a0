#pragma once
// The kin tree laid out: one card per shown person, partners sharing a unit, units in
// rows by generation (ancestors lower, y downward), spread like a tidy tree with every
// parent unit centred over its child units. A pure computation on a tree value.

#include "Trees/KinTree.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace qelt {

struct KinUnit {
    QString id;
    QStringList members;
    qint64 gen = 0;
    double cx = 0; // centre in placement coordinates, before the final shift
    bool isCouple() const { return members.size() == 2; }
    friend bool operator==(const KinUnit&, const KinUnit&) = default;
};

struct KinEdge {
    QString parentUnitId;
    QString childId;
    std::optional<QString> viaParentId;
    friend bool operator==(const KinEdge&, const KinEdge&) = default;
};

struct KinLayout {
    static constexpr double cardW = 150;
    static constexpr double cardH = 66;
    static constexpr double coupleGap = 8;
    static constexpr double framePad = 7;
    static constexpr double hGap = 26;
    static constexpr double rowStep = 130;
    static constexpr double pad = 120;

    QHash<QString, QPointF> topLeft;
    std::vector<KinUnit> units;
    QHash<QString, QString> unitOf;
    QHash<QString, KinUnit> unitById;
    std::vector<KinEdge> edges;
    QSizeF canvasSize;
    QPointF egoCenter;

    // Walks and placement run on explicit stacks over int indices, so a long or
    // malformed chain of generations cannot exhaust the thread's stack.
    static KinLayout compute(const KinTree& tree, bool asReference);
    static double unitWidth(const KinUnit& unit) { return unit.members.size() == 2 ? 322 : 150; }
    std::optional<QRectF> cardRect(const QString& personId) const;
};

} // namespace qelt
