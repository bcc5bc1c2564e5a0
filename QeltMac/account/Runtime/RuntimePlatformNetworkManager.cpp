#include "Runtime/RuntimePlatformNetworkManager.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

Q_LOGGING_CATEGORY(lcRuntimePlatform, "ru.soluvan.qelt.runtimeplatform")

namespace qelt {

namespace {

QByteArray methodOf(QNetworkAccessManager::Operation op, const QNetworkRequest& request)
{
    switch (op) {
    case QNetworkAccessManager::HeadOperation: return "HEAD";
    case QNetworkAccessManager::GetOperation: return "GET";
    case QNetworkAccessManager::PutOperation: return "PUT";
    case QNetworkAccessManager::PostOperation: return "POST";
    case QNetworkAccessManager::DeleteOperation: return "DELETE";
    case QNetworkAccessManager::CustomOperation:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation: break;
    }
    return {};
}

QNetworkReply::NetworkError errorOf(MacRuntimePlatform071::Failure failure)
{
    switch (failure) {
    case MacRuntimePlatform071::Failure::unsupportedURL: return QNetworkReply::ProtocolUnknownError;
    case MacRuntimePlatform071::Failure::badURL: return QNetworkReply::ProtocolInvalidOperationError;
    case MacRuntimePlatform071::Failure::cannotDecodeContentData:
    case MacRuntimePlatform071::Failure::jsonError:
    case MacRuntimePlatform071::Failure::dataLengthExceedsMaximum: break;
    }
    return QNetworkReply::UnknownContentError;
}

QString textOf(MacRuntimePlatform071::Failure failure)
{
    switch (failure) {
    case MacRuntimePlatform071::Failure::unsupportedURL: return QStringLiteral("unsupported URL");
    case MacRuntimePlatform071::Failure::badURL: return QStringLiteral("bad URL");
    case MacRuntimePlatform071::Failure::cannotDecodeContentData: return QStringLiteral("cannot decode content data");
    case MacRuntimePlatform071::Failure::jsonError: return QStringLiteral("request body is not JSON");
    case MacRuntimePlatform071::Failure::dataLengthExceedsMaximum: return QStringLiteral("data length exceeds maximum");
    }
    return {};
}

// The answer of a claimed request as the API session sees it: the inner reply's
// status and headers (without "Location", so nobody follows a redirect), its body
// held within the limit, or the failure of a request that was never sent.
class RuntimeReply final : public QNetworkReply {
public:
    RuntimeReply(const QNetworkRequest& request, QNetworkAccessManager::Operation op, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    ~RuntimeReply() override
    {
        if (m_inner)
            m_inner->deleteLater();
    }

    void failLater(QNetworkReply::NetworkError error, const QString& text)
    {
        QTimer::singleShot(0, this, [this, error, text] { finishWith(error, text); });
    }

    void follow(QNetworkReply* inner)
    {
        // The inner reply stays the manager's child: the manager deletes all of its
        // replies when it goes, and one must not be deleted twice.
        m_inner = inner;
        connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
        connect(inner, &QNetworkReply::readyRead, this, [this] {
            m_body += m_inner->readAll();
            if (m_body.size() > MacRuntimePlatform071::maxResponseBody) {
                m_oversize = true;
                m_inner->abort();
            }
        });
        connect(inner, &QNetworkReply::finished, this, [this] { innerFinished(); });
    }

    void abort() override
    {
        if (isFinished())
            return;
        if (m_inner)
            m_inner->disconnect(this);
        if (m_inner)
            m_inner->abort();
        finishWith(QNetworkReply::OperationCanceledError, QStringLiteral("cancelled"));
    }
    qint64 bytesAvailable() const override { return m_out.size() - m_read + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_out.size() - m_read);
        if (n <= 0)
            return isFinished() ? -1 : 0;
        memcpy(data, m_out.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    void innerFinished()
    {
        if (m_oversize) {
            finishWith(errorOf(MacRuntimePlatform071::Failure::dataLengthExceedsMaximum),
                       textOf(MacRuntimePlatform071::Failure::dataLengthExceedsMaximum));
            return;
        }
        m_body += m_inner->readAll();
        const QVariant status = m_inner->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            finishWith(m_inner->error(), m_inner->errorString());
            return;
        }
        if (m_body.size() > MacRuntimePlatform071::maxResponseBody) {
            finishWith(errorOf(MacRuntimePlatform071::Failure::dataLengthExceedsMaximum),
                       textOf(MacRuntimePlatform071::Failure::dataLengthExceedsMaximum));
            return;
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     m_inner->attribute(QNetworkRequest::HttpReasonPhraseAttribute));
        for (const auto& [name, value] : m_inner->rawHeaderPairs())
            if (name.compare("Location", Qt::CaseInsensitive) != 0)
                setRawHeader(name, value);
        m_out = m_body;
        if (m_inner->error() != QNetworkReply::NoError)
            setError(m_inner->error(), m_inner->errorString());
        Q_EMIT metaDataChanged();
        Q_EMIT downloadProgress(m_out.size(), m_out.size());
        if (!m_out.isEmpty())
            Q_EMIT readyRead();
        if (m_inner->error() != QNetworkReply::NoError)
            Q_EMIT errorOccurred(m_inner->error());
        setFinished(true);
        Q_EMIT finished();
    }

    void finishWith(QNetworkReply::NetworkError error, const QString& text)
    {
        if (isFinished())
            return;
        setError(error, text);
        Q_EMIT errorOccurred(error);
        setFinished(true);
        Q_EMIT finished();
    }

    QPointer<QNetworkReply> m_inner;
    QByteArray m_body;
    QByteArray m_out;
    qint64 m_read = 0;
    bool m_oversize = false;
};

} // namespace

RuntimePlatformNetworkManager::RuntimePlatformNetworkManager(MacRuntimePlatform071 rules, QObject* parent)
    : QNetworkAccessManager(parent), m_rules(std::move(rules))
{
}

QNetworkReply* RuntimePlatformNetworkManager::createRequest(Operation op, const QNetworkRequest& request,
                                                            QIODevice* outgoingData)
{
    if (!m_rules.handles(request.url()))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    auto* reply = new RuntimeReply(request, op, this);
    RuntimeRequest071 claimed{methodOf(op, request), request.url(), {}, std::nullopt};
    for (const QByteArray& name : request.rawHeaderList())
        claimed.headers.push_back({name, request.rawHeader(name)});
    if (outgoingData) {
        const QByteArray body = outgoingData->read(MacRuntimePlatform071::maxRequestBody + 1);
        if (body.size() > MacRuntimePlatform071::maxRequestBody) {
            reply->failLater(errorOf(MacRuntimePlatform071::Failure::cannotDecodeContentData),
                             textOf(MacRuntimePlatform071::Failure::cannotDecodeContentData));
            return reply;
        }
        claimed.body = body;
    }
    MacRuntimePlatform071::Rewritten rewritten = m_rules.rewrite(std::move(claimed));
    if (const auto* failure = std::get_if<MacRuntimePlatform071::Failure>(&rewritten)) {
        qCInfo(lcRuntimePlatform) << "runtime report refused:" << textOf(*failure);
        reply->failLater(errorOf(*failure), textOf(*failure));
        return reply;
    }
    const RuntimeRequest071& out = std::get<RuntimeRequest071>(rewritten);
    QNetworkRequest sent(request);
    sent.setUrl(out.url);
    for (const QByteArray& name : request.rawHeaderList())
        sent.setRawHeader(name, QByteArray());
    sent.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    for (const auto& [name, value] : out.headers)
        sent.setRawHeader(name, value);
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A report leaves on its own: no stored cookies or credentials go with it, and its
    // answer is neither cached nor leaves cookies behind.
    sent.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    sent.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    sent.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    sent.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    sent.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QBuffer* body = nullptr;
    if (out.body) {
        body = new QBuffer;
        body->setData(*out.body);
        body->open(QIODevice::ReadOnly);
    }
    QNetworkReply* inner = QNetworkAccessManager::createRequest(op, sent, body);
    if (body)
        body->setParent(inner);
    reply->follow(inner);
    return reply;
}

} // namespace qelt
