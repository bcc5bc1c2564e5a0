#pragma once
// Russian texts of the family tree.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct TreeText {
    // The generation depth of the tree's visibility setting: "Никому", "1 колено",
    // "3 колена", "21 колен", "Всё дерево". Its own rule, not the general plural one.
    static QString kolenLabel(qint64 generations);
    // "По умолчанию (как у фамилии)" when no depth is set, else kolenLabel of it.
    static QString visibilityLabel(std::optional<qint64> generations);
};

} // namespace qelt
