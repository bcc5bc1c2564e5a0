/*
 * Assembles the tree screen of one family and the links through which it reaches the account, the
 * chats and the main interface. The links run long after this call, so they look the container up
 * through a guarded pointer each time.
 */
#include "Services/TreeWiring.h"

#include "Services/AppServices.h"
#include "Services/FeatureLinks.h"

#include "AccountScope/AccountScope.h"
#include "Account/ServerSettingsStore.h"
#include "ChatSearch/DirectChatRequest.h"
#include "MainState/MainState.h"
#include "TreeCanvas/KinTreeSource.h"
#include "TreeScreen/TreeScreen.h"
#include "TreeStores/FormalTreeStore.h"
#include "Trees/TreeText.h"

#include <QtCore/QPointer>

namespace qelt {

QWidget* TreeWiring::screen(AppServices& services, MainState& state, const QString& familyId,
                            const QString& familyName, PaneNavigator& navigator)
{
    QPointer<AppServices> container(&services);
    // A plain pointer, so the state must outlive the screen's use of openChat.
    MainState* main = &state;
    TreeScreenLinks links;
    links.makeFormal = [container, familyId]() -> std::unique_ptr<FormalTreeStore> {
        AccountScope* account = container ? container->accountScope() : nullptr;
        // Without a container or a signed-in account there is no store, and the screen receives
        // null.
        return account ? account->formalTreeStore(familyId) : nullptr;
    };
    links.signedIn = [container] { return container && container->auth().user().has_value(); };
    // Read once, so a later change of the setting does not reach a screen already built.
    links.heritageURL = services.serverSettings().heritageImageURL();
    // The relatives page is its own feature; until it is here its place is held.
    links.living.relativesPage = [](const QString&, const QStringList&, PaneNavigator&) -> QWidget* {
        return new PendingScreen(TreeText::myFamily);
    };
    links.living.openDirect = [container](QString userId, QString title) -> QCoro::Task<ChatRoute> {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task and not at
        // the call.
        if (!container)
            throw CancellationError();
        APIClient& api = container->api();
        const DirectChatRequest request{api, container->chatsAPI()};
        auto opening = request.open(userId, title, api.requestSession());
        co_return co_await std::move(opening);
    };
    links.living.openChat = [main](const ChatRoute& route) { main->open(route); };
    return new TreeScreen(familyId, familyName, KinTreeSource::shared(), &navigator, std::move(links));
}

} // namespace qelt
