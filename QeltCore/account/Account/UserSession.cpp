/*
 * Reads one sign-in session from server JSON and builds its line of details. Decoding is lenient:
 * only a value that is not an object gives no session, while unusable members get a substitute or
 * stay unset.
 */
#include "Account/UserSession.h"

#include "Dates/HumanDate.h"
#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

#include <QtCore/QStringList>
#include <QtCore/QUuid>

namespace qelt {

std::optional<UserSession> UserSession::fromJSON(const JSONValue& json, const QTimeZone& timeZone)
{
    if (!json.object())
        return std::nullopt;
    UserSession session;
    const JSONValue* id = json.find(u"id");
    const std::optional<QString> idText = id ? id->stringValue() : std::nullopt;
    // A missing or non-text id is replaced by a random one, so decoding the same JSON twice then
    // gives two different ids.
    session.id = idText ? *idText : QUuid::createUuid().toString(QUuid::WithoutBraces);
    session.userAgent = stringMember(json, u"userAgent");
    session.ip = stringMember(json, u"ip");
    session.createdAt = HumanDate::parseServerDate(json.find(u"createdAt"), timeZone);
    session.expiresAt = HumanDate::parseServerDate(json.find(u"expiresAt"), timeZone);
    if (std::optional<QString> kind = stringMember(json, u"deviceKind"); kind && !kind->isEmpty())
        session.deviceKind = kind;
    if (std::optional<QString> name = stringMember(json, u"deviceName")) {
        // A name of spaces only counts as none.
        if (QString clean = trimmed(*name); !clean.isEmpty())
            session.deviceName = clean;
    }
    // The first key that yields a date wins: if lastUsedAt cannot be parsed and lastActiveAt can,
    // lastSeenAt is not looked at.
    for (const QStringView key : {u"lastUsedAt", u"lastActiveAt", u"lastSeenAt"}) {
        if (std::optional<Date> date = HumanDate::parseServerDate(json.find(key), timeZone)) {
            session.lastActiveAt = date;
            break;
        }
    }
    return session;
}

QString UserSession::subtitle(const QTimeZone& timeZone) const
{
    // Joining a list puts the separator only between parts that exist; with neither, the text is
    // empty.
    QStringList parts;
    if (ip)
        parts.append(*ip);
    if (createdAt)
        parts.append(HumanDate::sessionStamp(*createdAt, timeZone));
    return parts.join(QStringLiteral(" · "));
}

} // namespace qelt
