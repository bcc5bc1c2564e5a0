/*
 * Builds the status texts that depend on a number, a chat title or an error, with photo times and
 * sizes prepared by StatusRules.
 */
#include "Statuses/StatusTexts.h"

#include "Api/APIError.h"
#include "Chats/ChatSummary.h"
#include "Statuses/StatusRules.h"
#include "Text/RussianPlural.h"

namespace qelt {

QString StatusTexts::photoHint(qint64 seconds)
{
    // A setting of 0 becomes 5 and 45 becomes 30 before the plural form is picked.
    const int n = StatusRules::photoSeconds(seconds);
    return QStringLiteral("Покажется ") + QString::number(n) + u' ' + RussianPlural::pick(n, RussianPlural::seconds);
}

QString StatusTexts::videoTooBig(qint64 bytes)
{
    // The 28 is written out here and has to follow StatusRules::maxUploadBytes by hand.
    return QStringLiteral("Ролик слишком большой (") + StatusRules::megabytes(bytes) + QStringLiteral(" МБ из 28 МБ). Снимите покороче.");
}

QString StatusTexts::photoTooBig(qint64 bytes)
{
    return QStringLiteral("Фото тяжелее 10 МБ (") + StatusRules::megabytes(bytes) + QStringLiteral(" МБ)");
}

QString StatusTexts::chatTitle(const ChatSummary& chat)
{
    return chat.title.value_or(QStringLiteral("Чат"));
}

QString StatusTexts::shared(const ChatSummary& chat)
{
    return QStringLiteral("Отправлено: ") + chat.title.value_or(QStringLiteral("чат"));
}

QString StatusTexts::commentError(const std::exception& error, const QString& fallback)
{
    // The cast looks at the object's real type, so callers have to pass the caught exception by
    // reference; a copy sliced to std::exception would end in the fallback.
    const auto* api = dynamic_cast<const APIError*>(&error);
    if (!api)
        return fallback;
    if (const auto* http = api->as<APIError::Http>()) {
        if (http->status == 404)
            return alreadyGone;
        if (http->status == 403)
            return onlyAuthorCanDelete;
        return fallback;
    }
    if (api->as<APIError::Transport>())
        return noInternet;
    return fallback;
}

} // namespace qelt
