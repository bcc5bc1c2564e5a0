/*
 * Words a failure for the user by its dynamic type, the first matching case winning. The
 * exception_ptr form unpacks the failure and passes it to the other; what is no std::exception, or
 * no failure at all, gets the fixed text.
 */
#include "CommunityKit/CommunityText.h"

#include "Account/CommunityError.h"
#include "Api/APIError.h"
#include "Api/APIErrorCases.h"
#include "Support/Error.h"

namespace qelt::CommunityText {

QString error(const std::exception& failure)
{
    if (const auto* community = dynamic_cast<const CommunityError*>(&failure))
        return community->text();
    if (const auto* api = dynamic_cast<const APIError*>(&failure))
        return api->userMessage();
    if (const auto* refused = dynamic_cast<const ValidationError*>(&failure))
        return QStringLiteral("Ошибка: ") + refused->userMessage();
    return QStringLiteral("Ошибка: ") + unknownFailure;
}

QString error(const std::exception_ptr& failure)
{
    // Tested first, because rethrowing a null exception_ptr is undefined behaviour.
    if (!failure)
        return QStringLiteral("Ошибка: ") + unknownFailure;
    // Rethrowing is the standard way to reach the exception inside the pointer.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return error(caught);
    } catch (...) {
    }
    return QStringLiteral("Ошибка: ") + unknownFailure;
}

bool isCancellation(const std::exception_ptr& failure)
{
    return isCancellationOrAbort(failure);
}

} // namespace qelt::CommunityText
