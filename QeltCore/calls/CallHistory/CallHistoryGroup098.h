#pragma once
// Rows of the calls pane: consecutive like calls of one day grouped, and the pane's texts.

#include "CallHistory/CallLogEntry.h"

#include <QtCore/QTimeZone>

#include <vector>

namespace qelt {

struct CallHistoryGroup098 {
    std::vector<CallLogEntry> entries; // newest first, never empty
    qint64 lastSourceIndex = 0;

    const QString& id() const { return entries.front().id; }
    const CallLogEntry& newest() const { return entries.front(); }
    qsizetype count() const { return qsizetype(entries.size()); }
    QString mediaLabel() const;

    // Days are those of the zone's calendar.
    static std::vector<CallHistoryGroup098> project(const std::vector<CallLogEntry>& items, const QTimeZone& zone);
    friend bool operator==(const CallHistoryGroup098&, const CallHistoryGroup098&) = default;
};

namespace CallsLogTexts {
inline const QString title = QStringLiteral("Звонки");
inline const QString errorTitle = QStringLiteral("Журнал не открылся");
inline const QString retry = QStringLiteral("Повторить");
inline const QString loadingTitle = QStringLiteral("Загружаем…");
inline const QString loadingText = QStringLiteral("Это займёт пару секунд");
inline const QString emptyTitle = QStringLiteral("Звонков пока не было");
inline const QString emptyText = QStringLiteral("Здесь появятся вызовы — кому звонили вы и кто звонил вам.");
} // namespace CallsLogTexts

} // namespace qelt
