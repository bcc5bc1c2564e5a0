// A launch of the program reduced to its single-instance step, for the tests:
//   InstanceLaunch <folder> [arguments...]
// Prints "primary" or "handed-over". A primary then prints, as one JSON line, the
// arguments of the first launch that hands over, and exits; it gives up after 20 s
// or when its standard input closes (the test went away).

#include "Shell/SingleInstance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString folder = arguments.takeFirst();
    qelt::SingleInstance instance(folder);
    switch (instance.start(arguments)) {
    case qelt::SingleInstance::Role::failed:
        std::puts("failed");
        return 1;
    case qelt::SingleInstance::Role::handedOver:
        std::puts("handed-over");
        return 0;
    case qelt::SingleInstance::Role::primary:
        break;
    }
    std::puts("primary");
    std::fflush(stdout);
    QObject::connect(&instance, &qelt::SingleInstance::activated, &app, [](const QStringList& received) {
        std::puts(QJsonDocument(QJsonArray::fromStringList(received)).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::exit(4);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
