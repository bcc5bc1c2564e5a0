/*
 * Settles the API base address once per process and derives the other endpoints from it.
 * apiBaseURL() gathers the candidates, resolveBaseURL() picks one and isAllowedBaseURL() judges
 * it. A refused address is logged but still returned, so a caller has to ask baseURLRefusal()
 * whether it may be used. Media addresses take their own route through resolveMediaURL(), which
 * gets the base as a parameter and does not read the cached value.
 */
#include "Api/AppConfig.h"

#include "Api/SecureAddress.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>

namespace qelt {

namespace {
Q_LOGGING_CATEGORY(lcConfig, "ru.soluvan.qelt.config")
} // namespace

bool AppConfig::isAllowedBaseURL(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A missing host or a foreign scheme such as ftp is turned down here, before SecureAddress
    // decides between https and plain http.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return false;
    return SecureAddress::allows(url);
}

std::optional<QString> AppConfig::baseURLRefusal()
{
    if (isAllowedBaseURL(apiBaseURL()))
        return std::nullopt;
    return SecureAddress::refusedText;
}

// A blank environment value with the preference " x// " gives "x". A value made only of slashes
// shrinks to nothing and counts as empty too.
QString AppConfig::resolveBaseURL(const std::optional<QString>& environment, const std::optional<QString>& preference)
{
    for (const auto& candidate : {environment, preference}) {
        if (!candidate)
            continue;
        QString value = candidate->trimmed();
        while (value.endsWith(u'/'))
            value.chop(1);
        if (!value.isEmpty())
            return value;
    }
    return defaultAPIBaseURL;
}

QString AppConfig::apiBaseURL()
{
    // The static local is initialised on the first call, so later changes to the environment or
    // the preferences show only after a restart.
    static const QString value = [] {
        std::optional<QString> environment;
        if (qEnvironmentVariableIsSet(baseURLEnvironmentVariable.toLatin1().constData()))
            environment = qEnvironmentVariable(baseURLEnvironmentVariable.toLatin1().constData());
        std::optional<QString> preference;
        if (!environment || environment->trimmed().isEmpty())
            preference = UserDefaults().string(baseURLKey);
        const QString resolved = resolveBaseURL(environment, preference);
        if (!isAllowedBaseURL(resolved))
            qCWarning(lcConfig, "API base address refused: it must be https (plain http only to this machine)");
        return resolved;
    }();
    return value;
}

QString AppConfig::apiPrefix() { return apiBaseURL() + QStringLiteral("/api"); }

QString AppConfig::socketURL() { return apiBaseURL(); }

std::optional<QString> AppConfig::mediaURL(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = resolveMediaURL(*path, apiBaseURL());
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

std::optional<QUrl> AppConfig::resolveMediaURL(QStringView address, QStringView baseURL)
{
    QString text = address.trimmed().toString();
    if (text.startsWith(u'/')) {
        // A leading "//" names a host rather than a path, so it must not be glued to the base.
        if (text.startsWith(QLatin1String("//")))
            return std::nullopt;
        text = baseURL.toString() + text;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    url.setScheme(scheme);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool containsControlCharacters(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t scalar = text[i].unicode();
        // A surrogate pair is joined and judged as one scalar: U+E0001 is a format character,
        // which neither half shows alone. The extra step keeps the low half from being read again.
        if (QChar::isHighSurrogate(scalar) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // Tab and newline fall under Control; Format covers invisible marks such as U+200B and
        // U+202E.
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace qelt
