// Stores a sign-in as the app keeps it, so that scripts/bench-startup can launch the
// app signed in: reads the access and the refresh token, one a line, from stdin (never
// from the command line, which other users can see), and saves them through the
// token store into the keychain and the preferences of this HOME.

#include "Secrets/FlutterKeychain.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Qelt"));
    QCoreApplication::setOrganizationName(QStringLiteral("Qelt"));
    QTextStream in(stdin);
    const QString access = in.readLine().trimmed();
    const QString refresh = in.readLine().trimmed();
    if (access.isEmpty() || refresh.isEmpty()) {
        std::fputs("two tokens expected on stdin\n", stderr);
        return 2;
    }
    qelt::UserDefaults defaults;
    qelt::LocalSettings settings(defaults);
    qelt::FlutterKeychain keychain(qelt::FlutterKeychain::flutterService);
    qelt::TokenStore tokens(keychain, settings);
    try {
        tokens.save(access, refresh);
    } catch (const std::exception&) {
        std::fputs("the keychain refused the tokens\n", stderr);
        return 1;
    }
    defaults.flush();
    return 0;
}
