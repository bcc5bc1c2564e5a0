/*
 * Decides whether a 401 or 403 answer says that the account is deleted or banned, by comparing the
 * server's message with two Russian phrases. The message is taken from the body and normalized,
 * and the phrases go through the same normalization, so both sides compare in one form.
 */
#include "Session/AccountBlockRules.h"

#include "Values/Trimming.h"

#include <QtCore/QStringList>

namespace qelt {

namespace {

// The text of the "message" member; an array gives its scalar elements joined by spaces.
std::optional<QString> messageText(const JSONValue& body)
{
    const JSONValue* message = body.object() ? body.find(u"message") : nullptr;
    if (!message)
        return std::nullopt;
    if (const JSONArray* items = message->array()) {
        QStringList parts;
        for (const JSONValue& item : *items) {
            switch (item.kind()) {
            case JSONValue::Kind::Bool:
            case JSONValue::Kind::Int:
            case JSONValue::Kind::Double:
            case JSONValue::Kind::String:
                if (auto text = item.stringValue())
                    parts << *text;
                break;
            default:
                break;
            }
        }
        // An array without scalars gives an empty text, which classify() turns away.
        return parts.join(QLatin1Char(' '));
    }
    return message->stringValue();
}

const QString& deletedText()
{
    static const QString text = AccountBlockRules::normalized(QStringLiteral("Аккаунт удалён"));
    return text;
}

const QString& bannedText()
{
    static const QString text = AccountBlockRules::normalized(QStringLiteral("заблокирован за нарушение"));
    return text;
}

} // namespace

QString AccountBlockRules::normalized(const QString& text)
{
    QString result = trimmed(text.toLower().replace(QChar(0x0451), QChar(0x0435)));
    // The marks go after the trimming, so a space between them ends the loop: "x. !" becomes "x.
    // ".
    while (result.endsWith(QLatin1Char('.')) || result.endsWith(QLatin1Char('!')))
        result.chop(1);
    return result;
}

std::optional<SessionEnd> AccountBlockRules::classify(qint64 status, const JSONValue& body)
{
    if (status != 401 && status != 403)
        return std::nullopt;
    const std::optional<QString> text = messageText(body);
    if (!text)
        return std::nullopt;
    const QString normal = normalized(*text);
    if (normal.isEmpty())
        return std::nullopt;
    // A deletion must be the whole message, while a ban may stand inside a longer one, so "Аккаунт
    // удалён!" matches and the phrase with extra words does not.
    if (status == 401 && normal == deletedText())
        return SessionEnd::deleted;
    if (status == 403 && normal.contains(bannedText()))
        return SessionEnd::banned;
    return std::nullopt;
}

} // namespace qelt
