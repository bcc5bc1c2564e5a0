#include "Services/TreeWiring.h"

#include "Services/AccountSession.h"
#include "Services/AppServices.h"
#include "Services/ChatSearchWiring.h"
#include "Services/FeatureLinks.h"

#include "Account/AuthSession.h"
#include "AccountScope/AccountScope.h"
#include "Account/ServerSettingsStore.h"
#include "MainState/MainState.h"
#include "Relatives/RelativesTreeView.h"
#include "TreeCanvas/KinTreeSource.h"
#include "TreeForms/PersonSheetView.h"
#include "TreeScreen/TreeScreen.h"
#include "TreeStores/FormalTreeStore.h"
#include "TreeStorePorts/TreeStorePorts.h"
#include "TreeStores/KinTreeModel.h"
#include "TreeStores/KinTreeStore.h"
#include "Trees/TreeText.h"

#include <QtCore/QPointer>

namespace qelt {

QWidget* TreeWiring::screen(AppServices& services, MainState& state, const QString& familyId,
                            const QString& familyName, PaneNavigator& navigator)
{
    QPointer<AppServices> container(&services);
    MainState* main = &state;
    TreeScreenLinks links;
    links.makeFormal = [container, familyId]() -> std::unique_ptr<FormalTreePort> {
        AccountScope* account = container ? container->accountScope() : nullptr;
        std::unique_ptr<FormalTreeStore> store = account ? account->formalTreeStore(familyId) : nullptr;
        if (!store)
            return nullptr;
        return std::make_unique<StoreFormalTree>(std::move(store));
    };
    links.signedIn = [container] { return container && container->auth().user().has_value(); };
    AuthSession* auth = &services.auth();
    links.followUser = [auth](QObject* context, std::function<void()> changed) {
        QObject::connect(auth, &AuthSession::userChanged, context, std::move(changed));
    };
    links.heritageURL = services.serverSettings().heritageImageURL();
    // "Изменить" on one's own card: the relatives page of that person over the account's tree.
    links.living.relativesPage = [container](const QString& focusId, const QStringList& path,
                                             PaneNavigator& nav) -> QWidget* {
        AccountScope* account = container ? container->accountScope() : nullptr;
        QPointer<KinTreePort> tree(account ? &KinTreeModel::of(account->kinTree()) : nullptr);
        return new RelativesTreeView(tree, focusId, std::vector<QString>(path.begin(), path.end()), &nav);
    };
    // The formal tab's "Добавить" and "Изменить данные": the proposal sheet, shown window-modal.
    links.personSheet = [](FormalTreePort& tree, const std::optional<TreePerson>& person,
                           std::function<void(const QString&)> onDone, std::function<void()> onCancel,
                           QWidget* parent) -> QWidget* {
        auto* sheet = new PersonSheetView(
            tree, person, QUuid::createUuid(),
            [onDone = std::move(onDone)](const QUuid&, const QString& text) {
                if (onDone)
                    onDone(text);
            },
            [onCancel = std::move(onCancel)](const QUuid&) {
                if (onCancel)
                    onCancel();
            },
            parent);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        return sheet;
    };
    // The page is in the main window: the chat opens beside it.
    links.living.directChat = ChatSearchWiring::directChat(services);
    links.living.directChat.show = [main](const ChatRoute& route) { main->open(route); };
    // The page watches the account's kin tree and shows its photos; it outlives neither
    // (the page is the account's), and a store or photos that go first leave it none.
    AccountSession* account = services.account();
    auto* kin = new KinTreeSource;
    kin->bind(account ? &KinTreeModel::of(account->scope().kinTree()) : nullptr);
    kin->setPhotos(account ? &account->kinPhotos() : nullptr);
    auto* screen = new TreeScreen(familyId, familyName, *kin, &navigator, std::move(links));
    // Freed after the page's own views, which read it.
    kin->setParent(screen);
    return screen;
}

} // namespace qelt
