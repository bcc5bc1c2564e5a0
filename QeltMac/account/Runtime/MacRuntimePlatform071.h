#pragma once
// The core labels its runtime reports (feature query, timing samples, upload
// creation) with the phone platform. On their way out of this application they are
// relabelled "macos": the rules below claim exactly those three requests to the
// service and rewrite them; everything else passes untouched.
//
// Requests are claimed on the built-in service host over https without a port, and
// on the configured API address as well, so that a staging or self-hosted server
// counts desktop clients as desktop clients too.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <utility>
#include <variant>

namespace qelt {

struct RuntimeRequest071 {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;

    std::optional<QByteArray> header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);

    friend bool operator==(const RuntimeRequest071&, const RuntimeRequest071&) = default;
};

class MacRuntimePlatform071 {
public:
    enum class Failure { unsupportedURL, badURL, cannotDecodeContentData, jsonError, dataLengthExceedsMaximum };
    using Rewritten = std::variant<RuntimeRequest071, Failure>;

    static constexpr qsizetype maxRequestBody = 65'536;
    static constexpr qsizetype maxResponseBody = 1'048'576;
    static inline const QString serviceHost = QStringLiteral("qelt.soluvan.ru");

    // `apiPrefix` is the configured API address ("<base>/api"); none claims on the
    // built-in host alone.
    explicit MacRuntimePlatform071(std::optional<QUrl> apiPrefix = std::nullopt);

    bool handles(const QUrl& url) const;
    Rewritten rewrite(RuntimeRequest071 request) const;

private:
    enum class Kind { features, diagnostics, uploads };
    std::optional<Kind> kindOf(const QUrl& url) const;

    std::optional<QUrl> m_apiPrefix;
};

} // namespace qelt
