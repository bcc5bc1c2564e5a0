// One gtest main for every test program: it owns the Qt application object,
// so tests can run event loops, timers and coroutines.
#include <gtest/gtest.h>

#ifdef QELT_TEST_GUI
#include <QtWidgets/QApplication>
using QeltTestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using QeltTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#ifdef QELT_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    testing::InitGoogleTest(&argc, argv);
    QeltTestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
