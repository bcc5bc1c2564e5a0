#pragma once
// One person of the kin tree with the nearest relatives, and every text the relatives
// page shows of that focus, of the relatives' cards and of the trail of the walk.

#include "Trees/KinTree.h"

#include <optional>
#include <vector>

namespace qelt {

struct RelativesFocus {
    KinPerson person;
    bool isEgo = false;
    std::optional<KinPerson> spouse;
    std::optional<KinPerson> father;
    std::optional<KinPerson> mother;
    std::vector<KinPerson> siblings;
    std::vector<KinPerson> children;

    struct Crumb {
        QString id;
        QString label;
        bool isLast = false;
        friend bool operator==(const Crumb&, const Crumb&) = default;
    };

    // None when the tree holds nobody under the focus (the ego without one).
    static std::optional<RelativesFocus> make(const KinTree& tree, const std::optional<QString>& focusId);

    QString title() const;
    bool canDelete() const { return !isEgo; }
    QString headerName() const;
    std::optional<QString> headerYear() const;
    QString fatherLabel() const;
    QString motherLabel() const;

    static QString cardSubtitle(const KinPerson& person, const std::optional<QString>& relLabel);
    static QString cardTitle(const KinPerson& person);
    static std::vector<Crumb> breadcrumbs(const KinTree& tree, const std::vector<QString>& path);
};

} // namespace qelt
