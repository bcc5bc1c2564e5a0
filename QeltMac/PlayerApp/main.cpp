// qelt-video-player <video id> <canonical address>: the application's video link player, a
// program of its own so that the web engine's set-up never runs in the application.

#include "LinkCards/Player/YouTubePlayerDialog.h"

#include <QtWidgets/QApplication>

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
    auto* sheet = qelt::YouTubePlayerDialog::present(args[1], QUrl(args[2], QUrl::StrictMode), nullptr);
    QObject::connect(sheet, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
