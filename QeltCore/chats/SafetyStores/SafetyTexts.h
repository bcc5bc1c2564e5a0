#pragma once
// The Russian texts of reporting and blocking: the report sheet, the block
// confirmation, the blocked person's bar and list, and the outcome notices. Pure.

#include "Chats/ReportTarget.h"
#include "Reports/SafetyActionTexts.h"

#include <QtCore/QString>

#include <exception>
#include <optional>

namespace qelt {

struct SafetyTexts {
    static inline const QString& report = SafetyActionTexts::report;
    static inline const QString commentPlaceholder = QStringLiteral("Опишите, что не так");
    static inline const QString send = QStringLiteral("Отправить");
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString sent = QStringLiteral("Жалоба отправлена. Мы рассмотрим её в течение суток.");
    static inline const QString reportedMessage = QStringLiteral("Вы пожаловались на это сообщение");
    static inline const QString offline = QStringLiteral("Нет связи. Жалоба не отправлена");
    static inline const QString tooMany = QStringLiteral("Слишком много жалоб. Попробуйте позже.");
    static inline const QString notFound =
        QStringLiteral("Не нашли то, на что вы жалуетесь: возможно, его уже удалили.");
    static inline const QString rejected = QStringLiteral("На это нельзя пожаловаться.");
    static inline const QString& block = SafetyActionTexts::block;
    static inline const QString& unblock = SafetyActionTexts::unblock;
    static inline const QString notNow = QStringLiteral("Не сейчас");
    static inline const QString blockMessage =
        QStringLiteral("Он не сможет писать и звонить вам, его статусы и записи будут скрыты.");
    static inline const QString blockedBar = QStringLiteral("Вы заблокировали этого человека");
    static inline const QString blockedFooter = QStringLiteral("Этот человек не может писать вам и звонить.");
    static inline const QString& blockedTitle = SafetyActionTexts::blockedTitle;
    static inline const QString blockedEmpty = QStringLiteral("Вы никого не блокировали");
    static inline const QString someone = QStringLiteral("этого человека");
    static inline const QString& callsBlocked = SafetyActionTexts::callsBlocked;
    static inline const QString networkError = QStringLiteral("Ошибка сети. Проверьте подключение.");
    // The name a notice gives a person with none.
    static inline const QString anyone = QStringLiteral("Пользователь");

    static QString reportSubtitle(const ReportTarget& target);
    // The name as given, blanks and all.
    static QString blockTitle(const QString& name);
    // The name trimmed of spaces and tabs; `someone` for a blank one.
    static QString blockTitle(const std::optional<QString>& name);
    static QString blockedBarText(const std::optional<QString>& name);
    static QString blockRow(bool blocked, const std::optional<QString>& name);
    static QString blockFailed(const QString& text) { return QStringLiteral("Не удалось заблокировать: ") + text; }
    static QString unblockFailed(const QString& text) { return QStringLiteral("Не удалось разблокировать: ") + text; }
    static QString blocked(const QString& name);
    static QString unblocked(const QString& name);
    // The API error's user text; `networkError` for anything else.
    static QString errorText(const std::exception_ptr& failure);
    // The outcome of a complaint that failed.
    static QString reportError(const std::exception_ptr& failure);
    // A person's name in a notice: trimmed of spaces and tabs, `anyone` when blank.
    static QString targetName(const std::optional<QString>& name);
};

} // namespace qelt
