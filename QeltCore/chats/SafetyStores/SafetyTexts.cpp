/*
 * Puts together the Russian sentences that depend on a name, a target or a failure. Optional names
 * go through trimmedName, which turns a missing name and a blank one into the same empty string,
 * so one isEmpty test picks the nameless wording. Failures come as exception pointers, and
 * apiError finds out whether an APIError is inside before errorText or reportError chooses the
 * words.
 */
#include "SafetyStores/SafetyTexts.h"

#include "Api/APIError.h"
#include "Chats/ChatRecordText.h"

namespace qelt {

namespace {

QString trimmedName(const std::optional<QString>& name)
{
    return name ? ChatRecordText::trimmedSpacesAndTabs(*name) : QString();
}

// An exception_ptr can be inspected only by rethrowing it. The caught error is copied into the
// caller's holder so that the returned pointer outlives the catch block; it is valid as long as
// the holder is. The holder must come in empty, since its content is what decides the result.
const APIError* apiError(const std::exception_ptr& failure, std::optional<APIError>& holder)
{
    if (!failure)
        return nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        holder = error;
    } catch (...) {
    }
    return holder ? &*holder : nullptr;
}

} // namespace

QString SafetyTexts::reportSubtitle(const ReportTarget& target)
{
    switch (target.type) {
    case ReportTargetType::message: return QStringLiteral("Жалоба на сообщение");
    case ReportTargetType::status: return QStringLiteral("Жалоба на статус");
    case ReportTargetType::post: return QStringLiteral("Жалоба на запись");
    case ReportTargetType::comment: return QStringLiteral("Жалоба на комментарий");
    // A user is the one target whose subtitle can carry a name, so this case leaves the switch for
    // the code below.
    case ReportTargetType::user: break;
    }
    const QString name = trimmedName(target.authorName);
    return name.isEmpty() ? QStringLiteral("Жалоба на пользователя") : QStringLiteral("Жалоба на пользователя ") + name;
}

QString SafetyTexts::blockTitle(const QString& name)
{
    return QStringLiteral("Заблокировать ") + name + u'?';
}

QString SafetyTexts::blockTitle(const std::optional<QString>& name)
{
    const QString trimmed = trimmedName(name);
    // The trimmed name is a plain QString, so this call picks the other overload and does not
    // recurse.
    return trimmed.isEmpty() ? QStringLiteral("Заблокировать ") + someone + u'?' : blockTitle(trimmed);
}

QString SafetyTexts::blocked(const QString& name)
{
    return name + QStringLiteral(" заблокирован(а)");
}

QString SafetyTexts::unblocked(const QString& name)
{
    return name + QStringLiteral(" разблокирован(а)");
}

QString SafetyTexts::blockedBarText(const std::optional<QString>& name)
{
    const QString trimmed = trimmedName(name);
    return trimmed.isEmpty() ? blockedBar : QStringLiteral("Вы заблокировали: ") + trimmed;
}

QString SafetyTexts::blockRow(bool isBlocked, const std::optional<QString>& name)
{
    // The row offers the opposite of the present state: a blocked person gets the unblock title.
    const QString title = isBlocked ? unblock : block;
    const QString trimmed = trimmedName(name);
    return trimmed.isEmpty() ? title : title + u' ' + trimmed;
}

QString SafetyTexts::errorText(const std::exception_ptr& failure)
{
    std::optional<APIError> holder;
    const APIError* error = apiError(failure, holder);
    return error ? error->userMessage() : networkError;
}

QString SafetyTexts::reportError(const std::exception_ptr& failure)
{
    std::optional<APIError> holder;
    const APIError* error = apiError(failure, holder);
    // Everything but an HTTP answer reads as offline: a null failure, a foreign exception, and
    // also an APIError of another kind, which errorText would word by its own message.
    if (!error || !error->as<APIError::Http>())
        return offline;
    switch (error->as<APIError::Http>()->status) {
    case 400: return rejected;
    case 404: return notFound;
    case 429: return tooMany;
    default: return error->userMessage();
    }
}

QString SafetyTexts::targetName(const std::optional<QString>& name)
{
    const QString trimmed = trimmedName(name);
    return trimmed.isEmpty() ? anyone : trimmed;
}

} // namespace qelt
