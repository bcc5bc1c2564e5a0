/*
 * Reads one signed-in session from JSON and derives the texts and the symbol that show it in a
 * list. The kind and the name are optional additions to the session, so each derived value has a
 * fallback for when they are absent or unknown.
 */
#include "Account/LinkedDevice.h"

#include "Values/JSONValue.h"

namespace qelt {

namespace {

std::optional<QString> nonEmpty(const JSONValue& json, const char* key)
{
    const JSONValue* value = json.find(QString::fromLatin1(key));
    return value ? value->nonEmptyString() : std::nullopt;
}

} // namespace

// Only an unreadable session rejects the entry; a missing kind or name leaves that field empty.
std::optional<LinkedDevice> LinkedDevice::fromJSON(const JSONValue& json, const QTimeZone& zone)
{
    std::optional<UserSession> session = UserSession::fromJSON(json, zone);
    if (!session)
        return std::nullopt;
    return LinkedDevice{std::move(*session), nonEmpty(json, "deviceKind"), nonEmpty(json, "deviceName")};
}

// A kind not listed here, such as "tablet", gives none: the subtitle then leaves the label out and
// systemImage picks the mixed symbol.
std::optional<QString> LinkedDevice::kindLabel() const
{
    if (!kind)
        return std::nullopt;
    if (*kind == u"desktop")
        return QStringLiteral("Компьютер");
    if (*kind == u"android")
        return QStringLiteral("Android");
    if (*kind == u"ios")
        return QStringLiteral("iPhone");
    if (*kind == u"phone")
        return QStringLiteral("Телефон");
    return std::nullopt;
}

QString LinkedDevice::systemImage() const
{
    if (kind && *kind == u"desktop")
        return QStringLiteral("desktopcomputer");
    // Desktop was answered above, so a label at this point means one of the phone kinds.
    if (kindLabel())
        return QStringLiteral("iphone");
    return QStringLiteral("laptopcomputer.and.iphone");
}

QString LinkedDevice::title() const
{
    if (name)
        return *name;
    // The session's own fields as the server gave them: a user agent sent empty is the title
    // as a name of blanks is.
    if (session.deviceName)
        return *session.deviceName;
    if (session.userAgent)
        return *session.userAgent;
    return QStringLiteral("Устройство");
}

// The separator appears only between two present parts, so a missing label or an empty session
// subtitle leaves no stray dot.
QString LinkedDevice::subtitle(const QTimeZone& zone) const
{
    QStringList parts;
    if (const auto label = kindLabel())
        parts << *label;
    const QString own = session.subtitle(zone);
    if (!own.isEmpty())
        parts << own;
    return parts.join(QStringLiteral(" · "));
}

} // namespace qelt
