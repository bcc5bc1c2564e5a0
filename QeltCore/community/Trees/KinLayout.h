#pragma once
// The kin tree laid out: one card per shown person, partners sharing a unit, units in
// rows by generation (ancestors lower, y downward), spread like a tidy tree with every
// parent unit centred over its child units. A pure computation on a tree value.

#include "Trees/KinTree.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <array>
#include <vector>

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

    // The same cards by index, as compute() leaves them, so that a scene is drawn without
    // looking an id up per card, frame and branch. The scene reads them only while the
    // keyed fields above and the tree's records are still the ones compute() saw; a
    // layout or tree changed by hand takes the keyed path.
    struct Cards {
        std::vector<QString> ids;      // per person of the tree's order
        std::vector<QPointF> topLeft;  // as in `topLeft`, for persons with a card
        // The person's gender: the shared word, else the text in its record in `records`
        // (which stays in place while `records` holds it), "unspecified" without a record.
        std::vector<const QString*> gender;
        std::vector<QString> unitIds;  // per unit, as `unitById` keys it
        std::vector<std::array<int, 2>> unitCards; // per unit: its members' persons, -1 for none
        struct Edge {
            int unit = -1;
            int child = -1;
            int via = -1;
        };
        std::vector<Edge> edges;       // per edge
        // A person id that reads like a unit id ("u3") shares its branch dot: keyed path.
        bool idsLikeUnitIds = false;
        // Every card at full size, made as a scene makes its boxes (same table, same order):
        // a scene copies it and sets the values instead of hashing every id again.
        QHash<QString, QRectF> rects;
        // Shared with the fields and the tree compute() read, to tell whether they changed.
        QHash<QString, QPointF> keyedTopLeft;
        QHash<QString, KinUnit> keyedUnits;
        QHash<QString, KinPerson> records;
    } cards;

    // Walks and placement run on explicit stacks over int indices, so a long or
    // malformed chain of generations cannot exhaust the thread's stack.
    static KinLayout compute(const KinTree& tree, bool asReference);
    static double unitWidth(const KinUnit& unit) { return unit.members.size() == 2 ? 322 : 150; }
    std::optional<QRectF> cardRect(const QString& personId) const;
};

} // namespace qelt
