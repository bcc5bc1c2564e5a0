#include "Services/PeopleWiring.h"

#include "Services/AppServices.h"
#include "Services/UserCardWiring.h"

#include "Account/AuthSession.h"
#include "Account/ProfileAPI.h"
#include "Contacts/ContactSourceDialog.h"
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "People/PeoplePane.h"
#include "SafetyStores/ReportRequest.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

namespace qelt {

namespace {

// What the safety centre says the pane leaves out, kept as its subscriptions deliver it.
struct Hidden {
    QSet<QString> blocked;
    QSet<QString> reported;
};

} // namespace

void PeopleWiring::install(AppServices& services, MainState& state, MainView& main)
{
    QPointer<AppServices> container(&services);
    MainState* mainState = &state;
    QPointer<MainView> view(&main);
    // The phone book's question comes over the window that asked for it.
    if (MacPhoneBook* book = MacContacts::shared().desktopBook()) {
        book->setPrompt([view](MacPhoneBook::Answer answer) {
            ContactSourceDialog::ask(view ? view->window() : nullptr, PhoneBookSource(), std::move(answer));
        });
        // A CardDAV book's password lives in the keyring of the container in force, and
        // the book forgets it when the container goes.
        SecureStore* keychain = &services.keychain();
        book->setKeychain(keychain);
        QObject::connect(&services, &QObject::destroyed, book, [book, keychain] {
            if (book->keychain() == keychain)
                book->setKeychain(nullptr);
        });
    }
    main.setSectionPane(MainState::Section::people, [container, mainState]() -> QWidget* {
        PeopleLinks links;
        links.search = [container](QString query) -> QCoro::Task<std::vector<UserBrief>> {
            if (!container)
                co_return std::vector<UserBrief>();
            ProfileAPI profiles{container->api()};
            auto searching = profiles.searchUsers(std::move(query));
            co_return co_await std::move(searching);
        };
        links.myId = [container]() -> std::optional<QString> {
            if (!container)
                return std::nullopt;
            const std::optional<User> user = container->auth().user();
            return user ? std::optional<QString>(user->id) : std::nullopt;
        };
        auto hidden = std::make_shared<Hidden>();
        links.hides = [hidden](const QString& id) {
            return hidden->blocked.contains(id) || hidden->reported.contains(ReportKeys::key(ReportTargetType::user, id));
        };
        links.onHiddenChanged = [container, hidden](QObject* context, std::function<void()> changed) {
            if (!container)
                return QMetaObject::Connection();
            container->safety().subscribeIDs(context, [hidden, changed](const QSet<QString>& ids) {
                hidden->blocked = ids;
                changed();
            });
            return container->safety().subscribeReported(context, [hidden, changed](const QSet<QString>& keys) {
                hidden->reported = keys;
                changed();
            });
        };
        const UserCardHost::CardFactory cards = UserCardWiring::factory(*container, *mainState);
        // In the pane the card stays when it opens a chat: no close.
        links.card = [cards](const QString& userId, QWidget* parent) { return cards(userId, {}, parent); };
        links.contacts = &MacContacts::shared();
        return new PeoplePane(std::move(links));
    });
}

} // namespace qelt
