/*
 * Sends synthesized clicks and keys to a shown IncomingCallView and checks which of the model's
 * callbacks ran, what the panel shows and how large it is. Tests work through a Rig, which ties an
 * IncomingCallModel to a view and records the events sent, the accepted call and the closes. A
 * press travels from the view to the model and comes back as one of those records. The text scale
 * is shared through ViewTheme::current(), so a test that changes it puts back 1.0 before it ends,
 * or later panels in the process would be laid out at the wrong scale.
 */
#include "CallViews/CallAvatar.h"
#include "CallViews/IncomingCallView.h"
#include "CallViews/PressDimStyle.h"

#include "RecordingImages.h"

#include "Harness/ContactNamesRig.h"

#include "CallHistory/IncomingCallModel.h"
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"
#include "Values/JSONValue.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The callbacks capture this, so a Rig has to stay where it was built. The view is declared after
// the model it refers to, so it is destroyed first.
struct Rig {
    QStringList sent;
    // Empty until the model accepts, so a test can tell "not answered" from "answered without
    // video".
    std::optional<IncomingCallInfo> accepted;
    int closes = 0;
    std::unique_ptr<IncomingCallModel> model;
    std::unique_ptr<IncomingCallView> view;

    explicit Rig(bool video, QString name = QStringLiteral("Борис"), MacContacts* contacts = nullptr)
    {
        // The caller's id is fixed to u2 below; the alias test relies on it to match its contact
        // name.
        IncomingCallActions actions;
        actions.emit = [this](const QString& event, const JSONValue&) { sent << event; };
        model = std::make_unique<IncomingCallModel>(
            IncomingCallInfo::make(QStringLiteral("room-1"), QStringLiteral("call-7"), std::move(name), video,
                                   QStringLiteral("u2")),
            std::nullopt, actions, [this](const IncomingCallInfo& info) { accepted = info; }, [this] { ++closes; });
        view = std::make_unique<IncomingCallView>(*model, nullptr, contacts);
        view->show();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const PressDimButton* button : view->buttons())
            out << button->text();
        return out;
    }
};

} // namespace

TEST(IncomingCallView, AVoiceCallOffersTwoButtonsAndAVideoCallThreeEachToItsOperation)
{
    // pressed is an index into buttons(). An empty acceptedVideo means the accept callback must
    // not run; otherwise it holds the video flag the accepted call must carry. In the third row a
    // video call is answered with button 1, so accepted->video must be false although the call
    // came with video.
    struct Row {
        bool video;
        QStringList texts;
        int pressed;
        bool declined;
        std::optional<bool> acceptedVideo;
    };
    const Row rows[] = {
        {false, {u"Отклонить"_qs, u"Принять"_qs}, 0, true, std::nullopt},
        {false, {u"Отклонить"_qs, u"Принять"_qs}, 1, false, false},
        {true, {u"Отклонить"_qs, u"Без видео"_qs, u"С видео"_qs}, 1, false, false},
        {true, {u"Отклонить"_qs, u"Без видео"_qs, u"С видео"_qs}, 2, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.pressed) + (row.video ? " video" : " voice"));
        // A panel acts once, so a row needs a Rig of its own.
        Rig rig(row.video);
        // Stops the test on a wrong set of buttons, since row.pressed is used as an index further
        // down.
        ASSERT_EQ(rig.texts(), row.texts);
        EXPECT_EQ(rig.view->width(), 380);
        const int width = rig.view->buttons().front()->width();
        for (const PressDimButton* button : rig.view->buttons()) {
            // Whole-pixel widths cannot always split the row evenly by two or three, so one pixel
            // of difference is allowed.
            EXPECT_NEAR(button->width(), width, 1) << "equal shares of the row";
            EXPECT_GE(button->height(), 38);
            EXPECT_EQ(button->toolTip(), button->text());
        }
        QTest::mouseClick(rig.view->buttons()[std::size_t(row.pressed)], Qt::LeftButton);
        // A second press of any button does nothing.
        for (PressDimButton* button : rig.view->buttons())
            QTest::mouseClick(button, Qt::LeftButton);
        // Checked after the extra presses: a second decline would show here as two events, and
        // below as two closes.
        EXPECT_EQ(rig.sent, row.declined ? QStringList{u"call:decline"_qs} : QStringList{});
        // Accepting does not run the close callback; only the decline does.
        EXPECT_EQ(rig.closes, row.declined ? 1 : 0);
        ASSERT_EQ(rig.accepted.has_value(), row.acceptedVideo.has_value());
        if (row.acceptedVideo) {
            EXPECT_EQ(rig.accepted->video, *row.acceptedVideo);
        }
    }
}

TEST(IncomingCallView, ReturnAndEscapeActOnlyOnceThePanelWasClicked)
{
    Rig video(true);
    // The keys go straight to the panel, so it is the unarmed state that has to stop them, not a
    // missing focus.
    QTest::keyClick(video.view.get(), Qt::Key_Return);
    QTest::keyClick(video.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(video.accepted) << "a Return typed for another window";
    EXPECT_EQ(video.closes, 0);
    EXPECT_FALSE(video.view->keysArmed());
    // The click goes to the panel itself and not to a button, so what answers the call is the
    // Return that follows.
    QTest::mousePress(video.view.get(), Qt::LeftButton, {}, QPoint(200, 30));
    QTest::mouseRelease(video.view.get(), Qt::LeftButton, {}, QPoint(200, 30));
    QTest::keyClick(video.view.get(), Qt::Key_Return);
    ASSERT_TRUE(video.accepted);
    EXPECT_TRUE(video.accepted->video) << "Return answers with video";

    Rig voice(false);
    // A press on a button counts as a click on the panel too.
    QTest::mousePress(voice.view->buttons().back(), Qt::LeftButton, {}, QPoint(-5, -5));
    // The button was pressed outside its edges and never released, so it was not clicked. It is
    // the accept button, and a click would have filled accepted; the decline comes from Escape.
    QTest::keyClick(voice.view.get(), Qt::Key_Escape);
    EXPECT_EQ(voice.sent, QStringList{u"call:decline"_qs});
    EXPECT_EQ(voice.closes, 1);
    EXPECT_FALSE(voice.accepted);
}

// With the keys alone: Tab steps to the buttons, which arms the panel, and Space presses one.
TEST(IncomingCallView, TabReachesTheButtonsAndSpacePressesTheOneTheKeysAreOn)
{
    Rig voice(false);
    voice.view->activateWindow();
    voice.view->setFocus();
    // A window becomes active asynchronously, and the keys below go to
    // QApplication::focusWidget(), which is null while nothing has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.view->hasFocus(); }));
    QTest::keyClick(voice.view.get(), Qt::Key_Space);
    QTest::keyClick(voice.view.get(), Qt::Key_Return);
    EXPECT_FALSE(voice.accepted) << "keys typed before a step to the buttons";
    EXPECT_EQ(voice.closes, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), voice.view->buttons()[0]);
    EXPECT_TRUE(voice.view->keysArmed());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Has to hold before Space is sent: on button 0 the same key would decline.
    ASSERT_EQ(QApplication::focusWidget(), voice.view->buttons()[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(voice.accepted);
    EXPECT_EQ(voice.closes, 0);
}

TEST(IncomingCallView, ALongNameWrapsToASecondLineAndIsThenCut)
{
    Rig shortName(false, QStringLiteral("Мама"));
    EXPECT_EQ(shortName.view->nameLines(), QStringList{u"Мама"_qs});
    Rig longName(false, QStringLiteral("Александра Владимировна Константинопольская-Преображенская "
                                       "из Верхнего Новгорода и окрестностей"));
    const QStringList lines = longName.view->nameLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The second line makes the panel taller instead of squeezing what is under the name.
    EXPECT_GT(longName.view->height(), shortName.view->height());
}

// The panel names the caller, and the line under it the kind of call.
TEST(IncomingCallView, NamesTheCallerAndTheKindOfCall)
{
    Rig voice(false, QStringLiteral("Анна"));
    EXPECT_EQ(voice.view->nameLines(), QStringList{u"Анна"_qs});
    EXPECT_EQ(voice.view->kindLine(), QStringLiteral("Входящий звонок"));
    Rig direct(true, QStringLiteral("Анна"));
    EXPECT_EQ(direct.view->nameLines(), QStringList{u"Анна"_qs});
    EXPECT_EQ(direct.view->kindLine(), QStringLiteral("Входящий видеозвонок"));
}

// The name and the kind line are painted: a reader hears them from the panel, a group whose
// children are the buttons.
TEST(IncomingCallView, AReaderMeetsAGroupNamedByTheCallerHoldingTheButtons)
{
    Rig rig(true, QStringLiteral("Анна"));
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(rig.view.get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->role(), QAccessible::Grouping);
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("Анна"));
    EXPECT_EQ(panel->text(QAccessible::Description), QStringLiteral("Входящий видеозвонок"));
    QStringList buttons;
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface* child = panel->child(i);
        // Children with another role are passed over, but the order of the buttons still counts in
        // the comparison.
        if (child && child->role() == QAccessible::Button)
            buttons << child->text(QAccessible::Name);
    }
    EXPECT_EQ(buttons, (QStringList{u"Отклонить"_qs, u"Без видео"_qs, u"С видео"_qs}));
}

TEST(IncomingCallView, AnAvatarLearntLaterReplacesTheInitialsInTheOpenPanel)
{
    // Outlives the Rig in the inner block, so the view is gone before the recorder of its image
    // requests.
    test::RecordingImages images;
    {
        Rig rig(false);
        EXPECT_EQ(rig.view->avatar()->avatar().initials(), QStringLiteral("Б"));
        EXPECT_TRUE(images.urls.isEmpty());
        // Taken while the initials are still drawn, to prove below that the painted pixels changed
        // and not only the avatar's state.
        const QImage before = rig.view->grab().toImage();
        rig.model->setAvatarURL(QStringLiteral("/uploads/boris.jpg"));
        // One request must be waiting before pending hands it the picture.
        ASSERT_EQ(images.urls.size(), 1);
        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(Qt::red);
        images.pending(red);
        EXPECT_TRUE(rig.view->avatar()->showsPicture());
        EXPECT_NE(rig.view->grab().toImage(), before);
    }
}

TEST(IncomingCallView, TheTextsFollowTheTextScale)
{
    Rig normal(true);
    // Kept as a number because an open panel follows the scale: normal itself would have another
    // height after the change.
    const int height = normal.view->height();
    ViewTheme::current().setTextScale(1.5);
    Rig large(true);
    EXPECT_GT(large.view->height(), height);
    EXPECT_EQ(large.view->width(), 380);
    ViewTheme::current().setTextScale(1.0);
    EXPECT_EQ(large.view->height(), height) << "follows a change while open";
}

TEST(IncomingCallView, TheUsersOwnNameForTheCallerReplacesTheServersWhileOpen)
{
    // The desktop's book: denied, so the name comes from the contact aliases.
    test::ContactNamesRig names(std::make_shared<MacPhoneBook>());
    // Declared before the Rig, whose view holds a pointer to it, so it is destroyed after that
    // view.
    MacContacts contacts(names.book);
    Rig rig(false, QStringLiteral("Борис"), &contacts);
    EXPECT_EQ(rig.view->callerName(), QStringLiteral("Борис"));

    contacts.setStore(&names.store);
    // A store without an alias for u2 changes nothing; the server's name stays until one is added.
    EXPECT_EQ(rig.view->callerName(), QStringLiteral("Борис"));
    const int oneLine = rig.view->height();
    ASSERT_TRUE(names.alias({{QStringLiteral("u2"), QStringLiteral("Боря, сосед с пятого этажа, который чинит машины")}}));
    EXPECT_EQ(rig.view->callerName(), QStringLiteral("Боря, сосед с пятого этажа, который чинит машины"));
    // Laid out again for the longer name.
    EXPECT_EQ(rig.view->nameLines().size(), 2);
    EXPECT_TRUE(rig.view->nameLines().front().startsWith(QStringLiteral("Боря")));
    EXPECT_GT(rig.view->height(), oneLine);
    // The avatar has to take the new name too, or its initials would belong to another name than
    // the one beside it.
    EXPECT_EQ(rig.view->avatar()->avatar().name, rig.view->callerName());

    // Signed out: the server's name again.
    contacts.setStore(nullptr);
    EXPECT_EQ(rig.view->callerName(), QStringLiteral("Борис"));
    EXPECT_EQ(rig.view->nameLines(), QStringList{QStringLiteral("Борис")});
}

// A button is 38 high and grows only when its line is taller: no padding above or below.
TEST(IncomingCallView, AButtonIs38HighUntilItsLineIsTaller)
{
    ViewTheme& theme = ViewTheme::current();
    for (const double scale : {1.0, 1.6, 2.4}) {
        theme.setTextScale(scale);
        Rig rig(false);
        // The expected height is this line rounded up, but at least 38: a line of 20.3 gives
        // max(38, 21) = 38, and one of 40.2 gives 41.
        const double line = QFontMetricsF(theme.sizeFont(14, QFont::DemiBold)).height();
        for (const PressDimButton* button : rig.view->buttons())
            EXPECT_EQ(button->height(), std::max(38, int(std::ceil(line)))) << scale;
    }
    theme.setTextScale(1.0);
}

namespace {

// The width of the white ink a button paints with its text taken away: its symbol alone.
int symbolInkWidth(PressDimButton* button)
{
    // The text is not put back, so a button that was measured has no label afterwards.
    button->setText(QString());
    const QImage image = button->grab().toImage();
    // Start values that the first white pixel replaces on both sides. With no white pixel right
    // stays -1 and the result is 0.
    int left = image.width(), right = -1;
    // Inside the capsule's straight part, clear of its rounded ends.
    const int h = image.height();
    // For an image 38 high this scans rows 9 to 28 and leaves out 19 columns at either end.
    for (int y = h / 4; y < h - h / 4; ++y)
        for (int x = h / 2; x < image.width() - h / 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The threshold takes in nearly white pixels and drops the fainter ones at the
            // symbol's smoothed edges.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // Both ends count: ink from column 30 to 44 is 15 wide.
    return right < 0 ? 0 : right - left + 1;
}

} // namespace

// Only the kind line's symbol is fixed: a button's symbol grows with the text scale, as its text does.
TEST(IncomingCallView, AButtonsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    Rig normal(false);
    const int small = symbolInkWidth(normal.view->buttons().back());
    theme.setTextScale(2.0);
    Rig large(false);
    const int big = symbolInkWidth(large.view->buttons().back());
    // Put back before the ASSERT, which leaves the test at once when it fails.
    theme.setTextScale(1.0);
    ASSERT_GT(small, 0);
    // The scale doubles, but growth by half is enough to pass, which leaves room for rounding: 15
    // must become more than 22.
    EXPECT_GT(big, small * 3 / 2) << small << " " << big;
}
