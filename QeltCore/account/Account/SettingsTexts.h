#pragma once
// The words of the settings window.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct SettingsTexts {
    static inline const QString title = QStringLiteral("Настройки");
    static inline const QString sectionAdmin = QStringLiteral("Администрирование");
    static inline const QString profile = QStringLiteral("Профиль");
    static inline const QString profileCardHint = QStringLiteral("Профиль, фамилии и древо");
    static inline const QString profileCardFallbackName = QStringLiteral("Мой профиль");
    static inline const QString appearance = QStringLiteral("Оформление");
    static inline const QString notifications = QStringLiteral("Уведомления");
    static inline const QString privacy = QStringLiteral("Приватность");
    static inline const QString calls = QStringLiteral("Звонки");
    static inline const QString events = QStringLiteral("Мероприятия");
    static inline const QString statuses = QStringLiteral("Статусы");
    static inline const QString moderation = QStringLiteral("Модерация");
    static inline const QString admins = QStringLiteral("Админы");
    static inline const QString adminChatUnavailable = QStringLiteral("Чат админов недоступен");
    static inline const QString suggestions = QStringLiteral("Предложения разработчику");
    static inline const QString suggestionsUnavailable = QStringLiteral("Чат предложений пока недоступен");
    static inline const QString about = QStringLiteral("О приложении");
    static inline const QString weakNetOn = QStringLiteral("Слабая связь");
    static inline const QString logout = QStringLiteral("Выйти");
    static inline const QString loggingOut = QStringLiteral("Выходим…");
    static inline const QString logoutTitle = QStringLiteral("Выйти из аккаунта?");
    static inline const QString logoutStay = QStringLiteral("Остаться");
    static inline const QString securityHint = QStringLiteral("Пароль, логин, сессии");

    static inline const QString weakNet = QStringLiteral("Режим слабой связи");
    static inline const QString weakNetHint = QStringLiteral(
        "Автоматически делает голос разборчивее и устойчивее к обрывам при плохом интернете: коррекция потерь "
        "(Opus FEC), экономный битрейт с подстройкой под связь и запас на короткие провалы. Применяется к звонкам.");
    static inline const QString callDiagnostics = QStringLiteral("Технические записи о звонках");
    static inline const QString callDiagnosticsFooter = QStringLiteral("Пригодятся, если звонок не получился.");

    static inline const QString eventBadgeDays = QStringLiteral("Бейдж ближайших мероприятий");
    static inline const QString eventBadgeDaysHint = QStringLiteral(
        "За сколько ближайших дней считать события для второго бейджа на значке «Мероприятия».");
    static inline const QString eventBadgeDaysRow = QStringLiteral("Считать на");
    // 7 дн.
    static QString days(qint64 n) { return QString::number(n) + QStringLiteral(" дн."); }

    static inline const QString statusPhotoHeader = QStringLiteral("Показ фото");
    static inline const QString statusPhotoSeconds = QStringLiteral("Показ фото в «Статусах»");
    static inline const QString statusPhotoRow = QStringLiteral("Показывать фото");
    static inline const QString statusPhotoFooter = QStringLiteral(
        "Сколько секунд фотография держится на экране, прежде чем лента листает дальше. Действует у всех "
        "участников.");
    static inline const QString statusTtl = QStringLiteral("Статусы исчезают через");
    static inline const QString statusTtlFooter = QStringLiteral("Статусы удаляются сами через это время.");
    // 5 с
    static QString seconds(qint64 n) { return QString::number(n) + QStringLiteral(" с"); }
    static QString notSaved(const QString& message) { return QStringLiteral("Не сохранилось: ") + message; }

    static inline const QString textSize = QStringLiteral("Размер текста");
    static inline const QString textSizeSample = QStringLiteral("Пример: так будет выглядеть текст в приложении.");
    static inline const QString textSizeGlyph = QStringLiteral("Аа");

    static inline const QString appName = QStringLiteral("VAMO");
    static inline const QString aboutLegalese = QStringLiteral("Фамильное сообщество · родня, древо, чаты и звонки.");
    // Placeholder wording: what the name stands for is still to be supplied.
    static inline const QString aboutText =
        QStringLiteral("VAMO — семейное приложение: для общения родных и сбережения родословной семьи.");
    // "Версия 2.3 (145)"; "…" unless both are given.
    static QString versionLabel(const std::optional<QString>& version, const std::optional<QString>& build)
    {
        if (!version || !build)
            return QStringLiteral("…");
        return QStringLiteral("Версия ") + *version + QStringLiteral(" (") + *build + u')';
    }
    static QString footer(const std::optional<QString>& version, const std::optional<QString>& build)
    {
        return QStringLiteral("VAMO · ") + versionLabel(version, build);
    }
};

} // namespace qelt
