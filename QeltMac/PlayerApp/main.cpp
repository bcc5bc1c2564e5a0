// qelt-video-player <video id> <canonical address>: the application's video link player, a
// program of its own so that the web engine's set-up never runs in the application.

#include "LinkCards/Player/MacYouTubePlayer.h"

#include <QtWidgets/QApplication>

#if defined(__SANITIZE_ADDRESS__)
// The web engine frees some of its own objects with the size of another type; this process
// is mostly that library, and the sanitizer cannot be told the report of one library only.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv)
{
    // The web engine shares its contexts and draws through OpenGL; both before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setDesktopFileName(QStringLiteral("qelt"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3)
        return 2;
    auto* sheet = qelt::MacYouTubePlayer::present(args[1], QUrl(args[2], QUrl::StrictMode), nullptr);
    QObject::connect(sheet, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
