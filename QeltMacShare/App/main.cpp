// The share program: other programs hand it files, addresses and text ("Open with →
// Отправить в VAMO", send-to menus, a drop on its window, or
// `QeltMacShare <files> [--text T | --text -] [--title T]`, `--help` for the usage); it lets the user pick chats,
// prepares the items, leaves one share job in the share folder and wakes the
// application, which sends it. It calls no server but for chat avatars. Status 0 once
// handed to the application, 1 when the share was closed.
#include "Api/AppConfig.h"
#include "Extension/ShareComponents.h"
#include "Extension/ShareIncomingLoader.h"
#include "Extension/ShareMediaPreparer.h"
#include "Extension/ShareViewController.h"
#include "Extension/ShareWindowView.h"
#include "Share/ShareJobStore.h"
#include "Shell/AppNames.h"
#include "Shell/FontsAhead.h"
#include "Shell/QtTranslations.h"
#include "Shell/SystemColorScheme.h"
#include "Support/SerialQueue.h"
#include "ViewKit/NetworkImageSource.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// With QELT_STARTUP_PROBE set, prints "painted" once the window has been painted and
// "list painted" once the chat list has been painted with chats (not its waiting line), which
// scripts/bench-startup times.
class StartupProbe final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || (m_told && m_listTold))
            return QObject::eventFilter(watched, event);
        if (!m_told) {
            m_told = true;
            say("painted");
        }
        // The rows are painted on the list's viewport.
        const auto* list = watched->parent() ? qobject_cast<const QAbstractItemView*>(watched->parent()) : nullptr;
        if (!m_listTold && list && list->objectName() == u"shareChatList" && showsChats(list->model())) {
            m_listTold = true;
            say("list painted");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool showsChats(const QAbstractItemModel* model)
    {
        const auto* rows = qobject_cast<const qelt::ShareListModel*>(model);
        return rows && std::any_of(rows->rows().begin(), rows->rows().end(), [](const qelt::ShareListRow& row) {
                   return row.kind == qelt::ShareListRow::Kind::chat;
               });
    }

    static void say(const char* line)
    {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    bool m_told = false;
    bool m_listTold = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Before the application: the help needs no display.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (qelt::ShareInputs::asksForHelp(arguments)) {
            std::fputs(qelt::ShareInputs::usage().toUtf8().constData(), stdout);
            return 0;
        }
        // Said in the interface's words rather than by Qt's abort: a platform that needs
        // no display (offscreen, vnc) is the caller's choice.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const bool wantsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
        if (wantsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs("Нет дисплея: QeltMacShare открывает окно, а ни DISPLAY, ни WAYLAND_DISPLAY не заданы.\n"
                       "Запустите программу в графическом сеансе; справка: QeltMacShare --help\n",
                       stderr);
            return 1;
        }
    }
    // The system's fonts are read while the application is made. The window's first text
    // follows at once: looking its faces up ahead only held the font database's lock it waits on.
    auto fonts = std::make_unique<qelt::FontsAhead>();
    QApplication app(argc, argv);
    fonts->applicationMade();
    // Over before the application goes.
    const auto fontsRead = qScopeGuard([&fonts] { fonts.reset(); });
    StartupProbe probe;
    if (qEnvironmentVariableIsSet("QELT_STARTUP_PROBE"))
        app.installEventFilter(&probe);
    qelt::AppNames::apply(QStringLiteral("qelt-share"));
    qelt::installQtTranslations(app);

    qelt::SystemColorScheme scheme;
    auto dark = [&scheme] { return scheme.isDark(); };
    auto retheme = [&] {
        qelt::ViewTheme::current().setColors(
            qelt::KitColors::fromPalette(dark() ? qelt::Palette::darkDefault() : qelt::Palette::lightDefault()));
    };
    retheme();
    QObject::connect(&scheme, &qelt::SystemColorScheme::preferenceChanged, &app, retheme);

    qelt::SerialQueue wake(QStringLiteral("qelt.share.wake"));
    const QString root = qelt::ShareJobStore::defaultRoot();
    QNetworkAccessManager network;
    qelt::NetworkImageSource avatars(network, qelt::ShareChatRowDelegate::avatarSide * 2,
                                     [](const std::optional<QString>& path) { return qelt::AppConfig::mediaURL(path); });
    qelt::ShareMediaPreparer media;
    qelt::ShareViewController::Setup setup;
    // A share folder that is a link or another user's is never written to.
    if (qelt::ShareJobStore::isUsableRoot(root))
        setup.root = root;
    setup.media = &media;
    // The hand-over waits up to a second for the application: off the window's thread.
    // The worker goes last, so that a hand-over under way finishes before the program ends.
    setup.handOff = [&wake] { wake.submit([] { qelt::ShareWake::notifyShareJob(); }); };
    setup.images = &avatars;
    setup.dark = dark;
    qelt::ShareViewController controller(std::move(setup));
    int status = 1;
    QObject::connect(&controller, &qelt::ShareViewController::finished, &app,
                     [&status](qelt::MacShareModel::Closing closing) {
                         status = qelt::ShareViewController::exitCode(closing);
                         QCoreApplication::exit(status);
                     });
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    controller.load(qelt::ShareInputs::fromArguments(QApplication::arguments().mid(1), &input));
    QApplication::exec();
    return status;
}
