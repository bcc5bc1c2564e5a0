#include "Services/FeatureLinks.h"

#include "CallHistory/CallDiagnosticsStore.h"
#include "CallLog/CallLog.h"
#include "CallsLog/CallDiagnosticsView.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>

namespace qelt {

void FeatureLinks::open(const QUrl& url) const
{
    if (openURL)
        openURL(url);
    else
        QDesktopServices::openUrl(url);
}

void FeatureWiring::install(FeatureLinks& links, CallStarter* calls, UserCardRouter* cards)
{
    if (cards) {
        QPointer<UserCardRouter> router(cards);
        links.openUserCard = [router](const QString& userId, FeaturePane* nav) {
            if (nav && nav->close)
                nav->close();
            if (router)
                router->setUserId(userId);
        };
    }
    links.callDiagnosticsPage = [](QWidget* parent) {
        return CallDiagnosticsView::navigatorPage(std::make_unique<CallDiagnosticsStore>(CallLog::shared()), parent);
    };
    if (calls) {
        links.startChatCall = [calls](const ChatRoute& route, bool video) {
            calls->startCall(route.chatId, video, route.title, route.type == QStringLiteral("direct"));
        };
        links.startDirectCall = [calls](const DirectChatTarget& target) {
            calls->startCall(target.chatId, false, target.title, true);
        };
    }
}

void UserCardRouter::setUserId(std::optional<QString> id)
{
    if (m_userId == id)
        return;
    m_userId = std::move(id);
    Q_EMIT userIdChanged();
}

QWidget* pageOrPending(const PageFactory& hook, const QString& title, QWidget* parent)
{
    const PageFactory held = hook; // the reader's own reference for this call
    if (held)
        return held(parent);
    return new PendingScreen(title, parent);
}

void closePage(FeaturePane* nav)
{
    if (!nav)
        return;
    if (nav->depth() >= 2)
        nav->pop();
    else if (nav->close)
        nav->close();
}

} // namespace qelt
