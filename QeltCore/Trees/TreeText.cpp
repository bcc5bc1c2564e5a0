/*
 * Words a generation depth in Russian, settling the two special depths, 0 and 99 or more, before
 * the number forms.
 */
#include "Trees/TreeText.h"

namespace qelt {

QString TreeText::kolenLabel(qint64 generations)
{
    if (generations == 0)
        return QStringLiteral("Никому");
    if (generations >= 99)
        return QStringLiteral("Всё дерево");
    if (generations == 1)
        return QStringLiteral("1 колено");
    // The last digit plays no part: 21 gives "21 колен", though general plural rules would ask for
    // "колено".
    if (generations >= 5)
        return QString::number(generations) + QStringLiteral(" колен");
    // 2 to 4, and the nonsense negative depths.
    return QString::number(generations) + QStringLiteral(" колена");
}

QString TreeText::visibilityLabel(std::optional<qint64> generations)
{
    if (!generations)
        return visibilityDefault;
    return kolenLabel(*generations);
}

} // namespace qelt
