#pragma once
// Shows a file selected in the desktop's file manager: the FileManager1 interface on
// the session bus, and where nothing answers there, the file's folder opened with
// xdg-open. The path travels as a URI or a program argument, never through a shell.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

struct FileReveal {
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static constexpr int timeoutMs = 5000;

    // Starts a program; by default the folder goes to OutsideOpener, which tells whether
    // anything opened it.
    using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;

    // True when the file manager took the file or the folder could be opened.
    static QCoro::Task<bool> show(QString file, Launch launch = {});
};

} // namespace qelt
