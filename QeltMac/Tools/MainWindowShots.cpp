// Renders the login window and the main window, light and dark, to PNG files, so
// that a reviewer can look at them: MainWindowShots <folder>. Nothing is sent
// anywhere: the session talks to an address where nothing listens.

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Chats/ChatSummary.h"
#include "Login/LoginView.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "MainView/SectionRail.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget& widget, const QString& file)
{
    widget.show();
    settle(150);
    return widget.grab().save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: MainWindowShots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    QTemporaryDir cacheFolder;
    qelt::UserDefaults defaults{qelt::UserDefaults::inMemory};
    qelt::LocalSettings settings{defaults};
    qelt::InMemorySecureStore keychain;
    qelt::TokenStore tokens{keychain, settings};
    qelt::JSONDiskCache cache(cacheFolder.filePath(QStringLiteral("cache")));
    qelt::APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens, nullptr, cache);
    qelt::AuthSession auth(api, tokens);

    qelt::ViewTheme& theme = qelt::ViewTheme::current();
    int failures = 0;
    const std::pair<const char*, const qelt::Palette*> palettes[] = {{"light", &qelt::Palette::lightDefault()},
                                                                     {"dark", &qelt::Palette::darkDefault()}};
    for (const auto& [name, palette] : palettes) {
        theme.setColors(qelt::KitColors::fromPalette(*palette));
        {
            qelt::LoginView login(auth, api, tokens);
            login.resize(1100, 740);
            const QString file = folder.filePath(QStringLiteral("login-%1.png").arg(QLatin1String(name)));
            failures += !shoot(login, file);
            std::printf("%s\n", qPrintable(file));
        }
        {
            qelt::MainState state;
            qelt::MainView main(state);
            std::vector<qelt::ChatSummary> chats(3);
            for (size_t i = 0; i < chats.size(); ++i) {
                chats[i].id = QString::number(i);
                chats[i].type = QStringLiteral("direct");
                chats[i].unread = qint64(i * 4);
            }
            main.rail()->setChats(chats);
            main.rail()->setMissedCalls(2);
            main.rail()->setStatuses(120);
            main.resize(1100, 740);
            const QString file = folder.filePath(QStringLiteral("main-%1.png").arg(QLatin1String(name)));
            failures += !shoot(main, file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
