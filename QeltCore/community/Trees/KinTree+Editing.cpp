/*
 * Edits a family tree in memory: it hands out person ids, adds relatives around an anchor person,
 * swaps a parent and removes people together with the links that name them. People refer to each
 * other by id, and order and byId are the state these methods share. KinTreeEditor works on top of
 * KinTree: it calls addRelative or changeParent and then sets on the stored record what those do
 * not copy. An unknown anchor or person makes an add or a parent change return nullopt with the
 * tree untouched. The people returned are copies, so changing one does not change the tree.
 */
#include "Trees/KinTree.h"

#include "Values/Trimming.h"

#include <limits>

namespace qelt {

namespace {

// "+"/"-", then "0x" hex or decimal digits, ASCII only, within 64 bits.
std::optional<qint64> readPersonNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // A bare "0x" passes here and is then refused by the check for remaining text below.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate the magnitude as unsigned so that the minimum reads too.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Tests before multiplying, because quint64 arithmetic could pass the limit unnoticed.
        // With the limit 9223372036854775807 and 922337203685477580 read so far, a next digit 7
        // passes, while 8 gives (limit - 8) / 10 = 922337203685477579 and is refused.
        if (value > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    // The magnitude 2^63 has no positive qint64 to negate, so it is mapped to the minimum
    // directly.
    if (negative)
        return value == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                         : -qint64(value);
    return qint64(value);
}

// Decimal digits without a sign or leading zeros past the 64-bit range, as text.
QString bigDecimal(QStringView text)
{
    if (text.isEmpty())
        return {};
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return {};
    // The last digit stays even if it is zero, so "000" becomes "0" and not the empty text that
    // means no number.
    qsizetype start = 0;
    while (start + 1 < text.size() && text[start] == u'0')
        ++start;
    return text.mid(start).toString();
}

// Comparing by length first is right only because bigDecimal has cut the leading zeros: "99" is
// less than "100" although it sorts after it as text.
bool decimalLess(const QString& a, const QString& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Turns trailing nines into zeros and raises the digit before them, so "1299" becomes "1300". If
// there are only nines, a new 1 goes in front and "99" becomes "100".
QString decimalPlusOne(QString digits)
{
    qsizetype i = digits.size() - 1;
    while (i >= 0 && digits[i] == u'9') {
        digits[i] = u'0';
        --i;
    }
    if (i < 0)
        digits.prepend(u'1');
    else
        digits[i] = QChar(digits[i].unicode() + 1);
    return digits;
}

} // namespace

// Picks one more than the largest number found after "p", so gaps are not refilled: p2 and p7 give
// p8. Starting from 0 makes p1 the first id, and ids such as "ego" do not count. Nothing is
// reserved here, so the new person has to be stored before the next call or the same id comes out
// again.
QString KinTree::nextPersonId() const
{
    qint64 max = 0;
    QString bigMax; // digits of ids past the 64-bit range, looked at only once max is the top
    for (const QString& id : order) {
        if (!id.startsWith(u'p'))
            continue;
        const QString rest = trimmed(QStringView(id).mid(1));
        if (const auto value = readPersonNumber(rest)) {
            max = std::max(max, *value);
        } else {
            const QString big = bigDecimal(rest);
            if (!big.isEmpty() && (bigMax.isEmpty() || decimalLess(bigMax, big)))
                bigMax = big;
        }
    }
    if (max < std::numeric_limits<qint64>::max())
        return QStringLiteral("p") + QString::number(max + 1);
    // max + 1 does not fit: count on in decimal text so that the id stays unique.
    QString top = QString::number(max);
    if (!bigMax.isEmpty() && decimalLess(top, bigMax))
        top = bigMax;
    return QStringLiteral("p") + decimalPlusOne(top);
}

// Works on a copy of the anchor, so a case that changes the anchor has to write it back with put.
// The parent and spouse cases do so; the sibling and child cases only fill links of the new
// person, who is stored at the end.
std::optional<KinPerson> KinTree::addRelative(const QString& anchorId, KinRelation relation, const KinPerson& data)
{
    const auto found = byId.constFind(anchorId);
    if (found == byId.cend())
        return std::nullopt;
    KinPerson anchor = *found;

    KinPerson n;
    if (data.gender == KinGender::male || data.gender == KinGender::female)
        n.gender = data.gender;
    else if (relation == KinRelation::spouse)
        n.gender = KinGender::opposite(anchor.gender);
    else
        n.gender = gender(relation);
    n.id = nextPersonId();
    n.lastName = data.lastName;
    n.firstName = data.firstName;
    n.middleName = data.middleName;
    n.secondName = data.secondName;
    n.maidenName = data.maidenName;
    n.birthDate = data.birthDate;
    n.birthYearOnly = data.birthYearOnly;
    n.matchedUserId = data.matchedUserId;
    n.avatarUrl = data.avatarUrl;
    n.showBirthYearInTree = data.showBirthYearInTree;

    switch (relation) {
    case KinRelation::father:
    case KinRelation::adoptedfather:
        anchor.fatherId = n.id;
        anchor.fatherAdopted = relation == KinRelation::adoptedfather;
        put(anchor);
        break;
    case KinRelation::mother:
    case KinRelation::adoptedmother:
        anchor.motherId = n.id;
        anchor.motherAdopted = relation == KinRelation::adoptedmother;
        put(anchor);
        break;
    case KinRelation::brother:
    case KinRelation::sister:
        n.fatherId = anchor.fatherId;
        n.motherId = anchor.motherId;
        break;
    case KinRelation::stepbrother:
    case KinRelation::stepsister:
        // A step-sibling shares one parent: the father if the anchor has one, otherwise the
        // mother.
        if (anchor.fatherId)
            n.fatherId = anchor.fatherId;
        else
            n.motherId = anchor.motherId;
        break;
    case KinRelation::son:
    case KinRelation::daughter:
    case KinRelation::adoptedson:
    case KinRelation::adopteddaughter: {
        const bool adopted = relation == KinRelation::adoptedson || relation == KinRelation::adopteddaughter;
        // The spouse becomes the other parent only if its record exists, so an id that points
        // nowhere is not passed on to the child.
        const bool spouse = anchor.spouseId && byId.contains(*anchor.spouseId);
        // Any gender other than female puts the anchor in the father slot.
        if (anchor.gender == KinGender::female) {
            n.motherId = anchor.id;
            n.motherAdopted = adopted;
            if (spouse)
                n.fatherId = anchor.spouseId;
        } else {
            n.fatherId = anchor.id;
            n.fatherAdopted = adopted;
            if (spouse)
                n.motherId = anchor.spouseId;
        }
        break;
    }
    case KinRelation::spouse:
        anchor.spouseId = n.id;
        n.spouseId = anchor.id;
        put(anchor);
        // The anchor's children get the new spouse as their other parent: where the anchor is the
        // father, n becomes the mother, and the reverse. An unset link equals no id, so people
        // without parents are not touched.
        for (const QString& pid : order) {
            auto it = byId.find(pid);
            if (it == byId.end())
                continue;
            if (it->fatherId == anchor.id)
                it->motherId = n.id;
            else if (it->motherId == anchor.id)
                it->fatherId = n.id;
        }
        break;
    }
    put(n);
    return n;
}

// The flag father selects the slot that is emptied, while relation selects the slot addRelative
// fills, so callers have to pass a matching pair.
std::optional<KinPerson> KinTree::changeParent(const QString& personId, bool father, KinRelation relation,
                                               const KinPerson& data)
{
    auto it = byId.find(personId);
    if (it == byId.end())
        return std::nullopt;
    std::optional<QString> former;
    if (father) {
        former = it->fatherId;
        it->fatherId.reset();
        it->fatherAdopted = false;
    } else {
        former = it->motherId;
        it->motherId.reset();
        it->motherAdopted = false;
    }
    auto added = addRelative(personId, relation, data);
    // Runs last, because the former parent would count as attached while personId still pointed to
    // it. The new id is drawn before the removal, so replacing p7, the highest id, gives p8 and
    // does not reuse p7.
    dropIfUnattached(former);
    return added;
}

// Removes a person whom nothing ties to the tree any more. The ego stays, as does anyone with a
// parent, a spouse, a matched account or a child.
void KinTree::dropIfUnattached(const std::optional<QString>& id)
{
    if (!id || *id == egoId)
        return;
    const auto it = byId.constFind(*id);
    if (it == byId.cend())
        return;
    if (it->fatherId || it->motherId || it->spouseId || it->matchedUserId)
        return;
    for (const KinPerson& p : byId)
        if (p.fatherId == *id || p.motherId == *id)
            return;
    removePerson(*id);
}

// Takes the record out and then clears the links that name it, along with the adopted flag of that
// slot, so that the flag does not outlast its parent. The ego is refused.
void KinTree::removePerson(const QString& id)
{
    if (id == egoId)
        return;
    removeRecord(id);
    for (const QString& pid : order) {
        // Uses find because operator[] would create an empty record for an id that order lists but
        // byId lacks.
        auto it = byId.find(pid);
        if (it == byId.end())
            continue;
        if (it->fatherId == id) {
            it->fatherId.reset();
            it->fatherAdopted = false;
        }
        if (it->motherId == id) {
            it->motherId.reset();
            it->motherAdopted = false;
        }
        if (it->spouseId == id)
            it->spouseId.reset();
    }
}

// Replaces the editable fields outright, so an empty name in the edit clears the stored one.
// Parent and spouse links stay as they are.
void KinPerson::apply(const KinPersonEdit& edit)
{
    lastName = edit.lastName;
    firstName = edit.firstName;
    middleName = edit.middleName;
    secondName = edit.secondName;
    maidenName = edit.maidenName;
    gender = edit.gender;
    visibilityKolen = edit.visibilityKolen;
    birthDate = edit.birthDate;
    birthYearOnly = edit.birthYearOnly;
    showBirthYearInTree = edit.showBirthYearInTree;
    // Without a picked account the earlier match is kept, and a picked avatar is ignored.
    if (edit.pickedUserId) {
        matchedUserId = edit.pickedUserId;
        if (edit.pickedAvatarUrl)
            avatarUrl = edit.pickedAvatarUrl;
    }
    placeholder = false;
}

std::optional<KinPerson> KinTreeEditor::add(KinRelation relation, const QString& anchorId, const KinPerson& data,
                                            KinTree& tree)
{
    const KinPerson* anchor = tree.get(anchorId);
    if (!anchor)
        return std::nullopt;
    const bool sibling = relation == KinRelation::brother || relation == KinRelation::stepbrother ||
                         relation == KinRelation::sister || relation == KinRelation::stepsister;
    // Siblings are tied together only through shared parents, so an anchor with none first gets a
    // placeholder father. For a lone ego this gives, say, p1 as father and p2 as brother, with ego
    // and p2 both pointing to p1. The anchor pointer is not used after this insertion; the next
    // call looks the anchor up again by id.
    if (sibling && !anchor->fatherId && !anchor->motherId) {
        KinPerson placeholderData;
        placeholderData.gender = KinGender::male;
        if (const auto father = tree.addRelative(anchorId, KinRelation::father, placeholderData))
            tree.byId[father->id].placeholder = true;
    }
    const auto added = tree.addRelative(anchorId, relation, data);
    if (!added)
        return std::nullopt;
    // addRelative does not copy visibilityKolen, so it is set on the stored record. The result is
    // then read from the tree again, because added is an earlier copy.
    if (data.visibilityKolen)
        tree.byId[added->id].visibilityKolen = data.visibilityKolen;
    return tree.byId.value(added->id);
}

std::optional<KinPerson> KinTreeEditor::changeParent(const QString& personId, bool father, KinRelation relation,
                                                     const KinPerson& data, KinTree& tree)
{
    const auto added = tree.changeParent(personId, father, relation, data);
    if (!added)
        return std::nullopt;
    auto it = tree.byId.find(added->id);
    if (it == tree.byId.end())
        return added;
    if (data.visibilityKolen)
        it->visibilityKolen = data.visibilityKolen;
    return *it;
}

void KinTreeEditor::apply(const KinPersonEdit& edit, const QString& id, KinTree& tree)
{
    auto it = tree.byId.find(id);
    if (it == tree.byId.end())
        return;
    it->apply(edit);
}

} // namespace qelt
