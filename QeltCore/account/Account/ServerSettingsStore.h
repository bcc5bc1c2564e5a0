#pragma once
// The settings the server holds for every member: the community's heritage
// picture and how statuses are shown and how long they last. They start from the
// remembered "/settings/public", follow load() and the realtime event
// "settings:updated", and change through the administrators' calls below.
// Main thread only.

#include "Account/ServerSettingsPort.h"
#include "Api/AccountLifetime.h"
#include "Realtime/RealtimePorts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class APIClient;
class JSONValue;

class ServerSettingsStore final : public ServerSettingsPort {
    Q_OBJECT

public:
    static inline const QString publicPath = QStringLiteral("/settings/public");
    static inline const QString updatedEvent = QStringLiteral("settings:updated");

    // The client must outlive the store; `updates` hands it each "settings:updated" body
    // (the router's settings family; none: it follows none).
    ServerSettingsStore(APIClient& api, RoutedEvents updates, QObject* parent = nullptr);

    const std::optional<QString>& heritageImageURL() const override { return m_heritageImageURL; }
    qint64 statusPhotoSeconds() const override { return m_statusPhotoSeconds; }
    qint64 statusTtlHours() const override { return m_statusTtlHours; }
    QString statusTtlLabel() const override;
    void changeStatusPhotoSeconds(qint64 seconds) override;
    void changeStatusTtlHours(qint64 hours) override;

    // GET "/settings/public", remembered; a failure keeps the values.
    QCoro::Task<void> load();
    // POST "/settings/status-photo-seconds" {"seconds"}; throws the request's error
    // and then keeps the value.
    QCoro::Task<void> saveStatusPhotoSeconds(qint64 seconds);
    // POST "/settings/status-ttl-hours" {"hours"}; answers the toast text. Never throws.
    QCoro::Task<QString> commitStatusTtlHours(qint64 hours);
    // POST "/settings/heritage", multipart field "file" named "heritage.jpg" of type
    // "image/jpeg", 120 s. Answers and publishes the absolute address of the answer's
    // "url", or none (nothing stored) when the answer has none. Throws APIError, or
    // CancellationError when the account ended before or during the upload.
    QCoro::Task<std::optional<QString>> uploadHeritage(QString path);
    // The signed-in account's scope, handed over at each account's start: an upload works
    // under the one held as it began. Until it is handed one (a tool, a test) the store
    // works under AccountLifetime::unended().
    void followAccount(AccountLifetime account) { m_account = std::move(account); }

    // Applies the members that a settings object carries; others stay.
    void apply(const JSONValue& settings);

private:
    // Unchanged when it begins with "http", else after the API base address.
    static QString absolute(const QString& address);
    void setHeritageImageURL(std::optional<QString> value);
    void setStatusPhotoSeconds(qint64 value);
    void setStatusTtlHours(qint64 value);

    APIClient& m_api;
    AccountLifetime m_account = AccountLifetime::unended();
    std::optional<QString> m_heritageImageURL;
    qint64 m_statusPhotoSeconds = 5;
    qint64 m_statusTtlHours = 24;
};

} // namespace qelt
