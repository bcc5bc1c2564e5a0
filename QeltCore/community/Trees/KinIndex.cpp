/*
 * Resolves a kin tree's ids and links into int arrays, then works out on them who forms a couple
 * and which co-parents are to be hidden. The constructor fills the arrays and groups children by
 * parent; couples and hiddenCoParents only read them. The index keeps a reference to the tree and
 * pointers to its records, so the tree must outlive it unchanged. hiddenCoParents takes the pairs
 * that couples returned.
 */
#include "Trees/KinIndex.h"

namespace qelt {

KinIndex::KinIndex(const KinTree& tree) : tree(tree)
{
    const int n = int(tree.order.size());
    at.reserve(n);
    person.assign(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
        // An id that occurs twice in `order` ends up with its last index.
        at.insert(tree.order[size_t(i)], i);
        const auto it = tree.byId.constFind(tree.order[size_t(i)]);
        if (it != tree.byId.cend())
            person[size_t(i)] = &*it;
    }
    father.assign(size_t(n), -1);
    mother.assign(size_t(n), -1);
    spouse.assign(size_t(n), -1);
    flags.assign(size_t(n), 0);
    childStart.assign(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        const KinPerson* p = person[size_t(i)];
        if (!p)
            continue;
        // find reads both `at` and `person`, so the first loop must have finished before a link is
        // resolved.
        father[size_t(i)] = find(p->fatherId);
        mother[size_t(i)] = find(p->motherId);
        spouse[size_t(i)] = find(p->spouseId);
        // The has-flags tell that a link is written in the record, even where it resolved to -1.
        flags[size_t(i)] = (p->fatherId ? hasFather : 0) | (p->motherId ? hasMother : 0) |
                           (p->spouseId ? hasSpouse : 0) | (p->gender == KinGender::male ? male : 0) |
                           (p->gender == KinGender::female ? female : 0);
        if (father[size_t(i)] >= 0)
            ++childStart[size_t(father[size_t(i)]) + 1];
        // A person named as both parents is counted once, and the fill below applies the same
        // test, or the offsets would not match.
        if (mother[size_t(i)] >= 0 && mother[size_t(i)] != father[size_t(i)])
            ++childStart[size_t(mother[size_t(i)]) + 1];
    }
    // Counts become offsets: two children of person 0 and one of person 1 turn 0, 2, 1 into 0, 2,
    // 3.
    for (int i = 0; i < n; ++i)
        childStart[size_t(i) + 1] += childStart[size_t(i)];
    childList.resize(size_t(childStart[size_t(n)]));
    // The next free slot of each parent; going through persons by rising index keeps children in
    // tree order.
    std::vector<int> fill(childStart.begin(), childStart.end() - 1);
    for (int i = 0; i < n; ++i) {
        if (father[size_t(i)] >= 0)
            childList[size_t(fill[size_t(father[size_t(i)])]++)] = i;
        if (mother[size_t(i)] >= 0 && mother[size_t(i)] != father[size_t(i)])
            childList[size_t(fill[size_t(mother[size_t(i)])]++)] = i;
    }
}

// Gives -1 for no id, for an id outside `order` and for one that has no record.
int KinIndex::find(const std::optional<QString>& id) const
{
    if (!id)
        return -1;
    const auto it = at.constFind(*id);
    return it == at.cend() || !person[size_t(*it)] ? -1 : *it;
}

std::vector<std::pair<int, int>> KinIndex::couples() const
{
    const int n = size();
    // Co-parent tally, pairs in the order first met, chained per member on int arrays:
    // a person has only a few pairs, so a scan beats a hashed pair key.
    struct Pair {
        int a, b, children;
        int nextA = -1, nextB = -1; // the member's next pair
    };
    std::vector<Pair> pairs;
    std::vector<int> firstPair(size_t(n), -1), lastPair(size_t(n), -1);
    // A pair lies in the chains of both its members, so the link to follow depends on whose chain
    // is walked. The two members always differ, as f == m is skipped below.
    auto next = [&](int p, int member) -> int& { return pairs[size_t(p)].a == member ? pairs[size_t(p)].nextA : pairs[size_t(p)].nextB; };
    auto chain = [&](int member, int p) {
        if (lastPair[size_t(member)] < 0)
            firstPair[size_t(member)] = p;
        else
            next(lastPair[size_t(member)], member) = p;
        lastPair[size_t(member)] = p;
    };
    for (int i = 0; i < n; ++i) {
        const int f = father[size_t(i)], m = mother[size_t(i)];
        if (!person[size_t(i)] || f < 0 || m < 0 || f == m)
            continue;
        int found = -1;
        // The father's chain is enough, since a pair is chained to both members; either role
        // matches.
        for (int p = firstPair[size_t(f)]; p >= 0; p = next(p, f))
            if (pairs[size_t(p)].a == m || pairs[size_t(p)].b == m) {
                found = p;
                break;
            }
        if (found >= 0) {
            ++pairs[size_t(found)].children;
            continue;
        }
        const int p = int(pairs.size());
        pairs.push_back({f, m, 1});
        chain(f, p);
        chain(m, p);
    }
    // Kept apart from -1, which is a finished answer: nobody.
    constexpr int unknown = -2;
    std::vector<int> best(size_t(n), unknown);
    auto bestPartner = [&](int i) {
        int& result = best[size_t(i)];
        if (result != unknown)
            return result;
        result = -1;
        if (!person[size_t(i)])
            return result;
        // A resolved spouse link outranks any number of shared children.
        if (spouse[size_t(i)] >= 0)
            return result = spouse[size_t(i)];
        int bestCount = -1;
        for (int p = firstPair[size_t(i)]; p >= 0; p = next(p, i)) {
            const Pair& pair = pairs[size_t(p)];
            const int other = pair.a == i ? pair.b : pair.a;
            // A spouse link that resolved to i names i's id; any other is compared as text.
            if (has(other, hasSpouse) && spouse[size_t(other)] != i &&
                *person[size_t(other)]->spouseId != tree.order[size_t(i)])
                continue;
            // Most shared children win, and a tie goes to the smaller id: with counts 2, 3 and 3
            // the choice is between the last two.
            if (result < 0 || pair.children > bestCount ||
                (pair.children == bestCount && tree.order[size_t(other)] < tree.order[size_t(result)])) {
                result = other;
                bestCount = pair.children;
            }
        }
        return result;
    };
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) {
        // Only a mutual choice makes a couple. If A has three children with B and one with C, A
        // picks B, and C, who picks A, stays single.
        const int partner = bestPartner(i);
        if (partner < 0 || bestPartner(partner) != i)
            continue;
        // Partners choose each other, so the pair was taken at the lower index already.
        if (partner < i)
            continue;
        // A male partner comes first if the other is not male; otherwise the lower index leads.
        const bool partnerFirst =
            has(partner, male) && !has(i, male);
        out.emplace_back(partnerFirst ? partner : i, partnerFirst ? i : partner);
    }
    return out;
}

std::vector<char> KinIndex::hiddenCoParents(const std::vector<std::pair<int, int>>& couples) const
{
    const int n = size();
    std::vector<char> member(static_cast<size_t>(n), 0), hidden(static_cast<size_t>(n), 0);
    for (const auto& [a, b] : couples)
        member[size_t(a)] = member[size_t(b)] = 1;
    for (int i = 0; i < n; ++i) {
        const KinPerson* p = person[size_t(i)];
        if (!p || flags[size_t(i)] & (hasFather | hasMother | hasSpouse) || member[size_t(i)])
            continue;
        const auto kids = children(i);
        // `all` starts as true, so a childless person would be hidden without this test. Ego is
        // never hidden.
        if (kids.empty() || p->id == tree.egoId)
            continue;
        bool all = true;
        for (int c : kids) {
            if (!has(c, hasFather)) {
                all = false;
                break;
            }
            // The child must have another resolved parent, so that it still has someone to hang
            // under once this one is hidden.
            const int other = father[size_t(c)] == i ? mother[size_t(c)] : father[size_t(c)];
            if (other < 0 || other == i) {
                all = false;
                break;
            }
        }
        hidden[size_t(i)] = all;
    }
    return hidden;
}

} // namespace qelt
