/*
 * Builds the statuses pane and gives it everything it needs from the rest of the application
 * through one struct of callbacks. The callbacks hold the container weakly and look up the
 * account, chat list or stores when they run, so a pane left open across a sign-out gets an empty
 * answer instead of a dangling pointer. The same builder serves the main window's section and the
 * sheet opened for one person. Separately, the statuses store is tied to the safety centre, so
 * that hidden statuses leave the store itself as well as the view.
 */
#include "Services/StatusesWiring.h"

#include <algorithm>

#include "Services/AppServices.h"
#include "Services/FeatureLinks.h"
#include "Services/PresenceAvatarDecorations.h"
#include "Services/ServicePorts.h"

#include "Account/AuthSession.h"
#include "Account/LocalSettingsStore.h"
#include "Account/ServerSettingsStore.h"
#include "AccountScope/AccountScope.h"
#include "ChatListSync/FamilyHub.h"
#include "Camera/CameraCaptureSheet.h"
#include "Community/CommunityOpeners.h"
#include "Events/EventsText.h"
#include "Camera/QtCameraBackend.h"
#include "ChatFeed/MessageAttachments.h"
#include "ChatRoom/RecipientBatch.h"
#include "CallsDesktop/CallCenter.h"
#include "Recipients/SystemRecipient066.h"
#include "Contacts/MacContacts.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Recipients/MacRecipients054.h"
#include "SafetyStores/ReportRequest.h"
#include "SafetyStores/SafetyTexts.h"
#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"
#include "Statuses/StatusRules.h"
#include "StatusesPane/StatusesPane.h"
#include "StatusesPane/StatusViewerHost.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "ViewKit/DoneSheet.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// What the safety centre says the pane leaves out, kept as its subscriptions deliver it.
struct Hidden {
    // Holds plain user ids, while the set below holds keys made by ReportKeys::key from a type and
    // an id; a lookup has to use the matching form.
    QSet<QString> blocked;
    QSet<QString> reported;

    // A status is hidden for its own report or because of its author. With `blocked` holding u7
    // and `reported` empty, status s1 by u7 fails the first test and is hidden by the second. With
    // no author, or an empty one, only the item's own report counts.
    bool hides(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const
    {
        if (reported.contains(ReportKeys::key(type, id)))
            return true;
        return authorId && !authorId->isEmpty()
            && (blocked.contains(*authorId) || reported.contains(ReportKeys::key(ReportTargetType::user, *authorId)));
    }
};

// The pane on screen, and the person a ring asked for before it was made.
// The user's events of every family in a sheet over the pane, its pages (details, the form)
// stacked in it.
void openEvents(AppServices& services, MainState& state, QWidget* over)
{
    auto* sheet = new DoneSheet(StatusesPaneTexts::events, {QSize(650, 600), 12, -1}, over);
    // Weak, because the navigator that keeps the closing callback is deleted only after the sheet
    // has gone.
    QPointer<QDialog> held(sheet);
    const CommunityViewContext community{std::make_shared<CommunityPagesPort>(services.community().current(), &services.auth()),
                                         &state};
    auto* navigator = new PaneNavigator(CommunityPages::eventsListMaker(community, std::nullopt), EventsText::title,
                                        [held] {
                                            if (held)
                                                held->accept();
                                        });
    // The pages (children of the sheet) go before the navigator whose closures made them.
    QObject::connect(sheet, &QObject::destroyed, [navigator] { delete navigator; });
    // The stack takes the sheet as parent, and that fixes the order of destruction: a widget
    // deletes its children before its `destroyed` signal goes out, and the navigator is deleted on
    // that signal.
    sheet->setContent(new PaneStack(*navigator, sheet));
    sheet->open();
}

// The statuses pane over the account's statuses, opened at `initialAuthor`; none without
// an account. Its section's jobs end with the pane, and at once when the account's store goes.
StatusesPane* makeStatusesPane(QPointer<AppServices> container, MainState* mainState,
                               std::optional<QString> initialAuthor)
{
    // The scope is used as a raw pointer only while this function runs. Callbacks that run later
    // ask the container again, since the account may have changed by then.
    AccountScope* scope = container ? container->accountScope() : nullptr;
    if (!scope)
        return nullptr;
    // The links are built before the pane exists, so they share this holder, which is filled in at
    // the end. It points weakly at the pane, so a pane that owns its links does not keep itself
    // alive through them.
    auto self = std::make_shared<QPointer<StatusesPane>>();
    StatusesPaneLinks links;
    links.user = [container]() -> std::optional<User> { return container ? container->auth().user() : std::nullopt; };
    links.contactName = [](const QString& userId, const QString& fallback) {
        return MacContacts::shared().name(userId, fallback);
    };
    links.lifetimeLabel = [container] { return container ? container->serverSettings().statusTtlLabel() : QString(); };
    // `mainState` is captured as a raw pointer and used unchecked, here and for the events sheet,
    // so the state must outlive the pane.
    links.openFeed = [mainState] { mainState->setSection(MainState::Section::feed); };
    links.openEvents = [container, mainState, self] {
        if (container)
            openEvents(*container, *mainState, *self);
    };
    links.openCard = [container](const QString& userId, QWidget*) {
        if (container)
            container->userCardRouter().setUserId(userId);
    };
    // System chats take no shares: a list of only those offers nothing to send to.
    links.hasShareTargets = [container] {
        ChatListPort* list = container ? container->chatList() : nullptr;
        return list && !StatusRules::shareTargets(list->chats()).empty();
    };
    // Each early return calls `closed`, so the caller hears of the end even when no sheet was
    // shown.
    links.share = [container](const StatusItem& item, QWidget* over, std::function<void()> closed) {
        if (!container) {
            closed();
            return;
        }
        // The sign-in current now is the one the batch sends under, while its account's scope lives.
        const APIRequestSession session = container->api().requestSession();
        const AccountScope* scope = container->accountScope();
        if (!scope) {
            closed();
            return;
        }
        // Each chosen chat gets the status through the statuses store, as a share to one chat does.
        RecipientBatch::ShareStatus share = [store = QPointer<StatusesStore>(&scope->statuses()), item,
                                             session](QString chatId) -> QCoro::Task<void> {
            // The store is checked for each chat as its turn comes: an account that goes away
            // midway cancels the remaining sends instead of touching a dead store.
            if (!store)
                throw CancellationError();
            auto sending = store->shareInto(item, std::move(chatId), session);
            co_await std::move(sending);
        };
        std::unique_ptr<RecipientBatch> batch = RecipientBatch::ofStatus(
            item, container->chatsAPI(), session, std::move(share),
            StatusesWiring::shareStillAllowed(scope->lifetime(), scope->statuses(), item.id),
            SystemRecipient066::sendableIn([container] {
                return container && container->chatList() ? container->chatList()->chats() : std::vector<ChatSummary>();
            }));
        // The sheet gets the chats as they are now, while the batch got a function that reads the
        // list again whenever it is called.
        ChatListPort* list = container->chatList();
        auto* sheet = new MacRecipients054(std::move(batch), list ? list->chats() : std::vector<ChatSummary>(),
                                          over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // `finished` comes on accept and on reject alike, so `closed` runs either way. `show`
        // returns at once, and the sheet deletes itself when closed.
        QObject::connect(sheet, &QDialog::finished, sheet, [closed] { closed(); });
        sheet->show();
    };
    links.makeCamera = []() -> std::unique_ptr<CameraBackend> { return std::make_unique<QtCameraBackend>(); };
    // The feed's pictures: full size for the viewer, from the media files.
    links.loadPhoto = [container](const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) {
        FeedPictureSource* pictures = container ? container->feedSources().pictures : nullptr;
        if (!pictures) {
            // A null image still answers the request, so the caller is not left waiting for a
            // picture.
            deliver(QImage());
            return;
        }
        pictures->load(url, context, std::move(deliver));
    };
    links.callInProgress = [container] {
        return container && container->account() && container->account()->hasActiveCall();
    };
    // A row plays its person beside the list, protected stories through the account's context.
    links.makeViewer = [container](StatusesPane& pane) -> std::unique_ptr<StatusPaneViewer> {
        AccountScope* account = container ? container->accountScope() : nullptr;
        if (!account)
            return nullptr;
        return StatusViewerHost::make(pane, account->storyMedia());
    };
    // Shared by the two callbacks below: the subscriptions write it and `hides` reads it. Until
    // the first delivery both sets are empty and nothing is hidden.
    auto hidden = std::make_shared<Hidden>();
    links.safety.hides = [hidden](ReportTargetType type, const QString& id, const std::optional<QString>& authorId) {
        return hidden->hides(type, id, authorId);
    };
    links.safety.onHiddenChanged = [container, hidden](QObject* context, std::function<void()> changed) {
        if (!container)
            return;
        container->safety().subscribeIDs(context, [hidden, changed](const QSet<QString>& ids) {
            // The new set replaces the old one whole, so an unblocked person shows again. It is
            // stored before `changed` runs, because a refresh started there asks `hides`.
            hidden->blocked = ids;
            changed();
        });
        container->safety().subscribeReported(context, [hidden, changed](const QSet<QString>& keys) {
            hidden->reported = keys;
            changed();
        });
    };
    links.safety.report = [container](const ReportTarget& target, QWidget* over, StatusSafetyLinks::Submit submit,
                                      std::function<void(bool)> closed) {
        if (!container) {
            closed(false);
            return;
        }
        QPointer<AppServices> services = container;
        // A submit given by the caller wins; this default sends through the container's safety
        // flows and ends with the offline text if the container has gone by then.
        if (!submit)
            submit = [services, target](ReportReason reason, std::optional<QString> comment)
                -> QCoro::Task<std::optional<QString>> {
                if (!services)
                    co_return SafetyTexts::offline;
                co_return co_await services->safetyFlows().sendReport(target, reason, std::move(comment));
            };
        auto* sheet = new SocialReportSheet(target, SafetyUI::reportSubmit(std::move(submit)),
                                            [closed](bool sent) { closed(sent); },
                                      over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
    };
    links.safety.openLink = [container](const QUrl& url) {
        if (container)
            container->featureLinks().open(url);
    };
    auto* section = new StatusesSectionModel(scope->statuses(), &scope->seenStatuses(), &container->localSettings());
    // The pane takes the section by reference, so the section is made first and only then parented
    // to the pane, which deletes it. The pane itself has no parent yet: whoever called takes it
    // over.
    auto* pane = new StatusesPane(*section, std::move(links), std::move(initialAuthor));
    section->setParent(pane);
    *self = pane;
    return pane;
}

// A person's statuses in a sheet of their own over the window: "Готово" above the pane,
// opened at that person.
QDialog* openStatusesSheet(QPointer<AppServices> container, MainState* mainState, const QString& userId,
                           QWidget* over)
{
    // Made before the sheet, so that without an account no empty sheet is left behind.
    StatusesPane* pane = makeStatusesPane(container, mainState, userId);
    if (!pane)
        return nullptr;
    auto* sheet = new DoneSheet(StatusesPaneTexts::title, {QSize(850, 650), 10, 0}, over);
    sheet->doneButton()->setObjectName(QStringLiteral("statusesSheetDone"));
    sheet->setContent(pane);
    sheet->open();
    return sheet;
}

} // namespace

// The answer is worked out at each call, not when the function is made. If s1 is being shared to
// three chats and leaves the store after the first, the next call returns false.
std::function<bool()> StatusesWiring::shareStillAllowed(AccountLifetime account, const StatusesStore& store,
                                                        QString statusId)
{
    QPointer<const StatusesStore> held(&store);
    return [account, held, statusId] {
        if (!account.alive() || !held)
            return false;
        const std::vector<StatusItem> items = held->items();
        return std::any_of(items.begin(), items.end(), [&](const StatusItem& item) { return item.id == statusId; });
    };
}

void StatusesWiring::attachSafety(SafetyPort& safety, StatusesStore& store)
{
    QPointer<StatusesStore> held(&store);
    // The port is reached through a raw pointer, so its life is watched through its QObject side.
    // A port that is not a QObject leaves this null, and then no pass removes anything.
    QPointer<QObject> centre(dynamic_cast<QObject*>(&safety));
    SafetyPort* port = &safety;
    // Shared by all copies of `schedule`. Three signals in one turn of the event loop give one
    // pass: the first sets the flag and posts the timer, the other two return.
    auto scheduled = std::make_shared<bool>(false);
    // One pass after the change has settled, however many changes came together.
    auto schedule = [held, centre, port, scheduled] {
        if (!held || *scheduled)
            return;
        *scheduled = true;
        QTimer::singleShot(0, held.data(), [held, centre, port, scheduled] {
            *scheduled = false;
            // While the store has no value there is nothing to filter; its later `changed` signal
            // schedules a new pass.
            if (!held || !centre || !held->state().value())
                return;
            // The ids are gathered first and removed in one call, so the list is not altered while
            // it is being walked.
            QSet<QString> gone;
            for (const StatusItem& item : held->items())
                if (port->hides(ReportTargetType::status, item.id, item.author.id))
                    gone.insert(item.id);
            // Skipping the empty case also ends the cycle: a removal that signals `changed` brings
            // one more pass, which finds nothing and stops.
            if (!gone.isEmpty())
                held->removeLocal(gone);
        });
    };
    // The delivered sets are ignored, as the pass asks the port itself. Following the store's own
    // changes as well catches hidden statuses that arrive with a later load.
    safety.subscribeIDs(&store, [schedule](const QSet<QString>&) { schedule(); });
    safety.subscribeReported(&store, [schedule](const QSet<QString>&) { schedule(); });
    QObject::connect(&store, &StatusesStore::changed, &store, schedule);
}

void StatusesWiring::install(AppServices& services, MainState& state, MainView& main, PresenceAvatarDecorations* rings)
{
    QPointer<AppServices> container(&services);
    MainState* mainState = &state;
    if (rings)
        rings->setStatusesOpener([container, mainState](const QString& userId, QWidget* over) -> QDialog* {
            if (userId.isEmpty())
                return nullptr;
            return openStatusesSheet(container, mainState, userId, over);
        });
    // The pane is made when the main window calls this, under the account of that moment. With
    // nobody signed in it gets a blank widget, never null.
    main.setSectionPane(MainState::Section::statuses, [container, mainState]() -> QWidget* {
        if (StatusesPane* pane = makeStatusesPane(container, mainState, std::nullopt))
            return pane;
        return new QWidget;
    });
}

} // namespace qelt
