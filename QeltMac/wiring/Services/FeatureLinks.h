#pragma once
// The hooks through which one feature's view opens another feature's page or action.
// The container holds the table (`AppServices::featureLinks`); every hook is empty until
// FeatureWiring::install() and the root fill it at launch. A reader asks its hook at the
// moment of use and falls back to its own behaviour when it is empty (a PendingScreen
// titled like the missing page, or a short notice).

#include "Account/DirectChatOpener.h"
#include "Chats/ChatRoute.h"
#include "PaneNavigation/PendingScreen.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class AppUpdater;
class UserCardRouter;

// The pane a view lives in, as the hooks see it: its page stack and the action that closes it.
class FeaturePane {
public:
    virtual ~FeaturePane() = default;
    virtual int depth() const = 0;
    virtual void pop() = 0;
    std::function<void()> close;
};

using PageFactory = std::function<QWidget*(QWidget* parent)>;

struct FeatureLinks {
    std::function<void(const QString& userId, FeaturePane* nav)> openUserCard;
    std::function<void(const ChatRoute& route, bool video)> startChatCall;
    // A press of an open chat's call buttons or banner; `beforeStart` runs once the media
    // is granted, and notices go over `over`'s window.
    std::function<void(const ChatRoute& route, bool video, bool group, std::function<void()> beforeStart,
                       QWidget* over)>
        placeChatCall;
    // Whether a chat can be called at all; none: the route's own rules only.
    std::function<bool(const ChatRoute& route)> canCallChat;
    std::function<void(const DirectChatTarget& target)> startDirectCall;
    PageFactory callDiagnosticsPage;
    PageFactory profilePage;
    PageFactory notificationsPage;
    PageFactory launchAtLoginPage;
    PageFactory blockedUsersPage;
    PageFactory shortcutsPage;
    // The settings window's appearance page: for now the chat background's block.
    PageFactory appearancePage;
    // The settings hub's pages that other features own: the media downloads, the updates,
    // and the safety and administration pages, placeholders until those are built.
    PageFactory storagePage;
    PageFactory updatesPage;
    PageFactory privacyPage;
    PageFactory securityPage;
    PageFactory moderationPage;
    PageFactory reportsPage;
    PageFactory adminPanelPage;
    // The application's one updater, for the about page; none in a process without one.
    AppUpdater* updater = nullptr;
    // Shows and raises the main window; none in a process without one.
    std::function<void()> showMainWindow;
    // Where a link clicked in a view goes: the root's routing, which takes the links it
    // knows (channel links) and hands the rest to the system. The media viewer's hook,
    // `openMediaViewer`, is the container's media context's (`AppServices::chatMedia`).
    std::function<void(const QUrl& url)> openURL;
    // Opens through `openURL`, or with the system's handler while it is empty.
    void open(const QUrl& url) const;

    static inline const QString callsLater = QStringLiteral("Скоро в версии для Linux");
};

// What the installed call hooks start.
class CallStarter {
public:
    virtual ~CallStarter() = default;
    virtual void startCall(const QString& chatId, bool video, const QString& title, bool direct) = 0;
};

namespace FeatureWiring {
// Fills the hooks whose targets exist: the user card (through the container's router, when
// one is given), the calls (through the starter, when one is given) and the technical call
// records. The other pages stay empty until their features are built, so readers show their
// placeholders.
void install(FeatureLinks& links, CallStarter* calls, UserCardRouter* cards);
} // namespace FeatureWiring

// The user whose card the main window shows; the container holds the process's one
// (`AppServices::userCardRouter`), which the root's card host over the main window follows.
class UserCardRouter final : public QObject {
    Q_OBJECT
public:
    const std::optional<QString>& userId() const { return m_userId; }
    void setUserId(std::optional<QString> id);

Q_SIGNALS:
    void userIdChanged();

private:
    std::optional<QString> m_userId;
};

// A page hook's page, or the placeholder titled like the page when the hook is empty.
QWidget* pageOrPending(const PageFactory& hook, const QString& title, QWidget* parent);

// The close action of a page pushed on a navigator: back when there is a page below,
// else the pane's own close; nothing without a navigator.
void closePage(FeaturePane* nav);

} // namespace qelt
