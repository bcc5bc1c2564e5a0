#pragma once
// A complaint as the administrator works through it, read leniently from the server's
// answer, with the labels and resolutions the console offers; one page of the open
// complaints; and the complaints screen's Russian texts. Plain values.

#include "Reports/ReportKinds.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

// Which complaints a list request asks for: "open", "resolved", "dismissed", "all".
enum class AdminReportFilter { open, resolved, dismissed, all };
QString rawValue(AdminReportFilter filter);

enum class AdminReportAction { dismiss, deleteContent, banUser };
inline constexpr std::array<AdminReportAction, 3> allAdminReportActions{
    AdminReportAction::dismiss, AdminReportAction::deleteContent, AdminReportAction::banUser};
// "dismiss", "delete_content", "ban_user".
QString rawValue(AdminReportAction action);
// "Оставить", "Удалить содержимое", "Заблокировать автора".
QString title(AdminReportAction action);
// What the console says once the server took it.
QString doneText(AdminReportAction action);

struct AdminReport {
    QString id;
    std::optional<ReportTargetType> targetType;
    QString targetTypeRaw;
    QString targetId;
    QString reasonCode;
    QString reasonLabel;
    std::optional<QString> comment;
    QString status = QStringLiteral("open");
    std::optional<Date> createdAt;
    QString reporterName;
    std::optional<QString> reporterAvatar;
    std::optional<QString> ownerId;
    std::optional<QString> ownerName;
    std::optional<QString> ownerAvatar;
    bool ownerDeleted = false;
    std::optional<QString> previewText;
    std::optional<QString> previewThumb;
    bool contentExists = true;
    std::optional<QString> chatTitle;
    qint64 openOnTarget = 1;

    // None without a usable "id".
    static std::optional<AdminReport> fromJSON(const JSONValue& json);
    QString targetLabel() const;
    std::vector<AdminReportAction> actions() const;
    static QString banTitle() { return QStringLiteral("Заблокировать автора?"); }
    QString banMessage() const;

    friend bool operator==(const AdminReport&, const AdminReport&) = default;
};

struct AdminReportsPage {
    std::vector<AdminReport> items;
    std::optional<QString> nextBefore;

    static AdminReportsPage fromJSON(const JSONValue& json);
};

struct AdminReportsTexts {
    static inline const QString title = QStringLiteral("Жалобы");
    static inline const QString empty = QStringLiteral("Открытых жалоб нет");
    static inline const QString retry = QStringLiteral("Повторить");
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString ban = QStringLiteral("Заблокировать");
    static inline const QString contentGone = QStringLiteral("Содержимое уже удалено");
    static QString reporter(const QString& name) { return QStringLiteral("Пожаловался(ась): ") + name; }
    static QString owner(const QString& name) { return QStringLiteral("Автор: ") + name; }
    static QString comment(const QString& text) { return QStringLiteral("Комментарий: ") + text; }
    static QString chat(const QString& title) { return QStringLiteral("Чат: ") + title; }
    static QString failed(const QString& text) { return QStringLiteral("Не получилось: ") + text; }
    static QString more(qint64 count) { return QStringLiteral("Ещё жалоб на это: ") + QString::number(count); }
    // The hub's count: "50+" while more pages are known than counted.
    static QString badge(qint64 count, bool more);
};

} // namespace qelt
