#pragma once
// A kin tree's persons as int indices with their links resolved once, so that the
// pairing and the layout never look an id up twice or scan the tree per person.

#include "Trees/KinTree.h"

#include <span>
#include <utility>
#include <vector>

namespace qelt {

struct KinIndex {
    explicit KinIndex(const KinTree& tree);

    const KinTree& tree;
    QHash<QString, int> at;                // index of each id of `order`
    std::vector<const KinPerson*> person;  // none for an id without a record
    std::vector<int> father, mother, spouse; // -1 unless the link names a person of the tree
    // What the later passes ask of each record, read once beside the indices: a record is
    // large, and going back to it per pass misses the cache.
    enum Flag : unsigned char { hasFather = 1, hasMother = 2, hasSpouse = 4, male = 8, female = 16 };
    std::vector<unsigned char> flags;
    bool has(int i, Flag flag) const { return flags[size_t(i)] & flag; }
    // By father or mother, in `order`: one flat array with offsets, not a vector per person.
    std::vector<int> childStart, childList;

    std::span<const int> children(int i) const
    {
        return {childList.data() + childStart[size_t(i)], childList.data() + childStart[size_t(i) + 1]};
    }

    int size() const { return int(person.size()); }
    int find(const std::optional<QString>& id) const;

    // KinTree::couples and hiddenCoParents on indices.
    std::vector<std::pair<int, int>> couples() const;
    std::vector<char> hiddenCoParents(const std::vector<std::pair<int, int>>& couples) const;
};

} // namespace qelt
