/*
 * Works out the difference between two chat lists in stages, from cheap to costly: rows with equal
 * ids at both ends are compared in place, then a single row that rose or sank is recognised, and
 * only then is a hash table built for the rows between. Rows the table finds in both lists go
 * through longestIncreasing, which picks those that count as having stayed put. A new row lands in
 * at most one of inserted, updated and moved, with changed content outranking a change of place.
 */
#include "ChatList/ChatListChange.h"

#include <QtCore/QHash>

#include <algorithm>

namespace qelt {

std::vector<qsizetype> ChatListChange::touched() const
{
    std::vector<qsizetype> all;
    all.reserve(inserted.size() + updated.size() + moved.size());
    all.insert(all.end(), inserted.begin(), inserted.end());
    all.insert(all.end(), updated.begin(), updated.end());
    all.insert(all.end(), moved.begin(), moved.end());
    return all;
}

namespace {

bool differ(const ChatSummary& a, const ChatSummary& b) { return !ChatSummary::same(a, b); }

// The positions (into `seq`) of one longest strictly increasing run of values.
std::vector<bool> longestIncreasing(const std::vector<qsizetype>& seq)
{
    std::vector<size_t> tails;  // index into seq of the smallest tail of each length
    std::vector<qsizetype> previous(seq.size(), -1);
    for (size_t i = 0; i < seq.size(); ++i) {
        // Replacing a tail never lengthens a run, it only lets a smaller value end one. For {2, 0,
        // 1} the 0 takes the place of the 2 and the 1 is appended behind it, so the positions of 0
        // and 1 are kept and that of 2 is not.
        const auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&seq](size_t t, qsizetype value) { return seq[t] < value; });
        if (at != tails.begin())
            previous[i] = qsizetype(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(seq.size(), false);
    for (qsizetype i = tails.empty() ? -1 : qsizetype(tails.back()); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

} // namespace

ChatListChange ChatListChange::between(const std::optional<std::vector<ChatSummary>>& before,
                                       const std::optional<std::vector<ChatSummary>>& after)
{
    ChatListChange change;
    if (!before || !after)
        return change;
    const std::vector<ChatSummary>& a = *before;
    const std::vector<ChatSummary>& b = *after;
    change.whole = false;
    auto compare = [&](size_t ia, size_t ib) {
        if (differ(a[ia], b[ib]))
            change.updated.push_back(qsizetype(ib));
    };

    // The rows that kept their place at both ends.
    size_t p = 0;
    const size_t common = std::min(a.size(), b.size());
    while (p < common && a[p].id == b[p].id)
        compare(p, p), ++p;
    size_t ea = a.size();
    size_t eb = b.size();
    // The bounds against `p` keep a row already matched from the front from being matched again
    // from the back.
    while (ea > p && eb > p && a[ea - 1].id == b[eb - 1].id)
        compare(ea - 1, eb - 1), --ea, --eb;
    if (p == ea && p == eb)
        return change;

    // One row that rose or sank: the common case of a new message, without a table.
    if (ea - p == eb - p) {
        // With A B C before, C A B is a rise and B C A a sink; a swap of two neighbours fits both
        // and is taken as a rise.
        const size_t k = ea - p;
        bool up = b[p].id == a[ea - 1].id;
        for (size_t i = 1; up && i < k; ++i)
            up = b[p + i].id == a[p + i - 1].id;
        bool down = !up && b[eb - 1].id == a[p].id;
        for (size_t i = 0; down && i + 1 < k; ++i)
            down = b[p + i].id == a[p + i + 1].id;
        if (up || down) {
            const size_t movedTo = up ? p : eb - 1;
            const size_t movedFrom = up ? ea - 1 : p;
            const size_t updatedBefore = change.updated.size();
            compare(movedFrom, movedTo);
            if (change.updated.size() == updatedBefore)
                change.moved.push_back(qsizetype(movedTo));
            for (size_t i = 0; i < k; ++i) {
                const size_t ib = p + i;
                if (ib != movedTo)
                    compare(up ? ib - 1 : ib + 1, ib);
            }
            return change;
        }
    }

    // Holds the index of an old row until a new row claims it, then -1: a second claim shows a
    // repeated id, and what is still 0 or above at the end has left the list.
    QHash<QString, qsizetype> at;
    at.reserve(qsizetype(ea - p));
    for (size_t i = p; i < ea; ++i) {
        if (at.contains(a[i].id))
            return everything();
        at.insert(a[i].id, qsizetype(i));
    }
    std::vector<qsizetype> kept;  // indices into b of rows found in a
    std::vector<qsizetype> fromA; // and where they stood there
    std::vector<bool> changed;
    for (size_t j = p; j < eb; ++j) {
        const auto found = at.find(b[j].id);
        if (found == at.end()) {
            change.inserted.push_back(qsizetype(j));
            continue;
        }
        if (found.value() < 0)
            return everything(); // an id twice in the new list
        kept.push_back(qsizetype(j));
        fromA.push_back(found.value());
        changed.push_back(differ(a[size_t(found.value())], b[j]));
        found.value() = -1;
    }
    for (size_t i = p; i < ea; ++i)
        if (at.value(a[i].id) >= 0)
            change.removed << a[i].id;
    // `fromA` holds the old places in the new order. From A B C D to C X A B it is {2, 0, 1}: with
    // contents unchanged, C is moved, X inserted, D removed, and A and B go unnamed.
    const std::vector<bool> inOrder = longestIncreasing(fromA);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (changed[i])
            change.updated.push_back(kept[i]);
        else if (!inOrder[i])
            change.moved.push_back(kept[i]);
    }
    return change;
}

} // namespace qelt
