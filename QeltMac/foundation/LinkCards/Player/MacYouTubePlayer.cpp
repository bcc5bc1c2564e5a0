/*
 * Decides which navigations the video sheet's web page may follow, and runs the sheet from loading
 * that page to tearing it down. The constructor builds the page for the video id and loads it
 * under the application's own origin; from then on PlayerPage puts navigations to
 * YouTubeNavigation::decide, which allows them, refuses them or names an address to open outside.
 * Closing the sheet goes through done(), which empties and deletes the page before the dialog
 * hides. The destructor repeats the teardown for a sheet that was never closed, and m_dismantled
 * turns a second call into nothing.
 */
#include "LinkCards/Player/MacYouTubePlayer.h"

#include "Embed/YouTubeEmbed113.h"

#include <QtCore/QEvent>
#include <QtGui/QDesktopServices>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

std::optional<QUrl> YouTubeNavigation::origin(const QString& appId)
{
    if (appId.isEmpty())
        return std::nullopt;
    return youTubeEmbedOrigin(appId);
}

// The order matters: scheme, user info and port are settled before a host is compared, so the
// later checks need not look at them again. A default Decision is a refusal with nothing to open
// outside.
YouTubeNavigation::Decision YouTubeNavigation::decide(const Request& request, const QString& appId)
{
    const QUrl& url = request.url;
    if (url.isEmpty())
        return {};
    if (url.toString() == QLatin1String("about:blank"))
        return {true, std::nullopt};
    if (url.scheme() != QLatin1String("https"))
        return {};
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1)
        return {};
    const QString host = url.host();
    // QUrl keeps hosts in lower case, so the id is lowered to match. Whole hosts are compared:
    // m.youtube.com is not in the list and gets no pass here.
    const QStringList allowed{YouTubeHosts::web, YouTubeHosts::bare, YouTubeHosts::privacy, appId.toLower()};
    if (!request.mainFrame && allowed.contains(host))
        return {true, std::nullopt};
    if (const auto own = origin(appId); own && url == *own)
        return {true, std::nullopt};
    // A clicked link that gets this far never loads in the sheet. What goes outside is the address
    // parseYouTubeLink returns, not the one clicked; a navigation without a click is refused and
    // opens nothing.
    if (request.linkClicked) {
        if (const auto outside = parseYouTubeLink(url))
            return {false, outside};
    }
    return {};
}

namespace {

// The page's own policy: every navigation asked of the rules, no windows, and the one
// load of the local page that setHtml starts (Chromium reports it as a data address).
class PlayerPage final : public QWebEnginePage {
public:
    PlayerPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> openOutside, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_openOutside(std::move(openOutside))
    {
    }
    void expectLocalPage() { m_expectingPage = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // decide() refuses the data scheme, so the local page has to be let through before it is
        // asked. The flag is spent on the first such load: one expectLocalPage() buys one pass,
        // and a further data address is refused.
        if (isMainFrame && m_expectingPage && url.scheme() == QLatin1String("data")) {
            m_expectingPage = false;
            return true;
        }
        const auto decision =
            YouTubeNavigation::decide({url, isMainFrame, type == QWebEnginePage::NavigationTypeLinkClicked});
        if (decision.openOutside && m_openOutside)
            m_openOutside(*decision.openOutside);
        return decision.allow;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<void(const QUrl&)> m_openOutside;
    bool m_expectingPage = false;
};

} // namespace

// The sheet is built even when no page can be made: the view then stays empty, hasPage() is false
// and both buttons still work. An empty openOutside is replaced here, so the button calls
// m_openOutside without a check.
MacYouTubePlayer::MacYouTubePlayer(const QString& videoId, const QUrl& canonicalURL, QWidget* parent,
                                         std::function<void(const QUrl&)> openOutside)
    : QDialog(parent)
    , m_openOutside(openOutside ? std::move(openOutside) : [](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("youTubePlayer"));
    setWindowTitle(QStringLiteral("Видео YouTube"));
    setMinimumSize(smallestWidth, smallestHeight);
    resize(720, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto* row = new QHBoxLayout;
    auto* open = new QPushButton(openText, this);
    open->setObjectName(QStringLiteral("openInYouTube"));
    open->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    open->setAutoDefault(false);
    open->setCursor(Qt::PointingHandCursor);
    auto* close = new QPushButton(closeText, this);
    close->setAutoDefault(false);
    row->addWidget(open);
    row->addStretch();
    row->addWidget(close);
    column->addLayout(row);
    connect(open, &QPushButton::clicked, this, [this, canonicalURL] { m_openOutside(canonicalURL); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // No storage name: off the record, nothing of the session outlives the sheet.
    m_profile = new QWebEngineProfile(this);
    auto* page = new PlayerPage(m_profile, m_openOutside, m_profile);
    m_page = page;
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    column->addWidget(m_view, 1);

    // The one origin serves as text for the page builder and as the base address in setHtml, so
    // the two cannot disagree.
    const auto origin = YouTubeNavigation::origin();
    const auto html = origin ? buildYouTubeEmbedPage(videoId, origin->toString()) : std::nullopt;
    if (html) {
        m_hasPage = true;
        // Must come before setHtml: without the flag the load it starts is refused.
        page->expectLocalPage();
        m_page->setHtml(*html, *origin);
    }
}

MacYouTubePlayer::~MacYouTubePlayer() { dismantle(); }

void MacYouTubePlayer::dismantle()
{
    if (m_dismantled)
        return;
    m_dismantled = true;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
        // The empty page is a data load as well and needs a pass of its own. The cast holds
        // because the constructor puts nothing but a PlayerPage in m_page.
        static_cast<PlayerPage*>(m_page)->expectLocalPage();
        m_page->setHtml(QString());
    }
    // The page goes before its profile.
    if (m_view)
        m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void MacYouTubePlayer::done(int result)
{
    dismantle();
    QDialog::done(result);
}

MacYouTubePlayer* MacYouTubePlayer::present(const QString& videoId, const QUrl& canonicalURL, QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    if (window) {
        if (auto* open = window->findChild<MacYouTubePlayer*>(QString(), Qt::FindDirectChildrenOnly))
            open->reject();
    }
    auto* dialog = new MacYouTubePlayer(videoId, canonicalURL, window);
    // The dialog deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (window) {
        // Set before the filter is installed, because eventFilter() recognises the window by it.
        dialog->m_watchedWindow = window;
        window->installEventFilter(dialog);
    }
    dialog->open();
    return dialog;
}

bool MacYouTubePlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The window behind it minimised, hidden or closed ends the playback.
    if (watched == m_watchedWindow && isVisible()) {
        const auto type = event->type();
        // The same event comes for maximising and restoring, hence the look at the state itself.
        const bool minimised = type == QEvent::WindowStateChange && m_watchedWindow->isMinimized();
        if (minimised || type == QEvent::Hide || type == QEvent::Close)
            reject();
    }
    return QDialog::eventFilter(watched, event);
}

void MacYouTubePlayer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        reject();
    // Another program taking the focus ends the playback, once the sheet has had it.
    if (event->type() == QEvent::ActivationChange) {
        // Inactivity counts only after the sheet has been active once; otherwise an activation
        // change arriving while it is still opening would close it.
        if (isActiveWindow())
            m_hadFocus = true;
        else if (m_hadFocus && isVisible())
            reject();
    }
    QDialog::changeEvent(event);
}

} // namespace qelt
