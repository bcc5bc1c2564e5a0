// The app as far as its outbox goes: opens a message database on disk, signs in with
// the given tokens and drains the outbox until nothing is pending. The parent kills
// it at random moments and starts it again on the same database.
// Usage: outbox-drainer <database folder> <cache folder> <api base> <access> <refresh> <user>
// Exit status 0 once nothing is pending, 3 when passes stopped making progress, 2 on
// bad arguments or a database that does not open.

#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatList/ChatListStore.h"
#include "ChatOutbox/ChatOutbox.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int maxPasses = 20;

// No socket and no list to show; a send's answer is written by the list's ingest, as in the app.
struct Inert : ChatOutboxListPort, SocketEventSource {
    std::optional<QString> me;
    ChatListStore* ingest = nullptr;
    std::optional<QString> myId() const override { return me; }
    void refreshSoon() override {}
    QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
    ChatPendingAPI::ConfirmSent sentConfirmation() override
    {
        return ingest ? ingest->sentConfirmation() : ChatPendingAPI::ConfirmSent();
    }
};

QCoro::Task<int> drainAll(QStringList args)
{
    std::unique_ptr<ChatStore> store;
    try {
        auto opening = ChatStore::open(args[0]);
        store = co_await std::move(opening);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open failed: %s\n", e.what());
        co_return 2;
    }
    const QString user = args[5];
    auto claiming = store->prepareAccount(user);
    if (!co_await std::move(claiming))
        co_return 2;

    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(args[1]);
    APIClient client(QUrl(args[2]), tokens, nullptr, cache);
    UploadProgress progress;
    ChatsAPI chats(client, progress);
    tokens.save(args[3], args[4]);
    cache.setUser(user);
    auto saving = client.didSaveTokens(args[3]);
    co_await std::move(saving);

    Inert ports;
    ports.me = user;
    OpenChatRegistry registry;
    SocketEventRouter events(ports);
    // Never started: it loads no list and only writes what it is handed.
    ChatListStore ingest(chats, *store, events);
    ingest.setMyId([user]() -> std::optional<QString> { return user; });
    ports.ingest = &ingest;
    ChatOutbox outbox(chats, *store, ports, events, registry, [] { return true; });
    std::printf("draining\n");
    std::fflush(stdout);
    for (int pass = 0; pass < maxPasses; ++pass) {
        auto draining = outbox.drain(true);
        co_await std::move(draining);
        auto reading = store->pendingRows().pendingChatIds();
        if ((co_await std::move(reading)).isEmpty()) {
            std::printf("drained\n");
            std::fflush(stdout);
            co_return 0;
        }
    }
    co_return 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s <database folder> <cache folder> <api base> <access> <refresh> <user>\n", argv[0]);
        return 2;
    }
    int status = 0;
    auto run = [&]() -> QCoro::Task<void> {
        auto draining = drainAll(args);
        status = co_await std::move(draining);
        QCoreApplication::exit(status);
    };
    auto task = run();
    app.exec();
    return status;
}
