/*
 * Builds a factory that makes one person card per call, with its own profile store and a set of
 * links into the rest of the application. Blocking, reporting and the block state go to the shared
 * safety flows, chats to the main state and the account's chat list, calls to the feature links.
 * The links are filled first and then moved into the card, and the helper objects are tied to the
 * card's lifetime last, once it exists.
 */
#include "Services/UserCardWiring.h"

#include "Services/AppServices.h"
#include "Services/FeatureLinks.h"

#include "Account/AuthSession.h"
#include "Account/ProfileStore.h"
#include "Account/UserCardStore.h"
#include "Api/APIClient.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/ChatsDirectOpener.h"
#include "Contacts/MacContacts.h"
#include "MainState/MainState.h"
#include "Profile/PersonCardView.h"
#include "SafetyStores/SafetyTexts.h"
#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"
#include "ViewKit/Toast.h"

#include <QtCore/QPointer>

namespace qelt {

UserCardHost::CardFactory UserCardWiring::factory(AppServices& services, MainState& state, PersonCardView::Sheet sheet)
{
    // The returned factory keeps these raw pointers, and the card's openChat link keeps the
    // second, so both objects must outlive the factory and its cards.
    AppServices* container = &services;
    MainState* main = &state;
    return [container, main, sheet](const QString& userId, std::function<void()> close, QWidget* parent) -> QWidget* {
        APIClient* client = &container->api();
        // Made per card, owned by the sheet through the store's parent.
        auto* opener = new ChatsDirectOpener(container->chatsAPI());
        // Made without a parent, because the card that will own it does not exist yet; it is
        // handed over at the end.
        auto* profiles = new ProfileStore(*client, opener, container->auth());
        std::unique_ptr<UserCardStore> store = profiles->makeUserCard(userId);
        UserCardLinks links;
        // Blocking and reporting are the application's flows over the account's block list.
        SafetyUI* safety = &container->safetyFlows();
        links.isBlocked = [safety](const QString& id) { return safety->isBlocked(id); };
        links.blockBusy = [safety](const QString& id) { return safety->isBusy(id); };
        // The card loads for the account signed in when it opens; a late answer is not another's.
        const std::optional<User> me = container->auth().user();
        const std::optional<QString> owner = me ? std::optional<QString>(me->id) : std::nullopt;
        // The owner is the id copied at opening. If A opens the card and B signs in before the
        // answer comes, the note still carries A's id.
        links.noteBlocked = [safety, owner](const QString& id, bool blocked, const QString& name) {
            safety->note(id, blocked, name, owner);
        };
        links.confirmBlock = [safety](const BlockedUser& user) { safety->confirmBlock(user); };
        links.unblock = [safety](const QString& id, const QString& name) { safety->unblock(id, name); };
        // The person card's report: the social panes' report sheet over the card; a sent
        // report gives the notice and the offer to block, as after a report from the feed.
        // The user card's goes to the safety flows, which present theirs over the window.
        QPointer<SafetyUI> flows(safety);
        if (sheet == PersonCardView::Sheet::user) {
            links.report = [flows](const ReportTarget& target, QWidget*) {
                if (flows)
                    flows->report(target);
            };
        } else {
            links.report = [flows](const ReportTarget& target, QWidget* over) {
                auto* report = new SocialReportSheet(
                    target,
                    SafetyUI::reportSubmit([flows, target](ReportReason reason, std::optional<QString> comment)
                                               -> QCoro::Task<std::optional<QString>> {
                        // The report sheet can outlast the flows, so they are checked at submit
                        // time; once they are gone the answer is the offline text.
                        if (!flows)
                            co_return SafetyTexts::offline;
                        co_return co_await flows->sendReport(target, reason, std::move(comment));
                    }),
                    [flows, target](bool sent) {
                        // A sheet that ends without sending gives no notice and no offer to block.
                        if (sent && flows)
                            flows->reportSent(target);
                    },
                    over ? over->window() : nullptr);
                // No pointer to the sheet is kept, so it frees itself on closing. With no widget
                // to sit over, it opens without a parent.
                report->setAttribute(Qt::WA_DeleteOnClose);
                report->setWindowModality(Qt::WindowModal);
                report->show();
            };
        }
        links.openChat = [main](const ChatRoute& route) { main->open(route); };
        QPointer<AppServices> services(container);
        links.directChat = [services](const QString& id) -> std::optional<ChatRoute> {
            ChatListPort* list = services ? services->chatList() : nullptr;
            if (!list)
                return std::nullopt;
            // Searches only the chats already in the list and takes the first direct one whose
            // peer is this user. A direct chat without a peer id is passed over, and nullopt means
            // none was found here, not that none exists.
            for (const ChatSummary& chat : list->chats()) {
                if (chat.type == u"direct" && chat.peerId && *chat.peerId == id)
                    return ChatRoute::fromChat(chat);
            }
            return std::nullopt;
        };
        links.refreshChats = [services] {
            if (ChatListPort* list = services ? services->chatList() : nullptr)
                list->refreshSoon();
        };
        links.contactName = [](const QString& id) -> std::optional<QString> {
            // An empty name is turned into nullopt, so the card never gets a blank string as a
            // contact name.
            const QString known = MacContacts::shared().name(id, QString());
            return known.isEmpty() ? std::nullopt : std::optional<QString>(known);
        };
        // Decided when the card is made: without a call starter the link stays unset, and one
        // installed later reaches only cards opened afterwards. The lambda holds its own copy of
        // the starter.
        if (const auto& call = container->featureLinks().startChatCall)
            links.startCall = [call](const ChatRoute& route) { call(route, false); };
        // The links are moved away here, so a link assigned after this line would not reach the
        // card.
        auto* card = new PersonCardView(std::move(store), std::move(links), std::move(close), parent, sheet);
        // A block or unblock made elsewhere also redraws an open card, since it reads the block
        // state through the links.
        safety->subscribeChanges(card, [card] { card->refresh(); });
        profiles->setParent(card);
        // The opener has no QObject parent here, so it is deleted by hand. The signal comes from
        // the QObject base destructor, when the card's own members are already gone.
        QObject::connect(card, &QObject::destroyed, [opener] { delete opener; });
        return card;
    };
}

} // namespace qelt
