// The video player's sheet: the navigation rules as one table, the sheet's own page
// load, the outside link, and the teardown that replaces the page with an empty one.

#include "LinkCards/Player/MacYouTubePlayer.h"

#include "Harness/TestTask.h"

#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

// Before the application is made: the web engine shares its contexts, and as root it
// runs only without Chromium's sandbox.
[[maybe_unused]] const bool engineReady = [] {
    // Qt needs this attribute before the application object exists, so both settings are made by
    // the initializer of a namespace-scope constant, which runs ahead of the tests.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

using Decision = YouTubeNavigation::Decision;

// A Decision has two parts: whether the view may load the address itself, and an address to hand
// to the outside. An empty one refuses and opens nothing, {true, nullopt} loads in place, and
// {false, watch} refuses the load but passes the video on.
TEST(YouTubeNavigation, EachNavigationIsDecidedByTheFirstRuleThatMatches)
{
    // The row with the youtu.be link expects this address, so a short link has to leave in the
    // full watch form with the same video id.
    const QUrl watch(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs);
    struct Case {
        const char* name;
        QString url;
        bool mainFrame;
        bool clicked;
        Decision expected;
    };
    // Several rows differ in one property only. The site is allowed in a frame but refused in the
    // main frame, and a clicked link to a video loads in a frame but leaves the program from the
    // main frame. Scheme, port and user info each refuse an address whose host would otherwise
    // pass.
    const Case cases[] = {
        {"no address", {}, true, false, {}},
        {"blank page", u"about:blank"_qs, true, false, {true, std::nullopt}},
        {"plain http", u"http://www.youtube.com/embed/dQw4w9WgXcQ"_qs, false, false, {}},
        {"a port on an allowed host", u"https://www.youtube.com:8443/embed/dQw4w9WgXcQ"_qs, false, false, {}},
        {"user info", u"https://anna@www.youtube.com/embed/dQw4w9WgXcQ"_qs, false, false, {}},
        {"the player frame", u"https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=0"_qs, false, false, {true, std::nullopt}},
        {"a privacy-mode frame", u"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"_qs, false, false,
         {true, std::nullopt}},
        {"a frame of another host", u"https://ads.example.com/frame"_qs, false, false, {}},
        {"the page's own origin", u"https://ru.soluvan.qelt/"_qs, true, false, {true, std::nullopt}},
        {"the site in the main frame", u"https://www.youtube.com/"_qs, true, false, {}},
        {"a clicked watch link goes outside", u"https://youtu.be/dQw4w9WgXcQ"_qs, true, true, {false, watch}},
        {"a clicked link to elsewhere", u"https://example.com/page"_qs, true, true, {}},
        {"a clicked link in a frame to the site", u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs, false, true,
         {true, std::nullopt}},
    };
    for (const Case& c : cases) {
        const Decision d = YouTubeNavigation::decide({QUrl(c.url), c.mainFrame, c.clicked});
        EXPECT_EQ(d, c.expected) << c.name;
    }
    // Without an application id there is no page origin.
    EXPECT_FALSE(YouTubeNavigation::origin(QString()));
    // The application id becomes the host of an https address, in lower case whatever the case of
    // the id.
    EXPECT_EQ(YouTubeNavigation::origin(u"Ru.Soluvan.Qelt"_qs), QUrl(u"https://ru.soluvan.qelt/"_qs));
}

TEST(MacYouTubePlayer, LoadsItsPageOpensTheVideoOutsideAndEndsWithAnEmptyPage)
{
    QList<QUrl> opened;
    const QUrl canonical(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs);
    // Made on the heap because WA_DeleteOnClose below lets the dialog delete itself; a local
    // object would then be destroyed twice.
    auto* dialog = new MacYouTubePlayer(u"dQw4w9WgXcQ"_qs, canonical, nullptr,
                                           [&](const QUrl& url) { opened << url; });
    QPointer<MacYouTubePlayer> alive(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    EXPECT_TRUE(dialog->hasPage());
    EXPECT_GE(dialog->minimumWidth(), 520);
    EXPECT_GE(dialog->minimumHeight(), 380);
    QWebEnginePage* page = dialog->view()->page();
    ASSERT_TRUE(page);
    // An off-the-record profile writes no cookies or cache to disk. The two settings after it keep
    // a video from starting without a click and scripts from opening windows.
    EXPECT_TRUE(page->profile()->isOffTheRecord());
    EXPECT_TRUE(page->settings()->testAttribute(QWebEngineSettings::PlaybackRequiresUserGesture));
    EXPECT_FALSE(page->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));

    auto* open = dialog->findChild<QPushButton*>(u"openInYouTube"_qs);
    ASSERT_TRUE(open);
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{canonical});

    // Escape closes it, and the page goes with it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QApplication::processEvents();
    // Deletion on close is only posted, and processEvents does not deliver DeferredDelete events
    // here, so they are sent by hand before the guarded pointer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST(MacYouTubePlayer, AnotherProgramTakingTheFocusEndsThePlayback)
{
    auto* dialog = new MacYouTubePlayer(u"dQw4w9WgXcQ"_qs, QUrl(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs),
                                           nullptr, [](const QUrl&) {});
    QPointer<MacYouTubePlayer> alive(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    // Not yet focused: nothing ends it.
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    // Only a loss of focus that follows a gain counts. The first null activation leaves the count
    // at 0, and the same call after this one brings it to 1.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }));
    EXPECT_EQ(finished.count(), 0);
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));
    // The dialog may already be gone by now, so only the spy and the guarded pointer are used from
    // here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST(MacYouTubePlayer, AnUnknownVideoLeavesTheViewEmptyButTheLinkRowWorks)
{
    QList<QUrl> opened;
    const QUrl canonical(u"https://www.youtube.com/watch?v=bad"_qs);
    // A local object is right here, since nothing asks this dialog to delete itself on close. The
    // button answers a click though the dialog is never shown.
    MacYouTubePlayer dialog(u"bad"_qs, canonical, nullptr, [&](const QUrl& url) { opened << url; });
    EXPECT_FALSE(dialog.hasPage());
    dialog.findChild<QPushButton*>(u"openInYouTube"_qs)->click();
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace qelt::test
