#include "Windows/MainWindow.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setOrganizationName(QStringLiteral("Qelt"));
    qelt::MainWindow window;
    window.show();
    return QApplication::exec();
}
