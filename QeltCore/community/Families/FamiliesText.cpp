/*
 * Words the family forms and picks one of two messages for a failed creation.
 */
#include "Families/FamiliesText.h"

#include "Api/APIError.h"
#include "Values/Trimming.h"

namespace qelt::FamiliesText {

QString createInfo(const QString& userLastName)
{
    return QStringLiteral("Создать фамилию можно только если она совпадает с вашей («") + userLastName
        + QStringLiteral("»). Вы автоматически станете её модератором.");
}

std::optional<QString> nameError(const QString& name)
{
    // Trimmed first, so a single letter among spaces is still too short.
    if (trimmed(name).size() < 2)
        return nameRequired;
    return std::nullopt;
}

QString createError(const std::exception_ptr& failure)
{
    if (!failure)
        return createFailed;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.status() == 403)
            return createForbidden;
        // Looks for a word stem in lower case, so "Совпадает" and "совпадать" both match whatever
        // the status. Other failures fall through to the general message.
        if (error.userMessage().toLower().contains(QStringLiteral("совпад")))
            return createForbidden;
    } catch (...) {
    }
    return createFailed;
}

QString moderationTitle(const QString& familyName) { return QStringLiteral("Модерация · ") + familyName; }

} // namespace qelt::FamiliesText
