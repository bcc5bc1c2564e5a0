#pragma once
// The main window's content: a waiting indicator until the session is known, the
// sign-in, the blocked-account notice or the main interface (under the rules gate
// while the current rules are not accepted), and above them the problems the services report (a database kept in memory, a dead realtime key,
// a wipe that failed, an address that was refused).

#include "Account/AuthSession.h"
#include "Session/SessionEnd.h"

#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace qelt {

class AppServices;
class ChatDrafts;
class LoginView;
class MainState;
class TermsGateView;

enum class RootPage { waiting, signIn, blocked, main, startProblem };

// Which page the session shows.
RootPage rootPage(AuthSession::Status status, std::optional<SessionEnd> endNotice, bool startProblem);

class RootView final : public QWidget {
    Q_OBJECT
public:
    // Builds the main interface for each signed-in account, over its chat list; the
    // main window's view over `state`, under the connection status, when none is given.
    using MainFactory = std::function<QWidget*(QWidget* parent)>;

    // The state outlives the view.
    RootView(AppServices& services, MainState& state, MainFactory makeMain = {}, QWidget* parent = nullptr);

    RootPage page() const { return m_page; }
    // Runs `then` once, when the page past the waiting one has something to show: the
    // sign-in at once, the main page once its chat list holds the chats (kept on this
    // computer or fetched); or once `longest` has passed, whatever shows then.
    void whenPageReady(std::chrono::milliseconds longest, std::function<void()> then);
    // The problems shown above the page; empty when there are none.
    QString problemText() const;
    // Over the main interface while the current rules are not accepted; null before.
    TermsGateView* termsGate() const { return m_gate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Every new page, after it is shown.
    void pageChanged(qelt::RootPage page);

private:
    void update();
    // Takes the main page of an account that is signing out off the screen.
    void retireMain();
    // Takes the waiting, sign-in and blocked account's pages off once signed in: a window
    // keeps no hidden page it will not show again before the sign-out.
    void retireSignedOutPages();
    void updateProblems();
    void updateGate();
    // The page's widget, built on first use.
    QWidget* pageWidget(RootPage page);
    QWidget* buildWaiting();
    QWidget* buildSignIn();
    QWidget* buildBlocked();
    QWidget* buildStartProblem();
    QWidget* buildMain();

    AppServices& m_services;
    MainState& m_state;
    // The unsent texts by account and chat, kept for the process across the main
    // pages of its sign-ins.
    std::shared_ptr<ChatDrafts> m_drafts;
    MainFactory m_makeMain;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_startProblem = nullptr;
    LoginView* m_login = nullptr;
    TermsGateView* m_gate = nullptr;
    QWidget* m_pages[5] = {};
    RootPage m_page = RootPage::waiting;
};

} // namespace qelt
