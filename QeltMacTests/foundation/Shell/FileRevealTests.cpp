// Showing a file in the file manager: a stand-in FileManager1 on the test's private
// session bus, then none, where the folder is opened instead.

#include "Shell/FileReveal.h"

#include "Harness/TestTask.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;

namespace {

// Without the class info Qt would derive the interface name from the class, and calls to
// FileManager1 would not reach the slot. ShowItems must keep its name and argument types, as D-Bus
// matches on them.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

} // namespace

TEST(FileReveal, TheFileManagerGetsTheFileAsAURIAndWithoutOneTheFolderOpens)
{
    // The name has a space, Cyrillic letters and shell characters: they must arrive
    // percent-encoded in the URI, and the folder must reach the launcher as one plain argument.
    const QString file = QStringLiteral("/tmp/папка с пробелом/a;$(touch x).jpg");
    QStringList launched;
    const FileReveal::Launch launch = [&](const QString& program, const QStringList& arguments) {
        launched << program << arguments;
        return true;
    };
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
        ASSERT_TRUE(bus.isConnected());
        FakeFileManager manager;
        ASSERT_TRUE(bus.registerObject(FileReveal::path, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(FileReveal::service));
        // The fake answers on this thread, through its event loop, so show() has to wait without
        // blocking it.
        EXPECT_TRUE(runTask(FileReveal::show(file, launch), std::chrono::seconds(10)));
        EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        EXPECT_TRUE(launched.isEmpty());
        // With the service name given up, the second show() finds no file manager and takes the
        // launcher.
        bus.unregisterService(FileReveal::service);
        bus.unregisterObject(FileReveal::path);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));

    EXPECT_TRUE(runTask(FileReveal::show(file, launch), std::chrono::seconds(10)));
    EXPECT_EQ(launched, (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/tmp/папка с пробелом")}));
}

#include "FileRevealTests.moc"
