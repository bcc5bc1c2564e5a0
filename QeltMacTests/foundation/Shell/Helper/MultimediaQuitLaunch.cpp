// A program that starts loading Qt Multimedia's backend as the first player does and quits
// while it loads, for the tests: MultimediaQuitLaunch [milliseconds]. Quits at once, or
// after that long in its event loop; prints "loading" when it quit with the load still
// under way ("loaded" when it had ended), then ends as the program does: by returning from
// main, the application object going first.

#include "Shell/MultimediaModule.h"
#include "Shell/ProgramModule.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int after = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    QObject context;
    qelt::MultimediaModule::withBackend().whenLoaded(&context, [](const qelt::MultimediaModule::Loaded&) {});
    if (after > 0) {
        QTimer::singleShot(after, &app, [] { QCoreApplication::quit(); });
        app.exec();
    }
    std::puts(qelt::MultimediaModule::withBackend().done() ? "loaded" : "loading");
    std::fflush(stdout);
    return 0;
}
