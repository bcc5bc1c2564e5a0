/*
 * Reads the one failure held in the variant as an HTTP status, as text for the user or as a log
 * line. status() answers for the Http case alone and isUnauthorized() builds on it, so an
 * undecodable answer gives none although it carries a status. userMessage() falls back to the
 * fixed network text when neither the case nor the server's body offers anything better.
 */
#include "Api/APIError.h"

#include "Api/SecureAddress.h"

#include <QtCore/QStringList>

namespace qelt {

namespace {
const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
const QString undecodableText = QStringLiteral("Не удалось прочитать ответ сервера. Попробуйте позже.");

// The string form of a scalar; arrays, objects and null have none.
std::optional<QString> textOf(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Array:
    case JSONValue::Kind::Object:
    case JSONValue::Kind::Null:
        return std::nullopt;
    default:
        return value.stringValue();
    }
}
} // namespace

std::optional<qint64> APIError::status() const
{
    if (const auto* http = as<Http>())
        return http->status;
    return std::nullopt;
}

bool APIError::isUnauthorized() const { return status() == 401; }

bool APIError::hasResponse() const { return as<Http>() != nullptr; }

QString APIError::userMessage() const
{
    if (as<Undecodable>())
        return undecodableText;
    // Of the transport codes only this one has its own text; a timeout, for one, falls through to
    // networkText.
    if (const auto* transport = as<Transport>(); transport && transport->code == URLErrorCode::requiresSecureConnection)
        return SecureAddress::refusedText;
    const auto* http = as<Http>();
    const JSONObject* object = http ? http->body.object() : nullptr;
    const JSONValue* message = object && !object->empty() ? object->find(u"message") : nullptr;
    if (!message)
        return networkText;
    // One line per scalar item: ["a", null, "b"] gives "a" and "b" on two lines, while [] and
    // [null] give networkText.
    if (const JSONArray* items = message->array()) {
        QStringList lines;
        for (const JSONValue& item : *items) {
            if (auto text = textOf(item))
                lines.append(*text);
        }
        return lines.isEmpty() ? networkText : lines.join(QLatin1Char('\n'));
    }
    return textOf(*message).value_or(networkText);
}

QString APIError::description() const
{
    // In the two-part texts the description is substituted last, so a "%1" inside it stays as it
    // is.
    return std::visit(
        [](const auto& c) -> QString {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Http>)
                return QStringLiteral("http %1").arg(c.status);
            else if constexpr (std::is_same_v<C, Transport>)
                return QStringLiteral("transport %1: %2").arg(c.code).arg(c.description);
            else if constexpr (std::is_same_v<C, KeychainLocked>)
                return QStringLiteral("keychain locked");
            else
                return QStringLiteral("undecodable %1: %2").arg(c.status).arg(c.description);
        },
        m_value);
}

} // namespace qelt
