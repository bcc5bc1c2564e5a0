/*
 * Picks the Russian wording for a visibility depth and turns a caught failure of any type into an
 * upload error text.
 */
#include "Trees/TreeText.h"

#include "Api/APIError.h"
#include "Support/Error.h"

namespace qelt {

QString TreeText::kolenLabel(qint64 generations)
{
    if (generations == 0)
        return QStringLiteral("Никому");
    // Must precede the test for 5 and more: 98 gives "98 колен", 99 the whole tree.
    if (generations >= 99)
        return QStringLiteral("Всё дерево");
    if (generations == 1)
        return QStringLiteral("1 колено");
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

QString TreeText::uploadFailed(const std::exception_ptr& failure)
{
    QString detail;
    try {
        // Rethrowing lets the handlers pick the text by type, the first match winning. A null
        // pointer or an unknown type leaves the detail empty.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& e) {
        detail = e.userMessage();
    } catch (const Error& e) {
        detail = e.description();
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return uploadFailed(detail);
}

} // namespace qelt
