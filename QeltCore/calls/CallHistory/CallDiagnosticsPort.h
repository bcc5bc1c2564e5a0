#pragma once
// What the page of the technical records sees: the place and the last lines of the local
// call log, and whether they are being read; the load returns at once.
// `CallDiagnosticsStore` serves it.

#include "CallLog/CallLog.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class CallDiagnosticsPort : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    static inline const QString title = QStringLiteral("Технические записи");
    static inline const QString refresh = QStringLiteral("Обновить");
    static inline const QString intro = QStringLiteral(
        "Технические записи о ходе звонков. Нужны, только если что-то не работает: скопируйте их и пришлите "
        "разработчику.");
    static inline const QString fileTitle = QStringLiteral("Файл на компьютере");
    static inline const QString noFile = QStringLiteral("Файл недоступен: нет доступа к памяти компьютера");
    static inline const QString copy = QStringLiteral("Скопировать журнал");
    static inline const QString copied = QStringLiteral("Журнал скопирован — вставьте его в сообщение");
    static inline const QString tailTitle = QStringLiteral("Последние записи");
    static inline const QString empty = QStringLiteral("Записей пока нет");

    using QObject::QObject;

    virtual const CallLog::Snapshot& snapshot() const = 0;
    virtual bool loading() const = 0;
    virtual QString pathText() const = 0;
    virtual QString tailText() const = 0;

    // Flushes the log, then takes its last lines.
    virtual void requestLoad() = 0;

Q_SIGNALS:
    void snapshotChanged();
    void loadingChanged(bool loading);
};

} // namespace qelt
