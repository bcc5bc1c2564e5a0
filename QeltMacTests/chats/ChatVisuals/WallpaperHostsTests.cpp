// The chat pane and the call screen show the chat wallpaper the container registers.

#include "WallpaperFixture.h"

#include "../ChatPane/FakeChatRoom.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/CallVideoPresentation.h"
#include "CallScreen/FixedCallScreenControls.h"
#include "CallViews/CallViewColors.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Makes the wallpaper as the container's maker does.
std::function<QWidget*()> wallpaperOf(WallpaperFixture& f)
{
    // The maker returns an unparented widget, so whoever calls it has to take it over. The lambda
    // refers to the fixture and must not be called after the fixture is gone.
    return [&f]() -> QWidget* { return new MacWallpaper(f.store, nullptr, f.motion); };
}

// Blends the tint over the colour channel by channel, as tint * a + below * (1 - a). A black tint
// of alpha 0.25 over a channel of 0.8 gives 0.6. The result is opaque.
QColor over(QColor below, const RGBAColor& tint)
{
    const QColor t = kitColor(tint);
    const double a = t.alphaF();
    return QColor::fromRgbF(float(t.redF() * a + below.redF() * (1 - a)), float(t.greenF() * a + below.greenF() * (1 - a)),
                            float(t.blueF() * a + below.blueF() * (1 - a)));
}

// Allows 2 steps of 255 in each channel, for the rounding of blending and painting. Alpha is not
// compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(WallpaperHosts, TheChatPaneShowsTheWallpaperBehindItsFeed)
{
    WallpaperFixture f;
    FakeChatRoom room;
    room.me = u"u1"_qs;
    ChatFeedOptions setup;
    setup.animateScrolls = false;
    setup.wallpaper = wallpaperOf(f);
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room, std::move(setup));
    pane.feed()->setWindowVisibleOverride(true);
    pane.resize(600, 500);
    pane.show();
    QApplication::processEvents();
    auto* wallpaper = qobject_cast<MacWallpaper*>(pane.background()->wallpaper());
    ASSERT_TRUE(wallpaper);
    EXPECT_EQ(wallpaper->size(), pane.background()->size());
    // A corner of the empty feed, away from its note, in the pane and on the wallpaper alone.
    const QPoint corner = pane.background()->mapTo(&pane, QPoint(20, 20));
    // The fixture's clock stands at zero, so the two pictures cannot differ by an animation that
    // moved on between the grabs.
    const QImage shown = pane.grab().toImage();
    const QImage alone = wallpaper->grab().toImage();
    const QRect probe(corner, QSize(160, 100));
    EXPECT_GT(colours(shown.copy(probe)), 4);
    int same = 0;
    // Each sampled point is mapped from the pane into the background's own coordinates, because
    // the wallpaper's grab starts at the background's corner and not at the pane's.
    for (int y = 0; y < probe.height(); y += 4)
        for (int x = 0; x < probe.width(); x += 4)
            same += near(shown.pixelColor(probe.topLeft() + QPoint(x, y)),
                         alone.pixelColor(pane.background()->mapFrom(&pane, probe.topLeft() + QPoint(x, y))));
    // The 160 x 100 probe at a step of 4 gives 25 rows of 40 points, and all 1000 have to match.
    EXPECT_EQ(same, (probe.height() / 4) * (probe.width() / 4));
    // A viewport with this attribute promises to fill its whole area itself, and Qt would then not
    // paint what lies behind it.
    EXPECT_TRUE(pane.feed()->viewport()->testAttribute(Qt::WA_OpaquePaintEvent) == false);
}

TEST(WallpaperHosts, TheCallScreenShowsTheWallpaperUnderItsTint)
{
    WallpaperFixture f;
    // The plain choice leaves one flat colour under the tint, so the expected pixel can be
    // computed.
    f.store.setChatWallpaperChoice(ChatWallpaperChoice::plain);
    FixedCallScreenControls controls;
    CallScreenView::Makers makers;
    makers.background = [wallpaper = wallpaperOf(f)](CallScreenView&) -> QWidget* { return wallpaper(); };
    // The tint is worked out from the store on each call, so it follows the change of choice made
    // further down.
    makers.scrim = [&f] {
        return CallUI::Wallpaper::scrim(ViewTheme::current().colors().palette, f.store.chatWallpaperChoice());
    };
    CallScreenView screen(controls, std::move(makers));
    screen.resize(700, 500);
    screen.show();
    QApplication::processEvents();
    ASSERT_TRUE(qobject_cast<MacWallpaper*>(screen.background()));
    // A corner nothing else covers: the base colour under the tint, not the call colour.
    const QImage shown = screen.grab().toImage();
    const QColor corner = shown.pixelColor(4, shown.height() / 2);
    const QColor expected = over(ViewTheme::current().colors().background,
                                 CallUI::Wallpaper::scrim(ViewTheme::current().colors().palette,
                                                          ChatWallpaperChoice::plain));
    EXPECT_TRUE(near(corner, expected)) << corner.name().toStdString() << " " << expected.name().toStdString();
    // Matching the expected colour is not enough if the call colour happened to lie close to it.
    EXPECT_FALSE(near(corner, CallViewColors::shared().background));
    // The theme's pictures show through the tint.
    f.store.setChatWallpaperChoice(ChatWallpaperChoice::theme);
    EXPECT_GT(colours(screen.grab().toImage().copy(0, 120, 160, 200)), 4);
}
