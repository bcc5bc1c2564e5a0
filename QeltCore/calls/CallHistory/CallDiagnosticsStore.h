#pragma once
// The diagnostics screen's model: the path and the last lines of the local call log,
// for the user to copy and send to the developers.

#include "CallLog/CallLog.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class CallDiagnosticsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    static inline const QString title = QStringLiteral("Технические записи");
    static inline const QString refresh = QStringLiteral("Обновить");
    static inline const QString intro = QStringLiteral(
        "Технические записи о ходе звонков. Нужны, только если что-то не работает: скопируйте их и пришлите "
        "разработчику.");
    static inline const QString fileTitle = QStringLiteral("Файл на этом компьютере");
    static inline const QString noFile = QStringLiteral("Файл недоступен: нет доступа к памяти компьютера");
    static inline const QString copy = QStringLiteral("Скопировать журнал");
    static inline const QString copied = QStringLiteral("Журнал скопирован — вставьте его в сообщение");
    static inline const QString tailTitle = QStringLiteral("Последние записи");
    static inline const QString empty = QStringLiteral("Записей пока нет");

    explicit CallDiagnosticsStore(CallLog& log, QObject* parent = nullptr);

    const CallLog::Snapshot& snapshot() const { return m_snapshot; }
    bool loading() const { return m_loading; }
    QString pathText() const;
    QString tailText() const;

    // Flushes the log, then takes its last lines. Never fails: no file gives no path,
    // an unreadable one an empty tail.
    QCoro::Task<void> load();

Q_SIGNALS:
    void snapshotChanged();
    void loadingChanged(bool loading);

private:
    void setLoading(bool loading);

    CallLog& m_log;
    CallLog::Snapshot m_snapshot;
    bool m_loading = true;
};

} // namespace qelt
