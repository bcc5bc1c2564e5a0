#include "Runtime/Showcase.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkRequest>

#include <cstring>

namespace qelt {

namespace {

// A finished-looking reply built from a status and a body.
class DemoReply : public QNetworkReply {
public:
    DemoReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, int status, QByteArray body,
              QObject* parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArrayLiteral("Service Unavailable"));
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        setRawHeader("Content-Type", "application/json");
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(ShowcaseNetworkManager::answerDelayMs, this, [this] { deliver(); });
    }

    void abort() override
    {
        if (isFinished())
            return;
        m_body.clear();
        setError(OperationCanceledError, QStringLiteral("cancelled"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_body.size()) - m_offset);
        if (count <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    void deliver()
    {
        if (isFinished())
            return;
        // An HTTP error status, as the network manager reports one.
        setError(ServiceUnavailableError, QStringLiteral("Service Unavailable"));
        Q_EMIT metaDataChanged();
        Q_EMIT readyRead();
        setFinished(true);
        Q_EMIT errorOccurred(ServiceUnavailableError);
        Q_EMIT finished();
    }

    QByteArray m_body;
    qint64 m_offset = 0;
};

} // namespace

DemoRequest DemoRequest::fromRequest(const QByteArray& method, const QUrl& url, QIODevice* body)
{
    DemoRequest request;
    if (!method.isEmpty())
        request.method = QString::fromLatin1(method);
    request.path = url.path();
    if (request.path.startsWith(QLatin1String("/api")))
        request.path.remove(0, 4);
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        request.query.insert(name, value);
    if (body) {
        QByteArray bytes;
        for (;;) {
            const QByteArray piece = body->read(16384);
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        try {
            request.body = bytes.isEmpty() ? JSONValue() : JSONValue::fromData(bytes);
        } catch (const std::exception&) {
            request.body.reset();
        }
    }
    return request;
}

DemoAnswer demoAnswer(const DemoRequest&)
{
    return DemoAnswer{503, JSONValue::object({{QStringLiteral("message"), JSONValue(QStringLiteral("Витрина: сервер недоступен"))},
                                              {QStringLiteral("statusCode"), JSONValue(503)}})};
}

bool Showcase::intercepts(const QUrl& url)
{
    return url.isValid() && url.host() == QLatin1String("127.0.0.1") && url.port() == 9;
}

QNetworkReply* ShowcaseNetworkManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                     QIODevice* outgoingData)
{
    if (!Showcase::intercepts(request.url()))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    QByteArray verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (verb.isEmpty()) {
        switch (operation) {
        case HeadOperation: verb = "HEAD"; break;
        case PostOperation: verb = "POST"; break;
        case PutOperation: verb = "PUT"; break;
        case DeleteOperation: verb = "DELETE"; break;
        default: verb = "GET"; break;
        }
    }
    const DemoAnswer answer = demoAnswer(DemoRequest::fromRequest(verb, request.url(), outgoingData));
    QByteArray body;
    try {
        body = answer.json.encoded();
    } catch (const std::exception&) {
        body = "{}";
    }
    return new DemoReply(operation, request, answer.status, body, this);
}

DemoSession::DemoSession(QObject* parent)
    : QObject(parent)
    , m_user(sampleUser())
{
}

DemoSession& DemoSession::shared()
{
    // Never released: it is the main thread's, and static destruction may run elsewhere.
    static DemoSession* const session = new DemoSession;
    return *session;
}

User DemoSession::sampleUser()
{
    User user;
    user.id = QStringLiteral("demo-me");
    user.login = QStringLiteral("nikolai");
    user.firstName = QStringLiteral("Николай");
    user.lastName = QStringLiteral("Воронцов");
    user.middleName = QStringLiteral("Петрович");
    user.bio = QStringLiteral("Собираю родословную нашей семьи — если у вас есть старые фотографии, напишите мне.");
    user.birthDate = BirthDay{1988, 4, 17};
    user.gender = QStringLiteral("male");
    user.maritalStatus = QStringLiteral("unspecified");
    return user;
}

void DemoSession::setUser(const User& user)
{
    m_user = user;
    Q_EMIT userChanged();
}

} // namespace qelt
