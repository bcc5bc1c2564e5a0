#pragma once
// The sheet that plays a video link inside the application: the site's embedded player
// in a local page of our own origin, a link that opens the video in the default browser
// and "Закрыть". The web view keeps nothing (an off-the-record profile per sheet), plays
// nothing before the user asks, opens no windows and follows only the navigations the
// policy allows. Closing the sheet, minimising its window, closing the main window or
// another program taking the focus replaces the page with an empty one, which ends the
// playback.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace qelt {

// Whether the player's web view follows a navigation; pure, for the page and for tests.
struct YouTubeNavigation {
    // The application id whose lower-case form is the page's host.
    static inline const QString applicationId = QStringLiteral("ru.soluvan.qelt");

    struct Request {
        QUrl url;
        bool mainFrame = true;
        bool linkClicked = false;
    };
    struct Decision {
        bool allow = false;
        // A link the user clicked that goes to the default browser instead.
        std::optional<QUrl> openOutside;
        friend bool operator==(const Decision&, const Decision&) = default;
    };
    static Decision decide(const Request& request, const QString& appId = applicationId);
    // "https://ru.soluvan.qelt/", or nothing without a valid id.
    static std::optional<QUrl> origin(const QString& appId = applicationId);
};

class MacYouTubePlayer final : public QDialog {
    Q_OBJECT
public:
    static inline const QString openText = QStringLiteral("Открыть в YouTube");
    static inline const QString closeText = QStringLiteral("Закрыть");
    static constexpr int smallestWidth = 520;
    static constexpr int smallestHeight = 380;

    // Outside addresses go through `openOutside`, the desktop's browser by default.
    MacYouTubePlayer(const QString& videoId, const QUrl& canonicalURL, QWidget* parent = nullptr,
                        std::function<void(const QUrl&)> openOutside = {});
    ~MacYouTubePlayer() override;

    QWebEngineView* view() const { return m_view; }
    // The page loaded: none when there is no origin or no page for the video.
    bool hasPage() const { return m_hasPage; }

    // Presents a sheet for the video over `over`'s window; one at a time per window.
    static MacYouTubePlayer* present(const QString& videoId, const QUrl& canonicalURL, QWidget* over);

public Q_SLOTS:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dismantle();

    std::function<void(const QUrl&)> m_openOutside;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_hasPage = false;
    bool m_dismantled = false;
    bool m_hadFocus = false;
};

} // namespace qelt
