#pragma once
// Whether notices may show. A Linux desktop asks an application nothing, so the
// program keeps its own answer: nothing shows until the user allowed it (the prompt
// once per installation, or the settings control), and only while a notification
// service is on the bus. Main thread.

#include "Settings/UserDefaults.h"

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qelt {

class NotificationPermission final : public QObject {
    Q_OBJECT
public:
    static inline const QString askedKey = QStringLiteral("desktop.askedNotificationPermission");
    // "granted" or "declined"; missing while the user has not answered.
    static inline const QString answerKey = QStringLiteral("desktop.notificationPermission");

    enum class State { notDetermined, denied, authorized };

    struct Links {
        // A notification service answers on the bus (or the portal inside a sandbox).
        std::function<bool()> serviceAvailable;
        // The program's own question; true for "Разрешить". Absent: never asked.
        std::function<QCoro::Task<bool>()> prompt;
        std::function<bool()> signedIn;
        std::function<void()> registerForRemoteNotifications;
    };

    static inline const QString promptTitle = QStringLiteral("Показывать уведомления о новых сообщениях?");
    static inline const QString promptText = QStringLiteral(
        "Когда окно VAMO свёрнуто или открыт другой чат, в углу экрана появится имя и начало сообщения. "
        "Прямо из уведомления можно ответить. Выключить можно в «Настройках» VAMO.");
    static inline const QString noServiceText =
        QStringLiteral("Служба уведомлений рабочего стола не найдена — уведомления не показываются.");
    static inline const QString declinedText = QStringLiteral("Уведомления VAMO выключены. Включите их кнопкой ниже.");
    static inline const QString allowButton = QStringLiteral("Разрешить");
    static inline const QString laterButton = QStringLiteral("Не сейчас");

    NotificationPermission(UserDefaults& defaults, Links links, QObject* parent = nullptr);

    // False at start; set by the three operations below.
    bool authorized() const { return m_authorized; }
    State state() const;
    // Why nothing shows, for the settings page; none while notices may show.
    std::optional<QString> problem() const;

    QCoro::Task<void> refreshAuthorization();
    // The user allowed notices (the prompt or the settings control).
    QCoro::Task<void> requestAuthorization();
    // The first-run question, at each sign-in: asked once per installation.
    QCoro::Task<void> askPermissionIfNeeded();
    // The settings control switched off.
    void decline();

Q_SIGNALS:
    void authorizedChanged(bool authorized);

private:
    void setAuthorized(bool value);

    UserDefaults& m_defaults;
    Links m_links;
    bool m_authorized = false;
};

} // namespace qelt
