/*
 * Holds the Russian wording as shared constants, plus small functions that put a fixed lead before
 * a message or a name. LegalStore takes its failure text and the developer's name from here. Some
 * texts quote others or depend on code elsewhere, so a change of wording can need a second change
 * in step with it.
 */
#pragma once
// The words of the rules, the account deletion, the ban notice and the about page's
// developer line.

#include <QtCore/QString>

#include <array>

namespace qelt {

// Used without an instance: every member is static, and inline gives the whole program one copy of
// each constant although the header is included in many places.
struct LegalTexts {
    // One of the short rules: a symbol name and its text.
    struct RulesPoint {
        QString icon;
        QString text;
        friend bool operator==(const RulesPoint&, const RulesPoint&) = default;
    };

    static inline const QString accountDeleted = QStringLiteral("Аккаунт удалён");

    static inline const QString rulesTitle = QStringLiteral("Правила VAMO");
    static inline const QString rulesLead = QStringLiteral("Чтобы пользоваться приложением, примите правила. Коротко:");
    // Leads in the three labels below, which match the three addresses of LegalLinks: terms,
    // privacy and support.
    static inline const QString rulesFullTexts = QStringLiteral("Полные тексты:");
    static inline const QString terms = QStringLiteral("Пользовательское соглашение");
    static inline const QString privacy = QStringLiteral("Политика конфиденциальности");
    static inline const QString support = QStringLiteral("Поддержка");
    static inline const QString accept = QStringLiteral("Принимаю");
    static inline const QString logout = QStringLiteral("Выйти");
    static inline const QString loggingOut = QStringLiteral("Выходим…");
    // The size is part of the type: a sixth point does not compile until the 5 is raised, while
    // removing one without lowering it leaves an empty point at the end. The last point spells out
    // the path to the deletion and quotes the label in deleteRow, so the two must be renamed
    // together.
    static inline const std::array<RulesPoint, 5> rulesPoints{{
        {QStringLiteral("person.3"), QStringLiteral("VAMO — для общения родни. Относитесь друг к другу с уважением.")},
        {QStringLiteral("exclamationmark.circle"),
         QStringLiteral("Запрещены оскорбления, угрозы, травля, разжигание ненависти, непристойный и жестокий "
                        "контент, спам.")},
        {QStringLiteral("checkmark.shield"),
         QStringLiteral("На любое сообщение, статус, запись, комментарий или человека можно пожаловаться. "
                        "Администратор рассмотрит жалобу в течение суток: удалит недопустимое и заблокирует "
                        "нарушителя.")},
        {QStringLiteral("minus.circle"),
         QStringLiteral("Любого человека можно заблокировать — его сообщения и звонки перестанут к вам приходить.")},
        {QStringLiteral("trash"),
         QStringLiteral("Удалить аккаунт можно в любой момент: Настройки → Безопасность → «Удалить аккаунт».")},
    }};

    static inline const QString deleteRow = QStringLiteral("Удалить аккаунт");
    static inline const QString deleteTitle = QStringLiteral("Удаление аккаунта");
    static inline const QString deleteHeadline = QStringLiteral("Аккаунт будет удалён навсегда");
    static inline const QString deleteWhat = QStringLiteral("Что удалится:");
    // The points read as one sentence after deleteWhat: the first four end in a semicolon and the
    // fifth in a full stop. Adding or reordering points means moving that punctuation too.
    static inline const std::array<QString, 5> deletePoints{
        QStringLiteral("профиль: имя, телефон, логин, дата рождения и всё, что вы о себе указали;"),
        QStringLiteral("фото профиля;"),
        QStringLiteral("ваши статусы и записи в ленте;"),
        QStringLiteral("ваши сообщения — у всех собеседников; в личных чатах вместо вашего имени будет «Удалённый "
                       "аккаунт»;"),
        QStringLiteral("переписка и файлы на этом компьютере."),
    };
    static inline const QString deleteIrreversible = QStringLiteral(
        "Отменить удаление нельзя. Чтобы снова пользоваться VAMO, понадобится новая регистрация.");
    // Names the word that DeleteAccountRules::canSubmit compares with its confirmWord. The two are
    // separate literals, so changing only one would ask for a word that is then refused.
    static inline const QString deleteField = QStringLiteral("Введите УДАЛИТЬ");
    static inline const QString deleteButton = QStringLiteral("Удалить навсегда");
    static inline const QString deleteNotSupported = QStringLiteral(
        "Удаление из приложения заработает после обновления сервера. Пока можно попросить об удалении через "
        "поддержку.");
    static inline const QString openSupport = QStringLiteral("Открыть поддержку");

    static inline const QString bannedTitle = QStringLiteral("Аккаунт заблокирован");
    static inline const QString bannedText = QStringLiteral(
        "Аккаунт заблокирован за нарушение правил. Если вы считаете, что это ошибка, напишите в поддержку.");
    static inline const QString understood = QStringLiteral("Понятно");

    // The message is appended as it is. LegalStore::acceptTerms passes the text made by
    // AccountErrorText and publishes the result as its acceptError.
    static QString acceptFailed(const QString& message) { return QStringLiteral("Не получилось: ") + message; }
    static QString deleteFailed(const QString& message) { return QStringLiteral("Не удалось удалить: ") + message; }
    // With developerFallback as the name this gives "Разработчик: Команда VAMO".
    static QString developer(const QString& name) { return QStringLiteral("Разработчик: ") + name; }
    // The deployment's developer, shown when the legal metadata names no operator.
    static inline const QString developerFallback = QStringLiteral("Команда VAMO");
};

} // namespace qelt
