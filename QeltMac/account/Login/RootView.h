#pragma once
// The main window's content: a waiting indicator until the session is known, the
// sign-in, the blocked-account notice or the main interface (under the rules gate
// while the current rules are not accepted), and above them the problems the services report (a database kept in memory, a dead realtime key,
// a wipe that failed, an address that was refused).

#include "Account/AuthSession.h"
#include "Session/SessionEnd.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace qelt {

class LoginView;
class TermsGateView;

enum class RootPage { waiting, signIn, blocked, main, startProblem };

// Which page the session shows.
RootPage rootPage(AuthSession::Status status, std::optional<SessionEnd> endNotice, bool startProblem);

// What the window's content takes of the application; filled by the wiring, all of it
// outlives the view.
struct RootViewServices {
    AuthSession& auth;
    // The problems shown above the page, one a line; none when there are none.
    std::function<QStringList()> problems;
    // What stopped the start (an address that was refused); none when it went on.
    std::function<std::optional<QString>()> startProblem;
    // Each change of the problems, the start's among them, while the context lives.
    std::function<void(QObject* context, std::function<void()>)> problemsChanged;
    // Whether the current rules wait for the user's acceptance, and each change of it
    // while the context lives.
    std::function<bool()> termsRequired;
    std::function<void(QObject* context, std::function<void()>)> termsRequiredChanged;
    // Each account's start (its session made) and the start of its end, while the context lives.
    std::function<void(QObject* context, std::function<void()>)> accountStarted;
    std::function<void(QObject* context, std::function<void()>)> accountEnding;
    // Whether the signed-in account's session is there.
    std::function<bool()> accountOpen;
    // Whether the account's list holds its chats (kept on this computer or fetched); true
    // without a list.
    std::function<bool()> chatsLoaded;
    // `changed` at each change of the chats of the account's list as it is now, while the
    // context lives; nothing without a list.
    std::function<void(QObject* context, std::function<void()> changed)> followChats;
    // The pages, each built over `parent` when first shown: the sign-in, the blocked
    // account's notice and the signed-in account's main interface.
    std::function<LoginView*(QWidget* parent)> signIn;
    std::function<QWidget*(QWidget* parent)> blocked;
    std::function<QWidget*(QWidget* parent)> main;
    // The rules gate over the main page, following its size.
    std::function<TermsGateView*(QWidget* over)> gate;
};

class RootView final : public QWidget {
    Q_OBJECT
public:
    explicit RootView(RootViewServices services, QWidget* parent = nullptr);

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
    QWidget* buildStartProblem();

    RootViewServices m_services;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_startProblem = nullptr;
    LoginView* m_login = nullptr;
    TermsGateView* m_gate = nullptr;
    QWidget* m_pages[5] = {};
    RootPage m_page = RootPage::waiting;
};

} // namespace qelt
