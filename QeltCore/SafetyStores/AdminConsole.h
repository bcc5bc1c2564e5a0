#pragma once
// The administrator console's accounts and figures: the server's counters, its accounts
// with their rights and blocks, searched by name or login, and the two toggles. The
// REST calls, their records, and the store the console shows. Main thread only.

#include "Presentation/FetchState.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class APIClient;
class ServerSettingsStore;

struct AdminStats {
    qint64 users = 0, families = 0, posts = 0, events = 0, chats = 0, messages = 0;
    static AdminStats fromJSON(const JSONValue& json);
    std::vector<std::pair<QString, qint64>> tiles() const;
    friend bool operator==(const AdminStats&, const AdminStats&) = default;
};

struct AdminUser {
    QString id;
    std::optional<QString> firstName, lastName, middleName, maidenName, login, phone, avatarUrl;
    bool isAdmin = false;
    bool isActive = false;
    std::optional<Date> createdAt;

    static std::optional<AdminUser> fromJSON(const JSONValue& json);
    QString name() const;
    QString initial() const;
    // "@login", with " · заблокирован" for a blocked account.
    QString subtitle() const;
    QString adminActionTitle() const;
    QString activeActionTitle() const;
    friend bool operator==(const AdminUser&, const AdminUser&) = default;
};

struct AdminTexts {
    static inline const QString title = QStringLiteral("Админ-панель");
    static inline const QString users = QStringLiteral("Пользователи");
    static inline const QString makeAdmin = QStringLiteral("Сделать админом");
    static inline const QString removeAdmin = QStringLiteral("Снять админа");
    static inline const QString block = QStringLiteral("Заблокировать");
    static inline const QString unblock = QStringLiteral("Разблокировать");
    static inline const QString adminBadge = QStringLiteral("admin");
    static inline const QString blockedSuffix = QStringLiteral(" · заблокирован");
    static inline const QString heritageTitle = QStringLiteral("Родовое наследие");
    static inline const QString heritageHint = QStringLiteral("Общее фото (село) — скромный фон в чатах, входе и древе.");
    static inline const QString heritageEmpty = QStringLiteral("Фото не задано");
    static inline const QString uploadPhoto = QStringLiteral("Загрузить фото");
    static inline const QString replacePhoto = QStringLiteral("Заменить фото");
    static inline const QString heritageUpdated = QStringLiteral("Фото наследия обновлено для всех");
    static QString statsError(const QString& detail) { return QStringLiteral("Ошибка статистики: ") + detail; }
    static QString error(const QString& detail) { return QStringLiteral("Ошибка: ") + detail; }
};

class AdminAPI {
public:
    explicit AdminAPI(APIClient& api) : m_api(&api) {}
    APIClient& client() const { return *m_api; }
    // GET "/admin/users", "q" only for a non-empty text; not an array: an HTTP 500 failure.
    QCoro::Task<std::vector<AdminUser>> users(std::optional<QString> query) const;
    QCoro::Task<void> setAdmin(QString id, bool isAdmin) const;
    QCoro::Task<void> setActive(QString id, bool isActive) const;
    QCoro::Task<AdminStats> stats() const;

private:
    QCoro::Task<void> post(QString id, QString what, QString key, bool value) const;
    APIClient* m_api;
};

class AdminStore final : public QObject {
    Q_OBJECT
public:
    explicit AdminStore(AdminAPI api, QObject* parent = nullptr);
    // With the server-wide settings, whose heritage photo the console shows and replaces;
    // the settings outlive the store.
    AdminStore(AdminAPI api, ServerSettingsStore* settings, QObject* parent = nullptr);

    const FetchState<AdminStats>& stats() const { return m_stats; }
    const FetchState<std::vector<AdminUser>>& users() const { return m_users; }
    const QSet<QString>& busyUsers() const { return m_busy; }
    const QString& query() const { return m_query; }
    // Starts nothing; loadUsers() asks with it.
    void setQuery(QString query) { m_query = std::move(query); }

    QCoro::Task<void> load();
    QCoro::Task<void> loadStats();
    // Only the answer to the latest request is shown, so a slow search never overwrites a newer one.
    QCoro::Task<void> loadUsers();
    bool isUploadingHeritage() const { return m_uploadingHeritage; }
    std::optional<QString> heritageImageURL() const;
    // "Загрузить фото" without a photo, "Заменить фото" with one.
    QString heritageButtonTitle() const;
    // The JPEG at the path as everyone's heritage photo: "Фото наследия обновлено для
    // всех", or "Ошибка: …"; none at once while an upload runs. Never throws.
    QCoro::Task<std::optional<QString>> uploadHeritage(QString path);

    // None when done (or already on its way), else "Ошибка: …".
    QCoro::Task<std::optional<QString>> toggleAdmin(AdminUser user);
    QCoro::Task<std::optional<QString>> toggleActive(AdminUser user);

Q_SIGNALS:
    void statsChanged();
    void usersChanged();
    void busyChanged();
    // The upload's flag or the settings' heritage address.
    void heritageChanged();

private:
    QCoro::Task<std::optional<QString>> toggle(AdminUser user, bool admin);

    AdminAPI m_api;
    FetchState<AdminStats> m_stats = FetchState<AdminStats>::idle();
    FetchState<std::vector<AdminUser>> m_users = FetchState<std::vector<AdminUser>>::idle();
    QSet<QString> m_busy;
    QString m_query;
    QPointer<ServerSettingsStore> m_settings;
    bool m_uploadingHeritage = false;
    quint64 m_usersSeq = 0;
};

} // namespace qelt
