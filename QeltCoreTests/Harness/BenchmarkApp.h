#pragma once
// The Qt application object of a benchmark program: benchmarks have no main of their
// own to own one, so it is made on first use and lives as long as the process.

#include <QtCore/QCoreApplication>

namespace qelt::test {

inline QCoreApplication& benchmarkApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace qelt::test
