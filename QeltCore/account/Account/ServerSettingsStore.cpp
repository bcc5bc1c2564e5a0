#include "Account/ServerSettingsStore.h"

#include "Account/PictureUpload.h"
#include "Account/SettingsHub.h"
#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Realtime/RealtimePorts.h"
#include "Support/Error.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>

#include <cmath>
#include <exception>
#include <memory>

namespace qelt {

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

// A whole number: a JSON integer, or a double without a fraction.
std::optional<qint64> integer(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (value->kind() == JSONValue::Kind::Int)
        return value->intValue();
    if (value->kind() == JSONValue::Kind::Double) {
        const double d = *value->doubleValue();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    return std::nullopt;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.userMessage();
    } catch (...) {
        return networkText;
    }
}

JSONValue secondsBody(qint64 seconds) { return JSONValue::object({{QStringLiteral("seconds"), seconds}}); }
JSONValue hoursBody(qint64 hours) { return JSONValue::object({{QStringLiteral("hours"), hours}}); }

APIRequest heritageRequest(const QByteArray& bytes)
{
    const QByteArray boundary = "qelt-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return APIRequest(HTTPMethod::Post, QStringLiteral("/settings/heritage"), {},
                      APIRequest::Body::data(multipartFile(boundary, "file", "heritage.jpg", "image/jpeg", bytes),
                                             QStringLiteral("multipart/form-data; boundary=")
                                                 + QString::fromLatin1(boundary)),
                      true, std::nullopt, 120);
}

} // namespace

ServerSettingsStore::ServerSettingsStore(APIClient& api, RoutedEvents updates, QObject* parent)
    : ServerSettingsPort(parent)
    , m_api(api)
{
    if (const std::optional<JSONValue> remembered = m_api.remembered(publicPath))
        apply(*remembered);
    if (updates)
        updates(this, [this](const JSONValue& settings) { apply(settings); });
}

QString ServerSettingsStore::statusTtlLabel() const { return SettingsHub::statusTtlLabel(m_statusTtlHours); }

void ServerSettingsStore::apply(const JSONValue& settings)
{
    const JSONObject* object = settings.object();
    if (!object)
        return;
    if (const JSONValue* heritage = object->find(u"heritageImageUrl")) {
        const std::optional<QString> text =
            heritage->kind() == JSONValue::Kind::String ? heritage->stringValue() : std::nullopt;
        setHeritageImageURL(text && !text->isEmpty() ? std::optional<QString>(absolute(*text)) : std::nullopt);
    }
    if (const std::optional<qint64> seconds = integer(object->find(u"statusPhotoSeconds")))
        setStatusPhotoSeconds(*seconds);
    if (const std::optional<qint64> hours = integer(object->find(u"statusTtlHours")))
        setStatusTtlHours(*hours);
}

QString ServerSettingsStore::absolute(const QString& address)
{
    if (address.startsWith(QStringLiteral("http")))
        return address;
    return AppConfig::apiBaseURL() + address;
}

QCoro::Task<void> ServerSettingsStore::load()
{
    try {
        const JSONValue answer = co_await m_api.get(publicPath, {}, true);
        apply(answer);
    } catch (...) {
    }
}

namespace {

QCoro::Task<void> tellPhotoSeconds(QPointer<ServerSettingsStore> store, QCoro::Task<void> saving, qint64 seconds)
{
    std::optional<QString> failure;
    try {
        co_await std::move(saving);
    } catch (const APIError& error) {
        failure = error.userMessage();
    } catch (...) {
        failure = networkText;
    }
    if (store)
        Q_EMIT store->statusPhotoSecondsAnswered(seconds, failure);
}

QCoro::Task<void> tellTtlHours(QPointer<ServerSettingsStore> store, QCoro::Task<QString> committing, qint64 hours)
{
    const QString message = co_await std::move(committing);
    if (store)
        Q_EMIT store->statusTtlHoursAnswered(hours, message);
}

} // namespace

void ServerSettingsStore::changeStatusPhotoSeconds(qint64 seconds)
{
    tellPhotoSeconds(this, saveStatusPhotoSeconds(seconds), seconds);
}

void ServerSettingsStore::changeStatusTtlHours(qint64 hours)
{
    tellTtlHours(this, commitStatusTtlHours(hours), hours);
}

QCoro::Task<void> ServerSettingsStore::saveStatusPhotoSeconds(qint64 seconds)
{
    const JSONValue answer = co_await m_api.post(QStringLiteral("/settings/status-photo-seconds"), secondsBody(seconds));
    setStatusPhotoSeconds(integer(answer.find(u"seconds")).value_or(seconds));
}

QCoro::Task<QString> ServerSettingsStore::commitStatusTtlHours(qint64 hours)
{
    std::exception_ptr failure;
    try {
        const JSONValue answer = co_await m_api.post(QStringLiteral("/settings/status-ttl-hours"), hoursBody(hours));
        setStatusTtlHours(integer(answer.find(u"hours")).value_or(hours));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return QStringLiteral("Не сохранилось: ") + errorText(failure);
    // The toast confirms the user's choice; the picker shows what the server kept.
    co_return QStringLiteral("Статусы исчезают: ") + SettingsHub::statusTtlLabel(hours);
}

QCoro::Task<std::optional<QString>> ServerSettingsStore::uploadHeritage(QString path)
{
    const AccountLifetime account = m_account;
    const APIRequestSession session = m_api.requestSession();
    const FileRead file = co_await readFile(path);
    account.check();
    if (!file.ok)
        throw APIError::transport(URLErrorCode::noPermissionsToReadFile, file.error);
    const APIResponse response =
        co_await m_api.send(heritageRequest(file.bytes), TaskContext().binding(session).within(account));
    const std::optional<QString> url = response.json()[u"url"].nonEmptyString();
    if (!url)
        co_return std::nullopt;
    const QString address = absolute(*url);
    setHeritageImageURL(address);
    co_return address;
}

void ServerSettingsStore::setHeritageImageURL(std::optional<QString> value)
{
    if (m_heritageImageURL == value)
        return;
    Q_EMIT changed();
    m_heritageImageURL = std::move(value);
    Q_EMIT heritageImageURLChanged();
}

void ServerSettingsStore::setStatusPhotoSeconds(qint64 value)
{
    if (m_statusPhotoSeconds == value)
        return;
    Q_EMIT changed();
    m_statusPhotoSeconds = value;
    Q_EMIT statusPhotoSecondsChanged();
}

void ServerSettingsStore::setStatusTtlHours(qint64 value)
{
    if (m_statusTtlHours == value)
        return;
    Q_EMIT changed();
    m_statusTtlHours = value;
    Q_EMIT statusTtlHoursChanged();
}

} // namespace qelt
