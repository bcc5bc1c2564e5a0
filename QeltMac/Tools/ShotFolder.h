#pragma once
// The start the screenshot programs share: the offscreen platform unless another is
// given, and the folder named on the command line, made when missing.

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QCoreApplication>
#include <QtCore/QtGlobal>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace qelt {

// Call before the application object is made.
inline void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

struct ShotFolder {
    QDir dir;
    // Not zero: the program ends with it (2 without a folder, 1 when it cannot be made).
    int exitCode = 0;
};

inline ShotFolder shotFolder(int argc, char** argv, const char* program)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program);
        return {QDir(), 2};
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return {folder, 1};
    return {folder, 0};
}

// Shows the widget, lets it lay out and paint, and saves its picture, printing the path.
inline bool saveShot(QWidget& widget, const QString& path)
{
    widget.show();
    QCoreApplication::processEvents();
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace qelt
