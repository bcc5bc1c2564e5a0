#include "Services/ProfileWiring.h"

#include "Services/AppServices.h"
#include "Services/FeatureLinks.h"

#include "Account/AuthSession.h"
#include "MainState/MainState.h"
#include "Profile/MyProfileSheet.h"
#include "SecurityPages/SecurityPane.h"
#include "Relatives/ProfileRelativesPage.h"
#include "TreeStores/KinTreeModel.h"
#include "TreeStores/KinTreeStore.h"
#include "SettingsViews/EditProfilePane.h"

#include "Account/ProfileEditStore.h"
#include "Account/ProfileStore.h"
#include "Account/SecurityStore.h"
#include "AccountScope/AccountScope.h"

namespace qelt {

MyProfileContext ProfileWiring::context(AppServices& services, MainState& state)
{
    MyProfileContext context;
    context.profile = &services.profile();
    AuthSession* auth = &services.auth();
    context.followUser = [auth](QObject* receiver, std::function<void()> changed) {
        QObject::connect(auth, &AuthSession::userChanged, receiver, std::move(changed));
    };
    // The personal data's editor, the security pane and the relatives page over the account's kin tree.
    ProfileStore* profile = &services.profile();
    AppServices* container = &services;
    context.page = [profile, container](ProfileScreen screen, std::function<void()> saved, QWidget* parent) -> QWidget* {
        if (screen == ProfileScreen::personal)
            return new EditProfilePane(std::shared_ptr<ProfileEditStore>(profile->makeEditor()), std::move(saved),
                                       parent);
        if (screen == ProfileScreen::security)
            return new SecurityPane(std::make_shared<StoreSecurity>(profile->makeSecurity()), parent);
        if (screen == ProfileScreen::relatives) {
            AccountScope* account = container->accountScope();
            return new ProfileRelativesPage(account ? QPointer<KinTreePort>(&KinTreeModel::of(account->kinTree())) : nullptr,
                                            parent);
        }
        return new PendingScreen(MyProfileSheet::title(screen), parent);
    };
    MainState* main = &state;
    context.showFamilies = [main] { main->setSection(MainState::Section::families); };
    return context;
}

} // namespace qelt
