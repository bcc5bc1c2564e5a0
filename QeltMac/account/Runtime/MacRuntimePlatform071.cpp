/*
 * Sorts a request by its address into one of three kinds, then returns a changed copy or the
 * reason it was refused. handles() and rewrite() both ask kindOf(), so they agree on which
 * addresses are claimed. Each kind has its own checks and carries the label elsewhere: in the
 * query, in the JSON body or in a header. The object holds just the configured prefix, and nothing
 * here sends anything.
 */
#include "Runtime/MacRuntimePlatform071.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

namespace qelt {

namespace {

const QString platformLabel = QStringLiteral("macos");
const QByteArray platformHeader = QByteArrayLiteral("X-VAMO-Platform");
const QByteArray buildHeader = QByteArrayLiteral("X-VAMO-Build");

// The number is judged as text, so its length cannot overflow an integer: "+007" passes, while
// "000", "-5" and an empty text fail.
bool positiveDecimal(const QByteArray& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(QString::fromLatin1(text)).hasMatch())
        return false;
    const QByteArray digits = text.startsWith('+') || text.startsWith('-') ? text.mid(1) : text;
    // Any digit other than zero makes a positive value, however long the number.
    return !text.startsWith('-') && digits.count('0') != digits.size();
}

} // namespace

// Names match whatever their case; with duplicates the first one wins.
std::optional<QByteArray> RuntimeRequest071::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Removing first leaves a single entry under the name, even if the list held several in different
// cases.
void RuntimeRequest071::setHeader(const QByteArray& name, const QByteArray& value)
{
    removeHeader(name);
    headers.push_back({name, value});
}

void RuntimeRequest071::removeHeader(const QByteArray& name)
{
    headers.removeIf([&](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

MacRuntimePlatform071::MacRuntimePlatform071(std::optional<QUrl> apiPrefix)
    : m_apiPrefix(std::move(apiPrefix))
{
}

std::optional<MacRuntimePlatform071::Kind> MacRuntimePlatform071::kindOf(const QUrl& url) const
{
    // An address that carries a user name or password is not claimed, whatever its host.
    if (!url.isValid() || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    QString prefix;
    // port() is -1 only when the address names no port, so an explicit ":443" does not match here.
    if (url.scheme() == u"https" && url.host() == serviceHost && url.port() == -1) {
        prefix = QStringLiteral("/api");
    } else if (m_apiPrefix && url.scheme() == m_apiPrefix->scheme() && url.host() == m_apiPrefix->host()
               && url.port() == m_apiPrefix->port()) {
        prefix = m_apiPrefix->path();
        // A configured path "/api/" becomes "/api", so that the joined path is
        // "/api/runtime/features" without a double slash.
        while (prefix.endsWith(u'/'))
            prefix.chop(1);
    } else {
        return std::nullopt;
    }
    const QString path = url.path();
    if (path == prefix + QStringLiteral("/runtime/features"))
        return Kind::features;
    if (path == prefix + QStringLiteral("/runtime/diagnostics"))
        return Kind::diagnostics;
    if (path == prefix + QStringLiteral("/runtime/uploads"))
        return Kind::uploads;
    return std::nullopt;
}

bool MacRuntimePlatform071::handles(const QUrl& url) const { return kindOf(url).has_value(); }

MacRuntimePlatform071::Rewritten MacRuntimePlatform071::rewrite(RuntimeRequest071 request) const
{
    const std::optional<Kind> kind = kindOf(request.url);
    if (!kind)
        return Failure::unsupportedURL;
    switch (*kind) {
    case Kind::features: {
        if (request.method != "GET")
            return Failure::badURL;
        // Earlier labels go first, since addQueryItem() would add a second one: "platform=a&x=1"
        // becomes "x=1&platform=macos".
        QUrlQuery query(request.url);
        query.removeAllQueryItems(QStringLiteral("platform"));
        query.addQueryItem(QStringLiteral("platform"), platformLabel);
        request.url.setQuery(query);
        return request;
    }
    case Kind::diagnostics: {
        // The limit applies to the body as received: 65,536 bytes pass, 65,537 do not.
        if (request.method != "POST" || !request.body || request.body->size() > maxRequestBody)
            return Failure::cannotDecodeContentData;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*request.body, &error);
        if (error.error != QJsonParseError::NoError)
            return Failure::jsonError;
        // Well-formed JSON that is an array ends here; malformed JSON was already answered with
        // jsonError.
        if (!document.isObject())
            return Failure::cannotDecodeContentData;
        QJsonObject object = document.object();
        object.insert(QStringLiteral("platform"), platformLabel);
        request.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        // The new label and compact output change the body's size, so the old length would no
        // longer be true.
        request.removeHeader(QByteArrayLiteral("Content-Length"));
        return request;
    }
    case Kind::uploads: {
        // The build number is only checked and goes on unchanged.
        const std::optional<QByteArray> build = request.header(buildHeader);
        if (request.method != "POST" || !build || !positiveDecimal(*build))
            return Failure::badURL;
        request.setHeader(platformHeader, platformLabel.toLatin1());
        return request;
    }
    }
    return Failure::unsupportedURL;
}

} // namespace qelt
