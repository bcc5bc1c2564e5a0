// Renders the view kit's building blocks to PNG files, light and dark, so that a
// reviewer can look at them: ViewKitGallery <folder>. Runs under any platform;
// QT_QPA_PLATFORM=offscreen is set when none is given.

#include "ViewKit/Gallery.h"

#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ViewKitGallery <folder>\n");
        return 2;
    }
    const QStringList written = qelt::ViewKitGallery::renderAll(QString::fromLocal8Bit(argv[1]));
    for (const QString& file : written)
        std::printf("%s\n", qPrintable(file));
    return written.isEmpty() ? 1 : 0;
}
