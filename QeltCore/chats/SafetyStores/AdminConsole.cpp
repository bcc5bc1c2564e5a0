#include "SafetyStores/AdminConsole.h"

#include "Account/ServerSettingsStore.h"
#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"
#include "SafetyStores/SafetyTexts.h"

#include <QtCore/QPointer>

namespace qelt {

QCoro::Task<std::vector<AdminUser>> AdminAPI::users(std::optional<QString> query) const
{
    APIClient::Query q;
    if (query && !query->isEmpty())
        q.insert(QStringLiteral("q"), *query);
    const JSONValue answer = co_await m_api->get(QStringLiteral("/admin/users"), q);
    const JSONArray* items = answer.array();
    if (!items)
        throw APIError::http(500, answer);
    std::vector<AdminUser> list;
    for (const JSONValue& item : *items)
        if (auto user = AdminUser::fromJSON(item))
            list.push_back(std::move(*user));
    co_return list;
}

QCoro::Task<void> AdminAPI::post(QString id, QString what, QString key, bool value) const
{
    APIRequest request(HTTPMethod::Post, APIPath::join({u"admin", u"users", id, what}), {},
                       APIRequest::Body::json(JSONValue::object({{key, JSONValue(value)}})), true, std::nullopt, 20);
    co_await m_api->send(std::move(request));
}

QCoro::Task<void> AdminAPI::setAdmin(QString id, bool isAdmin) const
{
    return post(std::move(id), QStringLiteral("admin"), QStringLiteral("isAdmin"), isAdmin);
}

QCoro::Task<void> AdminAPI::setActive(QString id, bool isActive) const
{
    return post(std::move(id), QStringLiteral("active"), QStringLiteral("isActive"), isActive);
}

QCoro::Task<AdminStats> AdminAPI::stats() const
{
    const JSONValue answer = co_await m_api->get(QStringLiteral("/admin/stats"));
    co_return AdminStats::fromJSON(answer);
}

QCoro::Task<JSONValue> AdminAPI::read(QString path) const
{
    // Read leniently: a body that is not JSON gives a report of defaults, not a failure.
    const APIResponse answer = co_await m_api->send(
        APIRequest(HTTPMethod::Get, std::move(path), {}, APIRequest::Body::none(), true, std::nullopt, 20));
    co_return answer.json();
}

QCoro::Task<DiskUsageReport> AdminAPI::diskUsage() const
{
    const JSONValue answer = co_await read(QStringLiteral("/maintenance/disk"));
    co_return DiskUsageReport::fromJSON(answer);
}

QCoro::Task<CleanupReport> AdminAPI::cleanupPreview() const
{
    const JSONValue answer = co_await read(QStringLiteral("/maintenance/cleanup/preview"));
    co_return CleanupReport::fromJSON(answer);
}

QCoro::Task<CleanupReport> AdminAPI::runCleanup(bool dryRun) const
{
    APIRequest request(HTTPMethod::Post, QStringLiteral("/maintenance/cleanup"), {},
                       APIRequest::Body::json(JSONValue::object({{QStringLiteral("dryRun"), JSONValue(dryRun)}})), true,
                       std::nullopt, 20);
    const APIResponse answer = co_await m_api->send(std::move(request));
    co_return CleanupReport::fromJSON(answer.json());
}

AdminStore::AdminStore(AdminAPI api, QObject* parent) : QObject(parent), m_api(api) {}

AdminStore::AdminStore(AdminAPI api, ServerSettingsStore* settings, QObject* parent)
    : QObject(parent), m_api(api), m_settings(settings)
{
    if (settings)
        connect(settings, &ServerSettingsStore::heritageImageURLChanged, this, &AdminStore::heritageChanged);
}

std::optional<QString> AdminStore::heritageImageURL() const
{
    return m_settings ? m_settings->heritageImageURL() : std::nullopt;
}

QString AdminStore::heritageButtonTitle() const
{
    return heritageImageURL() ? AdminTexts::replacePhoto : AdminTexts::uploadPhoto;
}

QCoro::Task<std::optional<QString>> AdminStore::uploadHeritage(QString path)
{
    if (m_uploadingHeritage || !m_settings)
        co_return std::nullopt;
    QPointer<AdminStore> self(this);
    QPointer<ServerSettingsStore> settings = m_settings;
    m_uploadingHeritage = true;
    Q_EMIT heritageChanged();
    std::exception_ptr failure;
    try {
        co_await settings->uploadHeritage(std::move(path));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_uploadingHeritage = false;
        Q_EMIT heritageChanged();
    }
    if (failure)
        co_return AdminTexts::error(SafetyTexts::errorText(failure));
    co_return AdminTexts::heritageUpdated;
}

QCoro::Task<void> AdminStore::load()
{
    auto stats = loadStats();
    auto users = loadUsers();
    co_await std::move(stats);
    co_await std::move(users);
}

QCoro::Task<void> AdminStore::loadStats()
{
    QPointer<AdminStore> self(this);
    if (!m_stats.value()) {
        m_stats = FetchState<AdminStats>::loading();
        Q_EMIT statsChanged();
    }
    try {
        AdminStats stats = co_await m_api.stats();
        if (!self)
            co_return;
        m_stats = FetchState<AdminStats>::loaded(stats);
    } catch (...) {
        if (!self)
            co_return;
        if (!m_stats.value())
            m_stats = FetchState<AdminStats>::failed(AdminTexts::statsError(SafetyTexts::errorText(std::current_exception())));
    }
    Q_EMIT statsChanged();
}

QCoro::Task<void> AdminStore::loadUsers()
{
    QPointer<AdminStore> self(this);
    const quint64 seq = ++m_usersSeq;
    if (!m_users.value()) {
        m_users = FetchState<std::vector<AdminUser>>::loading();
        Q_EMIT usersChanged();
    }
    const QString query = m_query.trimmed();
    try {
        std::vector<AdminUser> list = co_await m_api.users(query);
        if (!self || seq != m_usersSeq)
            co_return;
        m_users = FetchState<std::vector<AdminUser>>::loaded(std::move(list));
    } catch (...) {
        if (!self || seq != m_usersSeq)
            co_return;
        if (!m_users.value())
            m_users = FetchState<std::vector<AdminUser>>::failed(AdminTexts::error(SafetyTexts::errorText(std::current_exception())));
    }
    Q_EMIT usersChanged();
}

QCoro::Task<void> AdminStore::loadDiskUsage()
{
    QPointer<AdminStore> self(this);
    const quint64 seq = ++m_diskSeq;
    m_disk = FetchState<DiskUsageReport>::loading();
    Q_EMIT diskChanged();
    try {
        DiskUsageReport report = co_await m_api.diskUsage();
        if (!self || seq != m_diskSeq)
            co_return;
        m_disk = FetchState<DiskUsageReport>::loaded(std::move(report));
    } catch (...) {
        if (!self || seq != m_diskSeq)
            co_return;
        m_disk = FetchState<DiskUsageReport>::failed(AdminTexts::error(SafetyTexts::errorText(std::current_exception())));
    }
    Q_EMIT diskChanged();
}

QCoro::Task<void> AdminStore::previewCleanup()
{
    const AdminAPI api = m_api;
    return cleanupWith([api] { return api.cleanupPreview(); });
}

QCoro::Task<void> AdminStore::runCleanup(bool dryRun)
{
    const AdminAPI api = m_api;
    return cleanupWith([api, dryRun] { return api.runCleanup(dryRun); });
}

QCoro::Task<void> AdminStore::cleanupWith(std::function<QCoro::Task<CleanupReport>()> request)
{
    QPointer<AdminStore> self(this);
    // A preview that answers after a newer run would show files already gone: the latest asked is shown.
    const quint64 seq = ++m_cleanupSeq;
    m_cleanup = FetchState<CleanupReport>::loading();
    Q_EMIT cleanupChanged();
    try {
        CleanupReport report = co_await request();
        if (!self || seq != m_cleanupSeq)
            co_return;
        m_cleanup = FetchState<CleanupReport>::loaded(std::move(report));
    } catch (...) {
        if (!self || seq != m_cleanupSeq)
            co_return;
        m_cleanup = FetchState<CleanupReport>::failed(AdminTexts::error(SafetyTexts::errorText(std::current_exception())));
    }
    Q_EMIT cleanupChanged();
}

QCoro::Task<std::optional<QString>> AdminStore::toggleAdmin(AdminUser user)
{
    return toggle(std::move(user), true);
}

QCoro::Task<std::optional<QString>> AdminStore::toggleActive(AdminUser user)
{
    return toggle(std::move(user), false);
}

QCoro::Task<std::optional<QString>> AdminStore::toggle(AdminUser user, bool admin)
{
    if (m_busy.contains(user.id))
        co_return std::nullopt;
    QPointer<AdminStore> self(this);
    m_busy.insert(user.id);
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    try {
        if (admin)
            co_await m_api.setAdmin(user.id, !user.isAdmin);
        else
            co_await m_api.setActive(user.id, !user.isActive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return failure ? std::optional<QString>(AdminTexts::error(SafetyTexts::errorText(failure))) : std::nullopt;
    if (!failure) {
        // The row shows its new state at once, also when the reload below fails.
        if (auto* loaded = std::get_if<FetchState<std::vector<AdminUser>>::Loaded>(&m_users.state)) {
            for (AdminUser& row : loaded->value) {
                if (row.id != user.id)
                    continue;
                if (admin)
                    row.isAdmin = !user.isAdmin;
                else
                    row.isActive = !user.isActive;
            }
            Q_EMIT usersChanged();
        }
        co_await loadUsers();
        if (!self)
            co_return std::nullopt;
    }
    m_busy.remove(user.id);
    Q_EMIT busyChanged();
    co_return failure ? std::optional<QString>(AdminTexts::error(SafetyTexts::errorText(failure))) : std::nullopt;
}

} // namespace qelt
