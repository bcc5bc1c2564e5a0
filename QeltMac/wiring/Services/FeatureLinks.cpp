#include "Services/FeatureLinks.h"

#include "CallLog/CallLog.h"
#include "CallsLog/CallDiagnosticsView.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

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
    links.callDiagnosticsPage = [](QWidget* parent) { return CallDiagnosticsView::navigatorPage(CallLog::shared(), parent); };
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

PendingScreen::PendingScreen(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("pendingScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addStretch();
    auto* hammer = new QLabel(this);
    hammer->setPixmap(QIcon::fromTheme(QStringLiteral("applications-engineering")).pixmap(40, 40));
    layout->addWidget(hammer, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* text = new QLabel(FeatureLinks::inDevelopment, this);
    text->setObjectName(QStringLiteral("notice"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch();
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
