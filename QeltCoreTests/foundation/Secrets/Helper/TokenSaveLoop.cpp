// A child process for the token store's kill test: saves the pairs
// ("access-<n>", "refresh-<n>") for n = first, first + 1, ... into the keychain
// service given, and prints n on a line of its own once pair n is saved, until
// it is killed.
//
// usage: QeltTokenSaveLoop <service> <first>

#include "Secrets/FlutterKeychain.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<void> saveForever(qelt::TokenStore& tokens, qint64 first)
{
    for (qint64 n = first;; ++n) {
        const QString number = QString::number(n);
        const QString access = QStringLiteral("access-") + number;
        const QString refresh = QStringLiteral("refresh-") + number;
        try {
            co_await tokens.saveAsync(access, refresh);
        } catch (...) {
            std::fprintf(stderr, "save %lld failed\n", static_cast<long long>(n));
            QCoreApplication::exit(2);
            co_return;
        }
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool numeric = false;
    const qint64 first = arguments.size() == 3 ? arguments[2].toLongLong(&numeric) : 0;
    if (!numeric) {
        std::fprintf(stderr, "usage: QeltTokenSaveLoop <service> <first>\n");
        return 1;
    }
    qelt::UserDefaults defaults{qelt::UserDefaults::inMemory};
    qelt::LocalSettings settings{defaults};
    qelt::FlutterKeychain keychain(arguments[1]);
    qelt::TokenStore tokens(keychain, settings);
    QTimer::singleShot(0, &app, [&] { saveForever(tokens, first); });
    return app.exec();
}
