/*
 * Drives the voice bar with a scripted player and a real window state, then reads back its
 * visibility, texts, geometry and pixels. Most tests build a Shown, which puts the bar into a
 * visible window, and hand the player an item with its origin; the player's changed signal tells
 * the bar to look again. Clicks go the other way and end in the player's log or in the window
 * state. Tests that alter the text scale put it back at the end, because the theme object is
 * shared with the tests that run after them.
 */
#include "ViewKit/ViewTheme.h"
// The application-wide voice bar: when it shows, what it shows and what its buttons
// ask of the voice player and the window.

#include "MainView/GlobalVoiceBar.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"

#include <QtGui/QFontDatabase>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

// A player whose state the test sets; what it is asked is logged.
class FakePlayer final : public GlobalVoicePlayer {
public:
    // The item and its origin are separate values, and the bar needs both before it shows.
    std::optional<VoiceNowPlaying> now;
    std::optional<VoicePlaybackOrigin069> from;
    VoicePlaybackSpeed rate = VoicePlaybackSpeed::normal;
    // Whether there is something to resume; switched off to see that the play button then asks for
    // nothing.
    bool source = true;
    // Takes pause, resume and stop in the order they were asked. Speed changes are left out, so
    // clicks on the speed button do not disturb a comparison of the log.
    QStringList log;

    std::optional<VoiceNowPlaying> nowPlaying() const override { return now; }
    std::optional<VoicePlaybackOrigin069> origin() const override { return from; }
    VoicePlaybackSpeed speed() const override { return rate; }
    bool hasSource() const override { return source; }
    // Only logged: the item stays as it was and nothing is signalled, so a test that wants a
    // paused bar must set a paused item itself.
    void pause() override { log << u"pause"_qs; }
    void resume() override { log << u"resume"_qs; }
    void setSpeed(VoicePlaybackSpeed speed) override
    {
        // Stored before the signal, so that whoever asks speed() while handling it gets the new
        // value.
        rate = speed;
        Q_EMIT changed();
    }
    void stop() override
    {
        log << u"stop"_qs;
        // Item and origin go together and before the signal, which is what hides the bar after a
        // stop.
        now.reset();
        from.reset();
        Q_EMIT changed();
    }
    // Replaces both values and signals once, so a listener never meets a new item beside the old
    // origin.
    void set(std::optional<VoiceNowPlaying> n, std::optional<VoicePlaybackOrigin069> o)
    {
        now = std::move(n);
        from = std::move(o);
        Q_EMIT changed();
    }
};

ChatRoute chat(const QString& id) { return ChatRoute::make(id, u"Чат "_qs + id, std::nullopt, u"group"_qs); }

// The sender id u2 is the one the names test looks up. Without a route the origin still names its
// chat, which decides whether the bar shows, but a click on the sender has nowhere to go.
VoicePlaybackOrigin069 fromChat(const QString& chatId, std::optional<ChatRoute> route = std::nullopt)
{
    VoicePlaybackOrigin069 o;
    o.identity.chatId = chatId;
    o.identity.messageId = u"m1"_qs;
    o.senderName = u"Анна"_qs;
    o.senderID = u"u2"_qs;
    o.route = std::move(route);
    return o;
}

// Times are in milliseconds; a duration of nullopt stands for a length not known.
VoiceNowPlaying playing(qint64 position, std::optional<qint64> duration, bool isPlaying = true)
{
    VoiceNowPlaying n;
    n.key = u"k"_qs;
    n.isPlaying = isPlaying;
    n.positionMs = position;
    n.durationMs = duration;
    return n;
}

// Asks the static rule directly, without a bar or a window. Origin and item are both required;
// after that the bar hides in one case only, when the message's own chat is open and the chats
// section is the one in front.
TEST(GlobalVoiceBar, ShowsUnlessTheMessagesChatIsOpenInTheChats)
{
    using Section = MainState::Section;
    struct Case {
        const char* name;
        bool origin;
        bool item;
        std::optional<ChatRoute> open;
        Section section;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"nothing plays", false, false, std::nullopt, Section::chats, false},
        {"no origin", false, true, std::nullopt, Section::chats, false},
        {"no item", true, false, std::nullopt, Section::chats, false},
        {"no chat open", true, true, std::nullopt, Section::chats, true},
        {"another chat open", true, true, chat(u"b"_qs), Section::chats, true},
        {"its chat open under the calls", true, true, chat(u"a"_qs), Section::calls, true},
        {"its chat open in the chats", true, true, chat(u"a"_qs), Section::chats, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is from chat "a" in each case, so only the open chat and the section vary.
        EXPECT_EQ(GlobalVoiceBar::shows(c.origin ? std::optional(fromChat(u"a"_qs)) : std::nullopt,
                                        c.item ? std::optional(playing(0, 1000)) : std::nullopt, c.open, c.section),
                  c.shown);
    }
}

// The bar in a shown window, over a player and the window's state.
struct Shown {
    Shown()
    {
        // The window is a plain widget without a layout, so the bar's width has to be set by hand,
        // here and wherever a test changes it.
        window.resize(600, 46);
        // Across the window, as the main view lays it out.
        bar.resize(600, bar.height());
        // A child is never visible before its window is, so showing the window first makes
        // isVisible() tell the bar's own decision.
        window.show();
    }
    // The tests unpack these members by position as state, player, window, bar; a changed order
    // here would bind those names to other members.
    MainState state;
    FakePlayer player;
    QWidget window;
    // Declared last because it refers to the three above. It is also destroyed first and so leaves
    // its parent in time; a window destroyed before it would try to delete a child that is not on
    // the heap.
    GlobalVoiceBar bar{player, state, &window};
};

TEST(GlobalVoiceBar, FollowsThePlayerAndTheWindowAndTheNames)
{
    Shown shown;
    auto& [state, player, window, bar] = shown;
    EXPECT_FALSE(bar.isVisible());

    // Some other chat is open, so the bar is free to show for a message of chat "a".
    state.setOpenChat(chat(u"b"_qs));
    // 65'400 ms is 65 whole seconds, shown as 1:05 with the rest dropped, and exactly half of
    // 130'800.
    player.set(playing(65'400, 130'800), fromChat(u"a"_qs));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.timeLabel()->text(), u"1:05"_qs);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.5);
    // The button shows what a click will do, not the present state: pause while playing.
    EXPECT_EQ(bar.playButton()->systemImage(), u"pause.fill"_qs);
    EXPECT_EQ(bar.playButton()->accessibleName(), u"Пауза"_qs);
    EXPECT_EQ(bar.senderName()->text(), u"Анна"_qs);

    // Back in the chat of the message: the bar goes; under another section it is back.
    state.open(chat(u"a"_qs));
    EXPECT_FALSE(bar.isVisible());
    // Chat "a" stays the open one, but the calls now cover it, so the bar is needed again.
    state.setSection(MainState::Section::calls);
    EXPECT_TRUE(bar.isVisible());

    // A name the contacts know; the system account's is theirs too.
    bar.setNames([](const std::optional<QString>& id, const QString& fallback) {
        // The id may be nullopt, which compares unequal to the text and so gives the fallback
        // name.
        return id == u"u2"_qs ? u"Мама"_qs : fallback;
    });
    // The player has signalled nothing since; setting the names must refresh the label by itself.
    EXPECT_EQ(bar.senderName()->text(), u"Мама"_qs);

    // Without a duration the total is 1 and the time still counts.
    player.set(playing(0, std::nullopt, false), fromChat(u"a"_qs));
    EXPECT_EQ(bar.timeLabel()->text(), u"0:00"_qs);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.0);
    EXPECT_EQ(bar.playButton()->accessibleName(), u"Продолжить"_qs);
    // Against a total of 1 the position of 3'000 would give 3000, so the progress has to be held
    // at 1.0.
    player.set(playing(3'000, std::nullopt, false), fromChat(u"a"_qs));
    EXPECT_EQ(bar.timeLabel()->text(), u"0:03"_qs);
    EXPECT_DOUBLE_EQ(bar.progress(), 1.0);
    // A duration of zero counts as 1 too, which keeps the division for the progress defined.
    EXPECT_EQ(GlobalVoiceBar::progressTotal(0), 1);
}

// The hidden bar is laid out with the window; its time takes the fixed face only once
// the bar shows, so that a start with nothing playing never opens that face.
TEST(GlobalVoiceBar, TheTimeTakesTheFixedFaceOnceTheBarShows)
{
    Shown shown;
    auto& [state, player, window, bar] = shown;
    // Lets the layout of the hidden bar run first, since that is the moment at which the face
    // could be taken too early.
    QApplication::processEvents();
    ASSERT_FALSE(bar.isVisible());
    EXPECT_NE(bar.timeLabel()->font().styleHint(), QFont::Monospace);

    player.set(playing(1'000, 10'000), fromChat(u"a"_qs));
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.timeLabel()->font().styleHint(), QFont::Monospace);
    // The style hint alone would not tell which family is used, so the list must be exactly the
    // system's fixed one.
    EXPECT_EQ(bar.timeLabel()->font().families(),
              QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});

    // Hidden again and back: still the fixed face.
    player.stop();
    ASSERT_FALSE(bar.isVisible());
    player.set(playing(2'000, 10'000), fromChat(u"a"_qs));
    EXPECT_EQ(bar.timeLabel()->font().styleHint(), QFont::Monospace);
}

TEST(GlobalVoiceBar, ALongNameIsCutOnOneLineAndPushesNothingOut)
{
    Shown shown;
    auto& [state, player, window, bar] = shown;
    VoicePlaybackOrigin069 origin = fromChat(u"a"_qs);
    // Long enough that the whole name cannot fit into a bar 420 wide.
    origin.senderName = QString(u"Анна-Мария Константинопольская "_qs).repeated(6);
    window.resize(420, 46);
    player.set(playing(5'000, 10'000), origin);
    bar.resize(420, bar.height());
    QApplication::processEvents();
    // 0x2026 is the ellipsis. text() gives what is displayed, while fullText() keeps the uncut
    // name.
    EXPECT_TRUE(bar.senderName()->text().endsWith(QChar(0x2026))) << bar.senderName()->text().toStdString();
    EXPECT_EQ(bar.senderName()->fullText(), origin.senderName);
    // right() is the last column inside the button, so at a width of 420 it may be 408 at most,
    // leaving 11 free columns.
    EXPECT_LE(bar.closeButton()->geometry().right(), bar.width() - 12);
    // The label's right edge is mapped into the bar's coordinates to be comparable with the
    // button's x(); the name must end before the speed begins.
    EXPECT_GE(bar.speedButton()->x(), bar.senderName()->mapTo(&bar, QPoint(bar.senderName()->width(), 0)).x());

    // A short one is shown whole, and the spacer keeps the time at the trailing side.
    origin.senderName = u"Анна"_qs;
    player.set(playing(5'000, 10'000), origin);
    QApplication::processEvents();
    EXPECT_EQ(bar.senderName()->text(), u"Анна"_qs);
    // A gap of more than 60 shows that the free width lies between name and time, not after the
    // time.
    EXPECT_GT(bar.timeLabel()->x() - bar.senderName()->mapTo(&bar, QPoint(bar.senderName()->width(), 0)).x(), 60);
}

TEST(GlobalVoiceBar, TheButtonsPauseResumeCycleTheSpeedOpenTheChatAndClose)
{
    Shown shown;
    auto& [state, player, window, bar] = shown;
    player.set(playing(1'000, 10'000), fromChat(u"a"_qs));
    // The speed must be the kit's own text button, not some other kind of button.
    ASSERT_NE(qobject_cast<TextButton*>(bar.speedButton()), nullptr);
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    // The fake does not pause by itself, so the paused item is set here; the next click then means
    // resume.
    player.set(playing(1'000, 10'000, false), fromChat(u"a"_qs));
    QTest::mouseClick(bar.playButton(), Qt::LeftButton);
    player.source = false;
    QTest::mouseClick(bar.playButton(), Qt::LeftButton); // nothing to go on with
    // Three clicks but two entries: without a source the third one never reached the player.
    EXPECT_EQ(player.log, (QStringList{u"pause"_qs, u"resume"_qs}));

    // The title at rest, followed by the one after each click. Three clicks go through the whole
    // cycle and end at the first speed again; the titles follow because the fake signals each new
    // rate.
    QStringList speeds{bar.speedButton()->text()};
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(bar.speedButton(), Qt::LeftButton);
        speeds << bar.speedButton()->text();
    }
    EXPECT_EQ(speeds, (QStringList{u"1×"_qs, u"1,5×"_qs, u"2×"_qs, u"1×"_qs}));

    // A sender without a route opens nothing; with one, its chat in the chats.
    state.setSection(MainState::Section::calls);
    QTest::mouseClick(bar.senderButton(), Qt::LeftButton);
    EXPECT_EQ(state.openChat(), std::nullopt);
    player.set(playing(1'000, 10'000), fromChat(u"a"_qs, chat(u"a"_qs)));
    QTest::mouseClick(bar.senderButton(), Qt::LeftButton);
    ASSERT_TRUE(state.openChat().has_value());
    EXPECT_EQ(state.openChat()->chatId, u"a"_qs);
    EXPECT_EQ(state.section(), MainState::Section::chats);
    // The message's chat is now open in the chats, so the click on the sender also hides the bar.
    EXPECT_FALSE(bar.isVisible());

    // Leaving the chats brings the bar back, without which there would be no close button to
    // click.
    state.setSection(MainState::Section::calls);
    ASSERT_TRUE(bar.isVisible());
    QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
    EXPECT_EQ(player.log.back(), u"stop"_qs);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.closeButton()->toolTip(), u"Закрыть проигрыватель"_qs);
    for (QWidget* button : {static_cast<QWidget*>(bar.playButton()), static_cast<QWidget*>(bar.closeButton())})
        EXPECT_EQ(button->size(), QSize(GlobalVoiceBar::kButtonSide, GlobalVoiceBar::kButtonSide));
}

// The speed is a borderless button: its title in the text colour straight on the bar,
// no plate behind it.
TEST(GlobalVoiceBar, TheSpeedIsABorderlessTitleInTheTextColour)
{
    Shown s;
    s.player.set(playing(5'000, 60'000), fromChat(u"a"_qs));
    QWidget* speed = s.bar.speedButton();
    ASSERT_TRUE(speed->isVisible());
    QImage image(speed->size(), QImage::Format_ARGB32_Premultiplied);
    // Whatever the button does not paint stays magenta, so its plate, if it had one, would show up
    // at the sampled points.
    image.fill(Qt::magenta);
    // DrawChildren alone leaves out the window background, which would otherwise cover the
    // magenta.
    speed->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The middle of the left edge and the lower right corner lie beside the title, where a plate
    // would reach.
    EXPECT_EQ(image.pixelColor(1, speed->height() / 2), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(speed->width() - 2, speed->height() - 2), QColor(Qt::magenta));
    const QColor text = ViewTheme::current().colors().text;
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added and allowed up to 59, since smoothed
            // glyph edges mix with what is behind them. One close pixel is enough and ends both
            // loops.
            inked = std::abs(c.red() - text.red()) + std::abs(c.green() - text.green())
                    + std::abs(c.blue() - text.blue()) < 60;
        }
    EXPECT_TRUE(inked);
}

// No padding above or below the row: it is as tall as its tallest item, which it holds
// whole and centred, at any text scale; the progress line runs under it.
TEST(GlobalVoiceBar, TheRowIsAsTallAsItsTallestItem)
{
    Shown s;
    s.player.set(playing(5'000, 60'000), fromChat(u"a"_qs));
    const double scale = ViewTheme::current().textScale();
    for (const double factor : {1.0, 2.5}) {
        SCOPED_TRACE(factor);
        // Each factor multiplies the scale saved above, not the one set in the step before.
        ViewTheme::current().setTextScale(scale * factor);
        s.bar.resize(600, s.bar.height());
        QCoreApplication::processEvents();
        const int row = s.bar.height() - GlobalVoiceBar::kProgressLine;
        int tallest = 0;
        for (QWidget* item : {static_cast<QWidget*>(s.bar.playButton()), static_cast<QWidget*>(s.bar.senderButton()),
                              static_cast<QWidget*>(s.bar.speedButton()), static_cast<QWidget*>(s.bar.closeButton())}) {
            const QRect g = item->geometry();
            // A button may have a minimum size larger than its hint, so the larger of the two is
            // the height it really needs.
            tallest = std::max(tallest, item->sizeHint().expandedTo(item->minimumSize()).height());
            EXPECT_GE(g.top(), 0) << item->metaObject()->className();
            EXPECT_LE(g.bottom(), row - 1) << item->metaObject()->className();
            // Space above against space below. With a row of 30 and an item of 25 there are 2
            // above and 3 below, so a difference of 1 is an odd remainder and still centred.
            EXPECT_LE(std::abs(g.top() - (row - 1 - g.bottom())), 1) << item->metaObject()->className();
        }
        EXPECT_EQ(row, tallest);
    }
    ViewTheme::current().setTextScale(scale);
}

TEST(GlobalVoiceBar, TheMicSymbolGrowsWithTheTextScale)
{
    Shown s;
    s.player.set(playing(5'000, 60'000), fromChat(u"a"_qs));
    const auto micSide = [&s] {
        const auto* mic = s.bar.findChild<QLabel*>(u"voiceMic"_qs);
        // Measured without the screen's pixel ratio; a missing label gives 0 and fails the check
        // on the first size.
        return mic ? mic->pixmap().deviceIndependentSize().width() : 0.0;
    };
    const double before = micSide();
    const double scale = ViewTheme::current().textScale();
    ViewTheme::current().setTextScale(scale * 1.5);
    // Read without handling events in between: the symbol has to be redrawn during the scale
    // change itself.
    const double after = micSide();
    ViewTheme::current().setTextScale(scale);
    EXPECT_GT(before, 0);
    // The scale grows by 1.5; asking for more than 1.3 leaves room for rounding to whole pixels.
    EXPECT_GT(after, before * 1.3);
}

// Play and pause are named to screen readers, without a tip; only close shows one.
TEST(GlobalVoiceBar, OnlyTheCloseButtonCarriesATip)
{
    Shown s;
    for (const bool isPlaying : {true, false}) {
        s.player.set(playing(5'000, 60'000, isPlaying), fromChat(u"a"_qs));
        EXPECT_EQ(s.bar.playButton()->accessibleName(), isPlaying ? u"Пауза"_qs : u"Продолжить"_qs);
        EXPECT_TRUE(s.bar.playButton()->toolTip().isEmpty()) << isPlaying;
    }
    EXPECT_EQ(s.bar.closeButton()->toolTip(), u"Закрыть проигрыватель"_qs);
}

// The sender, play and close are plain buttons: held down, each looks as it does at rest.
TEST(GlobalVoiceBar, APressedPlainButtonLooksAsItDoesAtRest)
{
    Shown s;
    s.player.set(playing(5'000, 60'000), fromChat(u"a"_qs));
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(s.bar.senderButton()),
                                    static_cast<QAbstractButton*>(s.bar.playButton()),
                                    static_cast<QAbstractButton*>(s.bar.closeButton())}) {
        const QImage rest = button->grab().toImage();
        // setDown changes only the look and emits no click, so close can be held down here without
        // stopping the player.
        button->setDown(true);
        EXPECT_EQ(button->grab().toImage(), rest) << button->metaObject()->className();
        button->setDown(false);
    }
}

TEST(GlobalVoiceBar, PlayAndCloseSymbolsTakeBodySizeAtTheTextScale)
{
    Shown s;
    s.player.set(playing(5'000, 60'000), fromChat(u"a"_qs));
    const double scale = ViewTheme::current().textScale();
    for (const double factor : {1.0, 1.5}) {
        ViewTheme::current().setTextScale(scale * factor);
        // The expected box comes from the unscaled body size times the scale in force, passed
        // through the same conversion as other kit symbols.
        const double body = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale * factor);
        EXPECT_DOUBLE_EQ(s.bar.playButton()->symbolBox(), body) << factor;
        EXPECT_DOUBLE_EQ(s.bar.closeButton()->symbolBox(), body) << factor;
        // Only the symbol grows; the button around it keeps its fixed side at both scales.
        EXPECT_EQ(s.bar.playButton()->size(), QSize(GlobalVoiceBar::kButtonSide, GlobalVoiceBar::kButtonSide));
    }
    ViewTheme::current().setTextScale(scale);
}

TEST(GlobalVoiceBar, DurationTextIsMinutesAndTwoDigitSeconds)
{
    // Parts of a second are dropped, so 999 ms is still 0:00. Minutes are not padded, 600'000 ms
    // being 10:00, and an unknown or negative time reads as zero.
    const std::vector<std::pair<std::optional<qint64>, QString>> cases = {
        {std::nullopt, u"0:00"_qs}, {0, u"0:00"_qs}, {999, u"0:00"_qs}, {1'000, u"0:01"_qs},
        {65'000, u"1:05"_qs}, {600'000, u"10:00"_qs}, {-5, u"0:00"_qs}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(durationText(ms), text) << (ms ? *ms : -1);
}

} // namespace
} // namespace qelt
