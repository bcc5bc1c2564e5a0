/*
 * Gathers one person and the closest relatives out of a kin tree, and words the titles, labels and
 * breadcrumbs shown for them. make() takes copies, so the text methods work without the tree;
 * breadcrumbs() looks its names up in the tree it is given.
 */
#include "Trees/RelativesFocus.h"

#include "Trees/TreeText.h"

namespace qelt {

std::optional<RelativesFocus> RelativesFocus::make(const KinTree& tree, const std::optional<QString>& focusId)
{
    // No focus id means the ego; an id without a record gives none below.
    const QString id = focusId.value_or(tree.egoId);
    const KinPerson* person = tree.get(id);
    if (tree.byId.isEmpty() || !person)
        return std::nullopt;
    RelativesFocus f;
    f.person = *person;
    f.isEgo = id == tree.egoId;
    // A link to a person who has no record gives none, just as a missing link does.
    auto copy = [&](const std::optional<QString>& link) -> std::optional<KinPerson> {
        const KinPerson* p = tree.get(link);
        return p ? std::optional(*p) : std::nullopt;
    };
    f.spouse = copy(person->spouseId);
    f.father = copy(person->fatherId);
    f.mother = copy(person->motherId);
    f.siblings = tree.siblingsOf(id);
    f.children = tree.childrenOf(id);
    return f;
}

QString RelativesFocus::title() const
{
    if (isEgo)
        return TreeText::myFamily;
    return person.firstName.isEmpty() ? person.lastName : person.firstName;
}

QString RelativesFocus::headerName() const
{
    const QString name = person.fio();
    if (!name.isEmpty())
        return name;
    return isEgo ? TreeText::you : TreeText::dash;
}

std::optional<QString> RelativesFocus::headerYear() const
{
    const auto year = person.birthYear();
    return year ? std::optional(QString::number(*year)) : std::nullopt;
}

QString RelativesFocus::fatherLabel() const
{
    return person.fatherAdopted ? TreeText::adoptedFather : TreeText::father;
}

QString RelativesFocus::motherLabel() const
{
    return person.motherAdopted ? TreeText::adoptedMother : TreeText::mother;
}

QString RelativesFocus::cardSubtitle(const KinPerson& person, const std::optional<QString>& relLabel)
{
    // Only known parts are joined, so no separator is left dangling: label "Брат" and year 1950
    // give "Брат · р. 1950", the year alone "р. 1950".
    QStringList parts;
    if (relLabel)
        parts << *relLabel;
    if (const auto year = person.birthYear())
        parts << QStringLiteral("р. ") + QString::number(*year);
    if (person.placeholder)
        parts << TreeText::noData;
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString RelativesFocus::cardTitle(const KinPerson& person)
{
    const QString name = person.fio();
    return name.isEmpty() ? TreeText::dash : name;
}

std::vector<RelativesFocus::Crumb> RelativesFocus::breadcrumbs(const KinTree& tree, const std::vector<QString>& path)
{
    std::vector<Crumb> out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // The last value is true only for the end of the path: with two ids, i = 0 gives false and
        // i = 1 gives true.
        Crumb c{path[i], {}, i + 1 == path.size()};
        // A walk begun at another person (from the living tree) names that person first.
        if (i == 0 && path[i] == tree.egoId) {
            c.label = TreeText::you;
        } else if (const KinPerson* p = tree.get(path[i])) {
            c.label = p->firstName.isEmpty() ? p->lastName : p->firstName;
        } else {
            c.label = TreeText::dash;
        }
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace qelt
