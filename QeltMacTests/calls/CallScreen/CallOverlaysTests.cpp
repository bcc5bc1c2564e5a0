/*
 * Builds the widgets that lie over a call screen and checks what they paint, how tall they grow
 * for a width, where clicks land and what a screen reader is told. Actions are lambdas that write
 * to local counters and lists, so a test drives a widget through its setters and then reads the
 * record; the expected counts follow from the order of the steps. Checks of size and colour work
 * on hidden widgets through heightForWidth() and an offscreen render. Checks of isVisible() or of
 * click routing show the widget first, since a child of a hidden parent does not count as visible.
 */
#include "CallScreen/CallOverlays.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallScreen/DirectAudioStage.h"
#include "CallScreen/FixedCallScreenControls.h"
#include "CallScreen/ParticipantSheet.h"
#include "CallScreen/StageArea.h"
#include "CallViews/LinkDiagramCard.h"
#include "CallViews/PressDimStyle.h"
#include "CallViews/CallViewColors.h"
#include "Harness/AccessibleTree.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "ScreenTestParts.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;
using CallUI::ScreenModel::Banner;

namespace {

// Paints a widget offscreen, shown or not, at its present size, so the caller must resize it
// first. DrawChildren without DrawWindowBackground keeps the window's own backdrop out, and pixels
// the widget leaves alone stay transparent.
QImage shot(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the untouched pixels would be
    // random and could count as white.
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Peer and name are the same for each notice, so two notices differ by id, direction and
// grammatical form alone. An empty `female` asks for the wording that covers both forms.
CallUI::Chrome::PeerNotice notice(qint64 id, bool joined, std::optional<bool> female)
{
    return {id, QStringLiteral("u1"), QStringLiteral("Светлана"), std::nullopt, joined, female};
}

// Pixels of `image` inside `area` that are near white.
int whiteIn(const QImage& image, const QRect& area)
{
    // QRect::bottom() and right() are the last pixels inside, hence the inclusive loops. Each
    // channel must exceed 200, so a half-covered edge pixel over black, about 128, is not counted
    // while a nearly full one is.
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return hits;
}

} // namespace

TEST(CallOverlays, TheirSymbolsAreSemibold)
{
    // Close, end and the banner's mark are semibold symbols: an outline one is drawn with
    // more white than the same symbol at the regular weight.
    PeerNoticeCard card(notice(1, true, false), {}, [](const QString&) {});
    HiddenChromeBar bar(false, {});
    CallUI::ScreenModel::Tile tile;
    tile.id = QStringLiteral("u7");
    tile.name = QStringLiteral("Ольга Петрова");
    ParticipantSheet sheet(tile, LinkGrade::good, {});
    // The buttons can be asked for their weight directly; the banner paints its symbol itself, so
    // its weight has to be judged from pixels further down.
    const std::pair<const char*, CallSymbolButton*> buttons[] = {
        {"notice close", card.closeButton()}, {"end", bar.endButton()}, {"sheet close", sheet.closeButton()}};
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button->look().weight, KitIcons::Weight::semibold);
    }

    // The media banner has no text, as the table in the next test shows, so no white letters can
    // add to the count.
    CallBannerView view(Banner::trouble(NetTroubleCause::media));
    view.resize(360, view.heightForWidth(360));
    const QImage drawn = shot(view);
    // The symbol column: 14 in, 28 wide, the banner's whole height.
    const QRect column(14, 0, 28, view.height());
    QImage regular(view.size(), QImage::Format_ARGB32_Premultiplied);
    // The reference gets the same alarm fill as the banner, which leaves the weight of the symbol
    // as the difference between the two pictures.
    regular.fill(CallViewColors::shared().bannerAlarm);
    {
        QPainter painter(&regular);
        // The box is centred on x = 28, the middle of the symbol column (14 + 28 / 2), and on half
        // the height, so both symbols lie inside the counted rectangle.
        const double box = KitIcons::boxFor(24);
        KitIcons::paint(painter, CallBannerView::symbolFor(view.banner()),
                        QRectF(28 - box / 2, view.height() / 2.0 - box / 2, box, box), Qt::white);
    }
    EXPECT_GT(whiteIn(drawn, column), whiteIn(regular, column));
}

// One view goes through all the rows, so setBanner() has to replace symbol, text and fill each
// time and leave nothing of the row before.
TEST(CallBannerView, EachBannerHasItsSymbolTextAndFillAndLetsClicksThrough)
{
    struct Row {
        Banner banner;
        const char* symbol;
        bool alarm;
        bool emptyText;
    };
    // Two rows share the symbol wifi.slash, so the trace alone does not tell which of them failed;
    // they differ in whether the banner has a text.
    const Row rows[] = {
        {Banner::trouble(NetTroubleCause::noNetwork), "wifi.slash", true, false},
        {Banner::trouble(NetTroubleCause::switchingNetwork), "arrow.triangle.2.circlepath", true, false},
        {Banner::trouble(NetTroubleCause::noServer), "icloud.slash", true, false},
        {Banner::trouble(NetTroubleCause::media), "link", true, true},
        {Banner::trouble(NetTroubleCause::unknown), "wifi.slash", true, true},
        {Banner::restored(), "checkmark.circle.fill", false, false},
    };
    CallBannerView view(Banner::restored());
    // The size is set once, for the restored banner, and kept for each row, so the sampled pixel
    // stays at x = 340 and half the height.
    view.resize(360, view.heightForWidth(360));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        view.setBanner(row.banner);
        EXPECT_EQ(CallBannerView::symbolFor(row.banner), QString::fromLatin1(row.symbol));
        EXPECT_EQ(view.banner().text().isEmpty(), row.emptyText);
        const QImage image = shot(view);
        // Beside the symbol and left of any text: the fill only.
        const QColor fill = image.pixelColor(view.width() - 20, view.height() / 2);
        // A difference of up to 3 levels is allowed for rounding in the premultiplied image. Red
        // and green are enough to tell the two fills apart here; blue is not compared.
        const QColor wanted = row.alarm ? CallViewColors::shared().bannerAlarm : CallViewColors::shared().bannerOk;
        EXPECT_NEAR(fill.red(), wanted.red(), 3);
        EXPECT_NEAR(fill.green(), wanted.green(), 3);
    }
    // Qt applies this attribute to a widget together with its children. The tests here check the
    // flag; AClickOnABannerReachesTheTileBeneath sends the actual clicks.
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    CallHoldBanner hold(false, false);
    EXPECT_TRUE(hold.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CallBannerView, ALongTextWrapsAndTheBannerGrows)
{
    // The height is asked for two widths without resizing or showing the view, so heightForWidth()
    // must work from the text and the given width, not from the current size.
    CallBannerView view(Banner::trouble(NetTroubleCause::noServer));
    EXPECT_GT(view.heightForWidth(140), view.heightForWidth(600));
}

// When the other side holds the call, the group flag changes nothing, so the first two rows are
// equal. When the hold is one's own, the group flag changes the title and leaves the hint.
TEST(CallHoldBanner, IsWordedByWhoHeldTheCall)
{
    struct Row {
        bool mine;
        bool group;
        const char* title;
        const char* hint;
    };
    const Row rows[] = {
        {false, false, "Собеседник поставил разговор на удержание", "Подождите, собеседник скоро вернётся"},
        {false, true, "Собеседник поставил разговор на удержание", "Подождите, собеседник скоро вернётся"},
        {true, false, "Звонок на удержании — собеседник вас не слышит", "Продолжить — кнопка «Продолжить» внизу"},
        {true, true, "Звонок на удержании — вас не слышат", "Продолжить — кнопка «Продолжить» внизу"},
    };
    CallHoldBanner banner(false, false);
    for (const Row& row : rows) {
        banner.setHold(row.mine, row.group);
        EXPECT_EQ(banner.title(), QString::fromUtf8(row.title));
        EXPECT_EQ(banner.hint(), QString::fromUtf8(row.hint));
    }
}

// Follows one card through its life: silent while hidden, speaking at the first show, silent when
// the same notice is shown again, and speaking at once when a new notice arrives while it is
// visible.
TEST(PeerNoticeCard, SpeaksEachNewNoticeOnceWithTheFormOfItsPerson)
{
    QStringList spoken;
    int closed = 0;
    // The lambdas hold references to `spoken` and `closed`, which are declared before the card and
    // so outlive it.
    PeerNoticeCard card(notice(1, false, std::nullopt), [&] { ++closed; },
                        [&](const QString& text) { spoken << text; });
    card.resize(360, card.heightForWidth(360));
    EXPECT_TRUE(spoken.isEmpty()) << "nothing before the card is shown";
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Светлана. Вышел(-ла)")});

    // Hiding and showing runs the show path again with notice 1 still set, so the card has to
    // remember that it has already announced it.
    card.hide();
    card.show();
    EXPECT_EQ(spoken.size(), 1) << "the same notice is not spoken again";

    // The text is read straight after setNotice() with no turn of the event loop, so a visible
    // card has to speak within the call itself.
    card.setNotice(notice(2, true, true));
    EXPECT_EQ(spoken.last(), QStringLiteral("Светлана. Подключилась"));
    card.setNotice(notice(3, false, false));
    EXPECT_EQ(spoken.last(), QStringLiteral("Светлана. Вышел"));

    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(card.closeButton()->size(), QSize(48, 48));
    EXPECT_EQ(card.closeButton()->accessibleName(), QStringLiteral("Закрыть"));
}

TEST(PeerNoticeCard, ALongNameStaysOnOneLine)
{
    PeerNoticeCard card(notice(1, true, false), {}, [](const QString&) {});
    const int plain = card.heightForWidth(300);
    // Direction and form stay as in the first notice, so the status word is the same and the long
    // name is what could change the height.
    auto longName = notice(2, true, false);
    longName.name = QStringLiteral("Анастасия Александровна Константинопольская-Преображенская");
    card.setNotice(longName);
    EXPECT_EQ(card.heightForWidth(300), plain);
}

// The status word has no line limit: where it does not fit the card's width it wraps and
// the card grows, where it fits the card keeps its height.
TEST(PeerNoticeCard, TheStatusWordWrapsWhereItDoesNotFit)
{
    // With no form given the word is the long «Подключился(-ась)», which has the best chance of
    // not fitting.
    PeerNoticeCard card(notice(1, true, std::nullopt), {}, [](const QString&) {});
    const int wide = card.heightForWidth(300);
    EXPECT_EQ(card.heightForWidth(400), wide);
    // The word takes one line at 300 and must take at least three at 164, so two line spacings are
    // added. The 1 taken off allows for heights rounded to whole pixels: with a spacing of 18 the
    // card must grow by 35 or more.
    const double status = QFontMetricsF(ViewTheme::current().sizeFont(15)).lineSpacing();
    // «Подключился(-ась)» in a column some 40 points wide.
    EXPECT_GE(card.heightForWidth(164), wide + 2 * status - 1);
}

TEST(HiddenChromeBar, WithoutTheHintIsOnlyTheRedButton)
{
    int ends = 0;
    HiddenChromeBar bar(false, [&] { ++ends; });
    bar.resize(bar.sizeHint());
    EXPECT_EQ(bar.width(), 60);
    EXPECT_TRUE(bar.capsuleRect().isEmpty());
    EXPECT_EQ(bar.endButton()->accessibleName(), QStringLiteral("Завершить"));
    QTest::mouseClick(bar.endButton(), Qt::LeftButton);
    EXPECT_EQ(ends, 1);

    // The hint changes sizeHint(), so the bar is resized again before its width and capsule are
    // read. The capsule has to add more than 10 to the 60 of the button and must not overlap it.
    bar.setHint(true);
    bar.resize(bar.sizeHint());
    EXPECT_GT(bar.width(), 60 + 10);
    EXPECT_FALSE(bar.capsuleRect().isEmpty());
    EXPECT_FALSE(bar.capsuleRect().intersects(bar.endButton()->geometry()));
}

TEST(HiddenChromeBar, OnlyTheButtonTakesClicksAndTheHintLetsThemThrough)
{
    QWidget screen;
    screen.resize(500, 200);
    // The counter is made before the bar, so it lies beneath it in the stacking order. Both belong
    // to `screen`, which deletes them.
    auto* layer = new ClickCounter;
    layer->setParent(&screen);
    layer->setGeometry(screen.rect());
    int ends = 0;
    auto* bar = new HiddenChromeBar(true, [&] { ++ends; }, &screen);
    bar->resize(bar->sizeHint());
    bar->move(40, 100);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(bar->capsule()->isVisible());
    // The capsule's geometry is the bar's own rectangle moved by (40, 100), that is, in the
    // screen's coordinates. It is placed beside the bar and not inside it, so it has to follow the
    // bar's position and visibility.
    EXPECT_EQ(bar->capsule()->geometry(), bar->capsuleRect().translated(bar->pos()));

    // The click goes to the window, so Qt picks the widget under the pointer. The capsule's centre
    // is already in window coordinates; the end button's is relative to the bar and needs mapTo()
    // below.
    QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, bar->capsule()->geometry().center());
    EXPECT_EQ(layer->clicks, 1) << "a click on the hint reaches the layer beneath";
    EXPECT_EQ(ends, 0);
    QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&screen, bar->endButton()->geometry().center()));
    EXPECT_EQ(ends, 1);
    // The count is still 1: a click on the button ends the call and does not also fall through to
    // the layer.
    EXPECT_EQ(layer->clicks, 1);

    bar->setHint(false);
    EXPECT_FALSE(bar->capsule()->isVisible());
    // With the bar hidden, switching the hint on must not bring up the capsule by itself.
    bar->hide();
    bar->setHint(true);
    EXPECT_FALSE(bar->capsule()->isVisible()) << "no hint without its bar";
}

TEST(WaitingCallCard, OffersMergeOnlyWithItsActionAndIgnoresClicksWhileBusy)
{
    QStringList done;
    const WaitingCall waiting = WaitingCall::make(QStringLiteral("r2"), QStringLiteral("c2"), QStringLiteral("Пётр"), false);
    // The third action, the merge, is left empty, and that is what hides its button.
    WaitingCallCard card(waiting,
                         {[&] { done << QStringLiteral("accept"); }, [&] { done << QStringLiteral("decline"); }, {}},
                         false);
    card.resize(420, card.heightForWidth(420));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_FALSE(card.mergeButton()->isVisible()) << "two buttons only without a merge";
    QTest::mouseClick(card.acceptButton(), Qt::LeftButton);
    QTest::mouseClick(card.declineButton(), Qt::LeftButton);
    EXPECT_EQ(done, (QStringList{QStringLiteral("accept"), QStringLiteral("decline")}));

    // Measured before the merge action is set. The button adds to the height, so the card is
    // resized again after setActions() and before it is clicked.
    const int withoutMerge = card.heightForWidth(420);
    card.setActions({[&] { done << QStringLiteral("accept"); }, [&] { done << QStringLiteral("decline"); },
                     [&] { done << QStringLiteral("merge"); }});
    card.resize(420, card.heightForWidth(420));
    EXPECT_TRUE(card.mergeButton()->isVisible());
    EXPECT_GT(card.heightForWidth(420), withoutMerge);
    EXPECT_EQ(card.mergeButton()->text(), QStringLiteral("Добавить в текущий звонок"));

    // All three actions are set, so an empty record here can come from the busy state alone. The
    // merge click after setBusy(false) shows that the buttons work again without setting the
    // actions anew.
    card.setBusy(true);
    done.clear();
    QTest::mouseClick(card.acceptButton(), Qt::LeftButton);
    QTest::mouseClick(card.declineButton(), Qt::LeftButton);
    QTest::mouseClick(card.mergeButton(), Qt::LeftButton);
    EXPECT_TRUE(done.isEmpty());
    card.setBusy(false);
    QTest::mouseClick(card.mergeButton(), Qt::LeftButton);
    EXPECT_EQ(done, QStringList{QStringLiteral("merge")});
}

TEST(WaitingCallCard, ALongCallerNameWrapsAndTheCardGrows)
{
    // No actions are needed, as nothing is clicked. Both callers have the same ids and flag, so
    // the name accounts for the growth.
    WaitingCallCard card(WaitingCall::make(QStringLiteral("r2"), QStringLiteral("c2"), QStringLiteral("Пётр"), true), {},
                         false);
    const int shortName = card.heightForWidth(360);
    card.setWaiting(WaitingCall::make(QStringLiteral("r2"), QStringLiteral("c2"),
                                      QStringLiteral("Пётр Ильич Чайковский-Воткинский из Клина"), true));
    EXPECT_GT(card.heightForWidth(360), shortName);
}

TEST(CallBannerView, AClickOnABannerReachesTheTileBeneath)
{
    QWidget screen;
    screen.resize(400, 300);
    auto* tile = new ClickCounter;
    tile->setParent(&screen);
    tile->setGeometry(screen.rect());
    auto* column = new QWidget(&screen);
    // Hit testing passes over a widget with this attribute along with its children, so the column
    // does not block the tile in the free space around the banners either.
    column->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->setGeometry(0, 0, 400, 200);
    // The banners' geometry is relative to the column. The column stands at (0, 0), so the same
    // centres serve as window positions in the clicks below; with the column elsewhere they would
    // need mapping.
    auto* banner = new CallBannerView(Banner::trouble(NetTroubleCause::noServer), column);
    banner->setGeometry(10, 10, 380, banner->heightForWidth(380));
    auto* hold = new CallHoldBanner(true, true, column);
    hold->setGeometry(10, 100, 380, hold->heightForWidth(380));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Through the window, which finds the widget under the pointer as a real click would.
    QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, banner->geometry().center());
    QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, hold->geometry().center());
    EXPECT_EQ(tile->clicks, 2);
}

TEST(LinkDiagramLayer, TheStripsFlagShowsTheCallsReportAndTheCloseButtonTakesItAway)
{
    // Declared first so that it outlives the area, which works with it until the end of the test.
    FixedCallScreenControls controls;
    VoiceLeg leg;
    leg.name = QStringLiteral("Оля");
    leg.grade = LinkGrade::good;
    controls.state.values.linkReport.voice = {leg};
    CallScreenView::Makers makers;
    makers.stage.participants = [](StageArea&) { return new QWidget; };
    // Adds the overlay makers to `makers`, so it has to run before the area is built from
    // makers.stage; otherwise diagramLayer() would have no card to give.
    addOverlayLayers(makers, controls);
    StageArea area(controls, makers.stage);
    area.resize(900, 700);
    area.show();
    auto* card = qobject_cast<LinkDiagramCard*>(area.diagramLayer());
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());

    // The flag takes effect within the call, so the card is checked at once. The new report
    // further down is checked after a turn of the event loop.
    controls.setDiagramOpen(true);
    EXPECT_TRUE(card->isVisible());
    ASSERT_EQ(card->voiceRows().size(), 1u);
    EXPECT_EQ(card->maxHeight(), area.shares().diagramMaxHeight);
    EXPECT_LE(card->height(), int(area.shares().diagramMaxHeight));

    // A new report reaches the open card.
    VoiceLeg second = leg;
    second.name = QStringLiteral("Вера");
    controls.state.values.linkReport.voice.push_back(second);
    // Changing the values tells nobody; changed() announces them, and processEvents() lets the
    // update through before the rows are counted.
    controls.state.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->voiceRows().size(), 2u);

    // The close button has to clear the flag in the controls and not just hide the card, or the
    // strip would go on taking the diagram for open.
    card->closeButton()->click();
    EXPECT_FALSE(controls.diagramOpen());
    EXPECT_FALSE(card->isVisible());
}

// A screen reader finds each banner as a text in the screen's tree, not as an empty filler,
// and the other side's muted microphone as its own text beside the avatar.
TEST(CallBannerView, TheBannersAndTheMutedPillAreTextsInTheTree)
{
    QWidget screen;
    screen.resize(600, 500);
    auto* banner = new CallBannerView(Banner::trouble(NetTroubleCause::noServer), &screen);
    banner->setGeometry(10, 10, 380, banner->heightForWidth(380));
    auto* hold = new CallHoldBanner(true, false, &screen);
    hold->setGeometry(10, 100, 380, hold->heightForWidth(380));
    DirectAudioStage::Values values;
    values.name = QStringLiteral("Мама");
    values.peerMuted = true;
    auto* stage = new DirectAudioStage(values, &screen);
    stage->setGeometry(0, 220, 600, 280);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // A snapshot of the names of all static texts under the screen. The checks use contains(), as
    // other texts may stand in the tree, and print the whole list on failure.
    const QStringList texts = test::accessibleNames(&screen, QAccessible::StaticText);
    EXPECT_TRUE(texts.contains(Banner::trouble(NetTroubleCause::noServer).text())) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(hold->accessibleName())) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(CallUI::Chrome::peerMutedLine)) << texts.join(u'|').toStdString();
    // Where the pill is drawn, and gone with it.
    QAccessibleInterface* pill = test::findAccessible(stage, QAccessible::StaticText, CallUI::Chrome::peerMutedLine);
    ASSERT_TRUE(pill);
    // Accessible rectangles are in global screen coordinates, while pillRect() is in the stage's
    // own, so its corner is mapped and its size kept.
    EXPECT_EQ(pill->rect(), QRect(stage->mapToGlobal(stage->pillRect().topLeft()), stage->pillRect().size()));
    values.peerMuted = false;
    // The names are collected afresh after this, since `texts` still holds the old state. `pill`
    // is not used again, as its element goes away with the mute.
    stage->setValues(values);
    EXPECT_FALSE(test::accessibleNames(&screen, QAccessible::StaticText).contains(CallUI::Chrome::peerMutedLine));
}
