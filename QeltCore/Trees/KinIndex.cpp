/*
 * Gives the members of a tree dense int indices, their positions in tree.order, and answers couple
 * questions on flat arrays. The constructor resolves the parent and spouse ids once, with -1 for a
 * link that leads to no record, and inverts the parent links into child lists. couples() picks
 * mutual partners from these arrays, and hiddenCoParents() takes that result to find lone
 * co-parents. The person pointers lead into the tree's own hash, so the tree must outlive the
 * index and stay unchanged meanwhile.
 */
#include "Trees/KinIndex.h"

namespace qelt {

KinIndex::KinIndex(const KinTree& tree) : tree(tree)
{
    const int n = int(tree.order.size());
    at.reserve(n);
    person.assign(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
        at.insert(tree.order[size_t(i)], i);
        const auto it = tree.byId.constFind(tree.order[size_t(i)]);
        if (it != tree.byId.cend())
            person[size_t(i)] = &*it;
    }
    // Links need a second pass: find() reads at and person, and a child may stand before its
    // parent in the order.
    father.assign(size_t(n), -1);
    mother.assign(size_t(n), -1);
    spouse.assign(size_t(n), -1);
    children.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const KinPerson* p = person[size_t(i)];
        if (!p)
            continue;
        father[size_t(i)] = find(p->fatherId);
        mother[size_t(i)] = find(p->motherId);
        spouse[size_t(i)] = find(p->spouseId);
        if (father[size_t(i)] >= 0)
            children[size_t(father[size_t(i)])].push_back(i);
        // One id given as both father and mother must not list the child twice.
        if (mother[size_t(i)] >= 0 && mother[size_t(i)] != father[size_t(i)])
            children[size_t(mother[size_t(i)])].push_back(i);
    }
}

int KinIndex::find(const std::optional<QString>& id) const
{
    if (!id)
        return -1;
    const auto it = at.constFind(*id);
    // An id that is in the order but has no record also gives -1, so a result of 0 or more can be
    // dereferenced through person.
    return it == at.cend() || !person[size_t(*it)] ? -1 : *it;
}

std::vector<std::pair<int, int>> KinIndex::couples() const
{
    const int n = size();
    // The smaller index leads, so both directions share a key: with n = 10, (3, 7) and (7, 3) both
    // give 37.
    auto key = [n](int a, int b) { return a < b ? quint64(a) * quint64(n) + quint64(b) : quint64(b) * quint64(n) + quint64(a); };
    // Co-parent tally, pairs in the order first met, indexed by member.
    struct Pair {
        int a, b, children;
    };
    std::vector<Pair> pairs;
    QHash<quint64, int> pairAt;
    std::vector<std::vector<int>> pairsOf;
    pairsOf.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int f = father[size_t(i)], m = mother[size_t(i)];
        if (!person[size_t(i)] || f < 0 || m < 0 || f == m)
            continue;
        const quint64 k = key(f, m);
        const auto found = pairAt.constFind(k);
        if (found != pairAt.cend()) {
            ++pairs[size_t(*found)].children;
            continue;
        }
        // pairs.size() is the index the new pair is about to get, so these three lines must run
        // before the push_back.
        pairAt.insert(k, int(pairs.size()));
        pairsOf[size_t(f)].push_back(int(pairs.size()));
        pairsOf[size_t(m)].push_back(int(pairs.size()));
        pairs.push_back({f, m, 1});
    }
    constexpr int unknown = -2;
    std::vector<int> best(size_t(n), unknown);
    auto bestPartner = [&](int i) {
        int& result = best[size_t(i)];
        if (result != unknown)
            return result;
        result = -1;
        if (!person[size_t(i)])
            return result;
        // A spouse link that resolves beats any number of shared children.
        if (spouse[size_t(i)] >= 0)
            return result = spouse[size_t(i)];
        int bestCount = -1;
        for (int p : pairsOf[size_t(i)]) {
            const Pair& pair = pairs[size_t(p)];
            const int other = pair.a == i ? pair.b : pair.a;
            const KinPerson* candidate = person[size_t(other)];
            // A co-parent who names someone else as spouse is no candidate, even if that id has no
            // record.
            if (candidate->spouseId && *candidate->spouseId != tree.order[size_t(i)])
                continue;
            // More shared children win; a tie goes to the smaller id, so the choice does not hang
            // on the member order.
            if (result < 0 || pair.children > bestCount ||
                (pair.children == bestCount && tree.order[size_t(other)] < tree.order[size_t(result)])) {
                result = other;
                bestCount = pair.children;
            }
        }
        return result;
    };
    std::vector<std::pair<int, int>> out;
    QSet<quint64> seen;
    for (int i = 0; i < n; ++i) {
        const int partner = bestPartner(i);
        // The choice must be mutual: if A picks B but B picks C, A and B form no couple.
        if (partner < 0 || bestPartner(partner) != i)
            continue;
        if (seen.contains(key(i, partner)))
            continue;
        seen.insert(key(i, partner));
        // A man goes first beside a partner who is not male; otherwise the one earlier in the
        // order does.
        const bool partnerFirst =
            person[size_t(partner)]->gender == KinGender::male && person[size_t(i)]->gender != KinGender::male;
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
        // The raw optionals are tested here, so a parent or spouse id without a record still keeps
        // the person shown.
        if (!p || p->id == tree.egoId || p->spouseId || member[size_t(i)] || p->fatherId || p->motherId)
            continue;
        const auto& kids = children[size_t(i)];
        if (kids.empty())
            continue;
        bool all = true;
        for (int c : kids) {
            if (!person[size_t(c)]->fatherId) {
                all = false;
                break;
            }
            // A child whose other parent is unknown would lose its last shown link, so one such
            // child keeps this person visible.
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
