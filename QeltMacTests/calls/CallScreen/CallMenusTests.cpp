/*
 * Tests what opens from the call screen: the more menu, the device lists, the screen source picker
 * and the two screen sharing sheets. Each view is built over FixedCallScreenControls or
 * FixedDeviceChoices, which supply its data and record its requests as strings. Small helpers
 * flatten a view into a QStringList, so a whole menu is compared at once, order included. Changes
 * reach an open view through the fakes' signals or its refresh method. The tests of sizes change
 * the shared ViewTheme scale and restore it.
 */
#include "CallScreen/FixedCallScreenControls.h"
#include "../../foundation/ViewKit/SymbolWeight.h"

#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallMoreMenu.h"
#include "CallScreen/MenuRow.h"
#include "CallScreen/ScreenSharePrompts.h"
#include "CallScreen/ScreenSourcePicker.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace {

// Texts of the rows in the order given, so one comparison covers both wording and order.
QStringList texts(const QList<MenuRow*>& rows)
{
    QStringList list;
    for (const MenuRow* row : rows)
        list << row->text();
    return list;
}

// Writes each entry as its text, an equals sign and its stored id, so a right caption over a wrong
// device fails too. The entry for the system's device has an empty id and reads «Как в системе=».
QStringList items(const QComboBox& box)
{
    QStringList list;
    for (int i = 0; i < box.count(); ++i)
        list << box.itemText(i) + QLatin1Char('=') + box.itemData(i).toString();
    return list;
}

// Tests cut this with mid(): mid(0, 1) leaves just cam-1, and mid(0, 2) keeps both.
const QList<CallDeviceChoices::Device> twoCameras{{QStringLiteral("cam-1"), QStringLiteral("Встроенная")},
                                                  {QStringLiteral("cam-2"), QStringLiteral("USB")}};

} // namespace

TEST(CallMoreMenu, TheShareRowAndTheCameraRowFollowTheCall)
{
    // The first flags set up the call, cameras says how many devices exist, and the rest is what
    // the menu must show. The row count is 6, or 7 when the row that switches cameras is shown.
    struct Case {
        const char* name;
        bool talking, onHold, sharing, video, cameraOff;
        int cameras;
        QString shareText;
        bool shareEnabled;
        int rows;
    };
    const QString start = QStringLiteral("Поделиться экраном"), stop = QStringLiteral("Остановить показ");
    // Sharing can start only in a talk that is not on hold, but it can be stopped on hold as well.
    // The camera row needs running video that is not switched off, no sharing, and a second camera
    // to switch to; each of the last three cases drops one of these conditions or more.
    const Case cases[] = {
        {"before the talk", false, false, false, false, false, 2, start, false, 6},
        {"talking", true, false, false, false, false, 2, start, true, 6},
        {"on hold", true, true, false, false, false, 2, start, false, 6},
        {"sharing on hold", true, true, true, false, false, 2, stop, true, 6},
        {"camera on, two cameras", true, false, false, true, false, 2, start, true, 7},
        {"camera on, one camera", true, false, false, true, false, 1, start, true, 6},
        {"camera switched off", true, false, false, true, true, 2, start, true, 6},
        {"sharing with the camera running", true, false, true, true, false, 2, stop, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedCallScreenControls controls;
        FixedDeviceChoices devices;
        devices.cameraList = twoCameras.mid(0, c.cameras);
        controls.deviceChoices = &devices;
        if (c.talking)
            controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
        controls.state.values.onHold = c.onHold;
        controls.state.values.screenSharing = c.sharing;
        controls.state.values.hasLocalVideo = c.video;
        controls.state.values.cameraOff = c.cameraOff;
        CallMoreMenu menu(controls);
        EXPECT_EQ(menu.row(CallMoreMenu::share)->text(), c.shareText);
        EXPECT_EQ(menu.row(CallMoreMenu::share)->isEnabled(), c.shareEnabled);
        EXPECT_EQ(menu.shownRows().size(), c.rows);
        // The row can be asked for in every case, even while it is hidden, so its presence is
        // judged by the list of shown rows.
        EXPECT_EQ(menu.shownRows().contains(menu.row(CallMoreMenu::switchCamera)), c.rows == 7);
    }
}

TEST(CallMoreMenu, TheRowsAreInOrderAndFollowAChangeOfTheCallInPlace)
{
    FixedCallScreenControls controls;
    CallMoreMenu menu(controls);
    EXPECT_EQ(texts(menu.shownRows()),
              (QStringList{QStringLiteral("Поделиться экраном"), QStringLiteral("Добавить участника"),
                           QStringLiteral("Микрофон, динамик и камера"), QStringLiteral("Скриншот — сохранить…"),
                           QStringLiteral("Скриншот — в чат"), QStringLiteral("Качество связи")}));
    // Kept to compare after the change: the menu has to update this very row, not build a new one
    // in its place.
    MenuRow* share = menu.row(CallMoreMenu::share);
    EXPECT_FALSE(share->isEnabled());
    controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
    // The values are plain fields, so the menu learns of the new start of the talk from this
    // signal.
    controls.state.changed();
    EXPECT_EQ(menu.row(CallMoreMenu::share), share);
    EXPECT_TRUE(share->isEnabled());
}

// A click first lowers the controller's flag and only then sends the request, so that nothing runs
// while the menu is still open.
TEST(CallMoreMenu, ARowRunsItsActionOnlyOnceTheMenuHasClosed)
{
    struct Case {
        CallMoreMenu::Row row;
        QStringList actions;
    };
    const Case cases[] = {
        {CallMoreMenu::share, {QStringLiteral("toggleScreenShare")}},
        {CallMoreMenu::addPerson, {QStringLiteral("addParticipant")}},
        {CallMoreMenu::devices, {QStringLiteral("openDevicePicker")}},
        {CallMoreMenu::saveSnapshot, {QStringLiteral("snapshot toChat=0")}},
        {CallMoreMenu::snapshotToChat, {QStringLiteral("snapshot toChat=1")}},
        {CallMoreMenu::link, {QStringLiteral("diagram=1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.row));
        FixedCallScreenControls controls;
        // Without a talk the share row would be disabled and its click would do nothing.
        controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
        CallMoreMenu menu(controls);
        menu.show();
        // Set by hand, as the menu is shown here without its popover; the click is expected to
        // clear it.
        controls.more = true;
        QStringList seenWhileOpen;
        // What the controller was asked while the menu still showed.
        QObject::connect(&controls, &CallScreenControls::changed, [&] {
            // Runs at each change the controller announces. A request sent before the flag fell
            // would be caught here by an announcement made in between, and the list would no
            // longer be empty.
            if (controls.more)
                seenWhileOpen = controls.actions;
        });
        QTest::mouseClick(menu.row(c.row), Qt::LeftButton);
        EXPECT_FALSE(controls.more);
        EXPECT_TRUE(seenWhileOpen.isEmpty());
        // Compared whole, so a row that sent its request twice, or another one besides, would
        // fail.
        EXPECT_EQ(controls.actions, c.actions);
    }
}

TEST(CallMoreMenu, TheCameraRowSwitchesTheCallsCamera)
{
    FixedCallScreenControls controls;
    FixedDeviceChoices devices;
    devices.cameraList = twoCameras;
    controls.deviceChoices = &devices;
    // Running video and two cameras together are what puts the camera row on the menu, where it
    // can be clicked.
    controls.state.values.hasLocalVideo = true;
    controls.more = true;
    CallMoreMenu menu(controls);
    menu.show();
    QTest::mouseClick(menu.row(CallMoreMenu::switchCamera), Qt::LeftButton);
    // Switching cameras is a request to the call itself, so it is found in the state's list and
    // not in the controller's.
    EXPECT_EQ(controls.state.actions, QStringList{QStringLiteral("switchCamera")});
}

TEST(CallMoreMenu, ADisabledRowNeitherReactsNorLightsUnderThePointer)
{
    FixedCallScreenControls controls;
    controls.more = true;
    CallMoreMenu menu(controls);
    menu.show();
    MenuRow* share = menu.row(CallMoreMenu::share);
    // No talk has begun, so the row is disabled; the checks below would mean nothing on an enabled
    // one.
    ASSERT_FALSE(share->isEnabled());
    // Made by hand and sent straight to the row, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(share, &enter);
    EXPECT_FALSE(share->highlighted());
    QTest::mouseClick(share, Qt::LeftButton);
    // The click on a disabled row does not even close the menu.
    EXPECT_TRUE(controls.more);
    EXPECT_TRUE(controls.actions.isEmpty());
    // The same event lights an enabled row, which shows that the dark row above was a matter of
    // its being disabled and not of a lost event.
    MenuRow* add = menu.row(CallMoreMenu::addPerson);
    QCoreApplication::sendEvent(add, &enter);
    EXPECT_TRUE(add->highlighted());
}

TEST(CallMoreMenu, DismissingTheMenuRunsNothing)
{
    FixedCallScreenControls controls;
    controls.more = true;
    CallMoreMenu menu(controls);
    controls.setMoreOpen(false);
    EXPECT_TRUE(controls.actions.isEmpty());
    // No action is left waiting for the menu to close, since no row was chosen.
    EXPECT_FALSE(controls.afterMore);
}

TEST(CallMoreMenu, ShowingItListsTheCamerasAnew)
{
    FixedCallScreenControls controls;
    FixedDeviceChoices devices;
    devices.cameraList = twoCameras.mid(0, 1);
    // One camera is known when the menu is built and two after a refresh, so the seventh row can
    // appear only if the menu reads the list again.
    devices.camerasAfterRefresh = twoCameras;
    controls.deviceChoices = &devices;
    controls.state.values.hasLocalVideo = true;
    CallMoreMenu menu(controls);
    EXPECT_EQ(menu.shownRows().size(), 6);
    // Called directly, in place of opening the popover.
    menu.menuShown();
    // Exactly one refresh: building the menu must not cause one, nor must showing it cause two.
    EXPECT_EQ(devices.refreshes, 1);
    EXPECT_EQ(menu.shownRows().size(), 7);
}

TEST(CallDevicesView, TheMicrophoneAndSpeakerListsStartWithTheSystemsDevice)
{
    FixedDeviceChoices devices;
    devices.inputList = {{QStringLiteral("mic-usb"), QStringLiteral("USB-микрофон")}};
    devices.outputList = {{QStringLiteral("spk"), QStringLiteral("Колонки")},
                          {QStringLiteral("head"), QStringLiteral("Наушники")}};
    devices.output = QStringLiteral("head");
    // An id that is in no list, as when the chosen device has been pulled out.
    devices.input = QStringLiteral("unplugged");
    CallDevicesView view(&devices, true);
    EXPECT_EQ(items(*view.inputPicker()),
              (QStringList{QStringLiteral("Как в системе="), QStringLiteral("USB-микрофон=mic-usb")}));
    EXPECT_EQ(items(*view.outputPicker()), (QStringList{QStringLiteral("Как в системе="), QStringLiteral("Колонки=spk"),
                                                        QStringLiteral("Наушники=head")}));
    EXPECT_EQ(view.outputPicker()->currentText(), QStringLiteral("Наушники"));
    // A chosen microphone that is gone shows the system's device until it is back.
    EXPECT_EQ(view.inputPicker()->currentIndex(), 0);
    // Falling back to the system's entry is a matter of display: the stored choice is left alone,
    // or the device would not be chosen again on its return.
    EXPECT_EQ(devices.input, QStringLiteral("unplugged"));

    // The signal a combo box sends when the user picks an entry, sent here by hand. Setting the
    // current index from code does not send it.
    view.inputPicker()->activated(1);
    view.outputPicker()->activated(0);
    // Two writes for two picks, so filling the lists wrote nothing. The system's entry is stored
    // as an empty id, hence «output=».
    EXPECT_EQ(devices.writes, (QStringList{QStringLiteral("input=mic-usb"), QStringLiteral("output=")}));
}

TEST(CallDevicesView, TheCameraSectionShowsTheCameraInUseOrSaysThereIsNone)
{
    FixedDeviceChoices devices;
    {
        CallDevicesView view(&devices, true);
        // A child counts as visible only once its window is shown, so the label's visibility can
        // be checked only after this.
        view.show();
        EXPECT_TRUE(view.noCameraLabel()->isVisible());
        EXPECT_EQ(view.noCameraLabel()->text(), QStringLiteral("Камеры нет"));
        EXPECT_FALSE(view.cameraPicker()->isVisible());
    }
    {
        // Built without the camera section: its picker and label do not exist at all, so callers
        // have to expect null from both.
        CallDevicesView view(&devices, false);
        EXPECT_EQ(view.cameraPicker(), nullptr);
        EXPECT_EQ(view.noCameraLabel(), nullptr);
    }
    devices.cameraList = twoCameras;
    // The camera list has no entry for the system's device, so a missing choice falls back to the
    // first camera, cam-1.
    devices.camera = QStringLiteral("unplugged");
    CallDevicesView view(&devices, true);
    view.show();
    EXPECT_FALSE(view.noCameraLabel()->isVisible());
    EXPECT_EQ(items(*view.cameraPicker()),
              (QStringList{QStringLiteral("Встроенная=cam-1"), QStringLiteral("USB=cam-2")}));
    EXPECT_EQ(view.cameraPicker()->currentData().toString(), QStringLiteral("cam-1"));
    view.cameraPicker()->activated(1);
    EXPECT_EQ(devices.writes, QStringList{QStringLiteral("camera=cam-2")});
    // Sending the signal by hand does not move the combo box, so the new current entry shows that
    // the view took the choice back from the device list.
    EXPECT_EQ(view.cameraPicker()->currentData().toString(), QStringLiteral("cam-2"));
}

TEST(CallDevicesView, ShowingItListsTheDevicesPresentNow)
{
    FixedDeviceChoices devices;
    devices.camerasAfterRefresh = twoCameras;
    CallDevicesView view(&devices, true);
    // Nothing is listed yet, not even an entry for the system's device, which the camera list does
    // not have.
    EXPECT_EQ(view.cameraPicker()->count(), 0);
    // Called directly, without a popover; the view has to refresh the devices once and then fill
    // its picker again.
    view.refreshDevices();
    EXPECT_EQ(devices.refreshes, 1);
    EXPECT_EQ(view.cameraPicker()->count(), 2);
}

namespace {

// Builds a source in one expression, so the tables below stay readable. Without a subtitle the row
// shows the title alone.
ScreenSource source(const char* id, ScreenShareTarget::Kind kind, const char* title,
                    std::optional<std::string> subtitle = std::nullopt)
{
    ScreenSource s;
    s.id = id;
    s.kind = kind;
    s.title = title;
    s.subtitle = std::move(subtitle);
    return s;
}

// Reads the scrolled widget's children in the order they are kept, headings as «# text» and rows
// as the symbol and the text. A heading in the wrong place or a row under the wrong one therefore
// changes the list.
QStringList shown(const ScreenSourcePicker& picker)
{
    QStringList list;
    for (QObject* child : picker.list()->widget()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Children that are not widgets, such as a layout, are passed over.
        if (!widget || !widget->parent())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            list << QStringLiteral("# ") + label->text();
        else if (auto* row = qobject_cast<MenuRow*>(widget))
            list << row->symbol() + QLatin1Char(' ') + row->text();
    }
    return list;
}

using Kind = ScreenShareTarget::Kind;

} // namespace

TEST(ScreenSourcePicker, ScreensComeFirstAndTheWindowsSectionOnlyWithAWindow)
{
    struct Case {
        const char* name;
        std::vector<ScreenSource> sources;
        QStringList shown;
    };
    // Sources are grouped by kind and keep their order within it: w7, d1, w8, d2 come out as d1,
    // d2, then w7, w8. The heading for screens stands even over an empty list, while the one for
    // windows needs a window. A subtitle follows the title after a dash.
    const Case cases[] = {
        {"screens only",
         {source("d1", Kind::display, "Весь экран")},
         {QStringLiteral("# Экраны"), QStringLiteral("display Весь экран")}},
        {"windows only",
         {source("w7", Kind::window, "Firefox", "Почта")},
         {QStringLiteral("# Экраны"), QStringLiteral("# Окна"), QStringLiteral("macwindow Firefox — Почта")}},
        {"both, in the list's order",
         {source("w7", Kind::window, "Терминал"), source("d1", Kind::display, "Экран 1"),
          source("w8", Kind::window, "Заметки", "список"), source("d2", Kind::display, "Экран 2")},
         {QStringLiteral("# Экраны"), QStringLiteral("display Экран 1"), QStringLiteral("display Экран 2"),
          QStringLiteral("# Окна"), QStringLiteral("macwindow Терминал"), QStringLiteral("macwindow Заметки — список")}},
        {"nothing", {}, {QStringLiteral("# Экраны")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedCallScreenControls controls;
        controls.sourceList = c.sources;
        ScreenSourcePicker picker(controls);
        EXPECT_EQ(shown(picker), c.shown);
    }
}

TEST(ScreenSourcePicker, AClickSharesThatSourceAndANewListIsShownAtOnce)
{
    FixedCallScreenControls controls;
    controls.sourceList = {source("d1", Kind::display, "Экран 1"), source("w9", Kind::window, "Почта")};
    controls.sourcePicker = true;
    ScreenSourcePicker picker(controls);
    picker.show();
    // The next line takes the row at index 1, so a shorter list has to stop the test here.
    ASSERT_EQ(picker.rows().size(), 2);
    QTest::mouseClick(picker.rows()[1], Qt::LeftButton);
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("share w9")});
    // Choosing a source also closes the picker by clearing its flag.
    EXPECT_FALSE(controls.sourcePicker);

    controls.sourceList = {source("d1", Kind::display, "Экран 1"), source("d2", Kind::display, "Экран 2")};
    // Announces the new list to the picker that is already showing.
    controls.publish();
    // Widgets dropped with deleteLater() remain children until this event reaches them. Sending it
    // now keeps old rows from being read along with the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(picker), (QStringList{QStringLiteral("# Экраны"), QStringLiteral("display Экран 1"),
                                          QStringLiteral("display Экран 2")}));
}

TEST(ScreenSourcePicker, AWindowTitleWithAnAmpersandIsShownAsItIsAndGivesNoKey)
{
    FixedCallScreenControls controls;
    controls.sourceList = {source("w3", Kind::window, "Tom & Jerry", "Плеер")};
    ScreenSourcePicker picker(controls);
    ASSERT_EQ(picker.rows().size(), 1);
    MenuRow* row = picker.rows()[0];
    // Alt and a letter of another program's title must not start sharing it.
    EXPECT_TRUE(QKeySequence::mnemonic(row->text()).isEmpty());
    // The accessible name has the single ampersand, free of any escaping that the row's text needs
    // to avoid a shortcut.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Tom & Jerry — Плеер"));
    // Drawn with its one «&», as wide as the title itself.
    const QFontMetricsF metrics(row->font());
    // The fixed parts add up to 12 + 32 + 26 + 14 = 84, and the text is measured with one
    // ampersand. The sum is rounded up, so the title never lacks a fraction of a pixel.
    EXPECT_DOUBLE_EQ(row->sizeHint().width(),
                     std::ceil(2 * 6 + 2 * 16 + 26 + 14 + metrics.horizontalAdvance(QStringLiteral("Tom & Jerry — Плеер"))));
}

TEST(ScreenSourcePicker, ManySourcesScrollUnderAFixedTitle)
{
    FixedCallScreenControls controls;
    // The temporary string lives to the end of the whole expression, so the pointer stays valid
    // while source() runs.
    for (int i = 0; i < 30; ++i)
        controls.sourceList.push_back(source(("w" + std::to_string(i)).c_str(), Kind::window, "Окно"));
    ScreenSourcePicker picker(controls);
    // The list stops growing at its limit, and the check below shows that its content is taller,
    // so the rest can be reached only by scrolling.
    EXPECT_EQ(picker.list()->height(), ScreenSourcePicker::maxListHeight);
    EXPECT_GT(picker.list()->widget()->sizeHint().height(), ScreenSourcePicker::maxListHeight);
    EXPECT_EQ(picker.width(), 360);
}

TEST(ScreenSharePrompts, ReturnTakesTheProminentButtonAndEscapeTheCancel)
{
    struct Case {
        Qt::Key key;
        QString result;
    };
    for (const Case& c : {Case{Qt::Key_Return, QStringLiteral("continue")}, Case{Qt::Key_Escape, QStringLiteral("cancel")}}) {
        // The callbacks append, so one that ran twice, or both running, would give a longer text
        // than expected.
        QString result;
        ScreenSharePromptView prompt([&] { result += QStringLiteral("continue"); },
                                     [&] { result += QStringLiteral("cancel"); });
        prompt.show();
        // The key goes to the sheet and not to a button, so the sheet itself has to lead it to the
        // right one.
        QTest::keyClick(&prompt, c.key);
        EXPECT_EQ(result, c.result);
        // The sheet closes itself after either answer; the callbacks here do nothing about it.
        EXPECT_FALSE(prompt.isVisible());
    }
    // This sheet has a single way out, so both keys have to run the same callback, and just once.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        int closed = 0;
        ScreenShareDeniedView denied([&] { ++closed; });
        denied.show();
        QTest::keyClick(&denied, key);
        EXPECT_EQ(closed, 1);
    }
}

// The heading's symbol keeps to its 18-point title at the text scale, in both sheets.
TEST(ScreenSharePrompts, TheHeadingsSymbolGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.6);
    // A failed ASSERT_NE leaves the test early, and the guard restores the scale even then. The
    // sheets are declared after it, so they are destroyed before the scale changes back.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    ScreenSharePromptView prompt([] {}, [] {});
    ScreenShareDeniedView denied([] {});
    struct Case {
        QDialog* sheet;
        QString heading;
        QString symbol;
    };
    for (const Case& c : {Case{&prompt, ScreenSharePromptView::heading, QStringLiteral("rectangle.on.rectangle")},
                          Case{&denied, ScreenShareDeniedView::heading, QStringLiteral("lock.rectangle")}}) {
        SCOPED_TRACE(c.heading.toStdString());
        c.sheet->show();
        const QLabel* title = nullptr;
        for (const QLabel* label : c.sheet->findChildren<QLabel*>())
            if (label->text() == c.heading)
                title = label;
        // The heading is found by its text; if no label has it, there is no row to measure and the
        // test stops.
        ASSERT_NE(title, nullptr);
        const QWidget* row = title->parentWidget();
        // The heading is 18 × 1.6 = 28.8 points at this scale, and the symbol's box is worked out
        // from the same number.
        const double side = KitIcons::boxFor(18 * 1.6);
        // The symbol sits at the left edge of the heading's row, so its centre is half a box in
        // and halfway down. The point is mapped to the sheet because the picture below is of the
        // whole sheet.
        const QPointF centre = QPointF(row->mapTo(c.sheet, QPoint(0, 0))) + QPointF(side / 2, row->height() / 2.0);
        const QPalette palette = row->palette();
        const test::ClosestWeight drawn = test::closestWeight(c.sheet->grab().toImage(), centre, c.symbol, 18 * 1.6,
                                                              palette.color(QPalette::Window),
                                                              palette.color(QPalette::WindowText));
        EXPECT_EQ(drawn.weight, KitIcons::Weight::semibold);
        // The nearest weight may still be a poor match, for instance for a symbol of another size,
        // so the difference has to be small as well.
        EXPECT_LT(drawn.meanDiff, 1.0);
        // The title has to start past the box, or the enlarged symbol would run into it.
        EXPECT_GE(title->x(), int(side));
    }
}

// A change of the text scale while the call screen is open reaches the menus' texts.
TEST(CallMoreMenu, TheMenusTextsFollowAChangeOfTheTextScale)
{
    FixedCallScreenControls controls;
    FixedDeviceChoices devices;
    CallMoreMenu menu(controls);
    CallDevicesView view(&devices, true);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Changed after both views are built, so the new fonts can reach them only through their
    // reaction to the theme.
    theme.setTextScale(1.6);
    const auto labelFont = [&](const QString& text) {
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text)
                return label->font();
        // A default font for a missing label, which is not expected to match any size asked for
        // below, so the comparison fails and nothing crashes.
        return QFont();
    };
    // Fonts are compared by their keys, which name the family, size and weight, so a failure
    // prints something readable.
    const auto key = [](const QFont& font) { return font.key().toStdString(); };
    for (const MenuRow* row : menu.shownRows())
        EXPECT_EQ(key(row->font()), key(theme.sizeFont(15))) << row->text().toStdString();
    EXPECT_EQ(key(labelFont(CallDevicesView::title)), key(theme.sizeFont(16, QFont::DemiBold)));
    EXPECT_EQ(key(labelFont(QStringLiteral("Микрофон"))), key(theme.sizeFont(13)));
    EXPECT_EQ(key(labelFont(CallDevicesView::noCamera)), key(theme.sizeFont(14)));
    EXPECT_EQ(key(view.inputPicker()->font()), key(theme.sizeFont(13)));
    // A section's symbol grows with its caption's font: the caption moves past it.
    const auto captionLeft = [&] {
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Микрофон"))
                return label->parentWidget()->layout()->contentsMargins().left();
        // A missing caption gives a margin below any box size, so the checks that follow fail.
        return -1;
    };
    EXPECT_GE(captionLeft(), KitIcons::boxFor(13 * 1.6));
    // Back to the usual scale with the same view, to see that the margin shrinks again as well as
    // grows.
    theme.setTextScale(1.0);
    const int usual = captionLeft();
    EXPECT_GE(usual, KitIcons::boxFor(13));
    // The margin has to lie between the box for 13 points and the box for 13 × 1.6 = 20.8; one
    // left at its enlarged value would fail here.
    EXPECT_LT(usual, KitIcons::boxFor(13 * 1.6));
    theme.setTextScale(before);
}

TEST(CallMoreMenu, TheMenuKeepsItsWidthAndALongRowWrapsUncut)
{
    FixedCallScreenControls controls;
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : {1.0, 1.6, 2.4}) {
        theme.setTextScale(scale);
        // As its popover takes it: at its size hint, inside a window (a window of its own
        // would be cut to the test screen's height).
        QWidget holder;
        CallMoreMenu menu(controls, &holder);
        menu.resize(menu.sizeHint());
        // The menu is never shown here, so its layout is applied by hand; otherwise the rows would
        // have no real geometry to measure.
        menu.layout()->setGeometry(menu.rect());
        // The width is the same at all three scales: larger texts make the menu taller, not wider.
        EXPECT_EQ(menu.width(), 300) << scale;
        for (MenuRow* row : menu.shownRows()) {
            EXPECT_LE(row->geometry().right(), menu.width()) << row->text().toStdString();
            // Every word of the text fits in the height the row was given.
            const double textWidth = row->width() - 2 * 6 - 2 * 16 - 26 - 14;
            // The area is made a million high so that only its width limits the text, and the
            // result is the full height of the wrapped lines.
            const QRectF lines = QFontMetricsF(row->font()).boundingRect(
                QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft, row->text());
            EXPECT_LE(lines.height(), row->height()) << scale << " " << row->text().toStdString();
            // No padding above or below the text: only the minimum height adds room.
            EXPECT_EQ(row->height(), std::max(40, int(std::ceil(lines.height())))) << scale;
        }
    }
    // The checks in the loop do not leave the test when they fail, so this line is reached in any
    // case.
    theme.setTextScale(before);
}

namespace qelt {

// A window's long title is shown whole on more lines, and a short list still needs no
// scrolling: the list is as tall as its wrapped rows.
TEST(ScreenSourcePicker, ALongTitleWrapsAndTheShortListShowsWhole)
{
    FixedCallScreenControls controls;
    controls.sourceList = {
        source("d1", Kind::display, "Весь экран", "1920×1080"),
        source("w1", Kind::window, "Отчёт за квартал, черновик для обсуждения с родными и коллегами — правка 7",
               "Текстовый редактор")};
    ScreenSourcePicker picker(controls);
    picker.show();
    // Lets the layout settle before the rows' sizes are read, since the height of a wrapped row
    // depends on the width it is given.
    QCoreApplication::processEvents();
    ASSERT_EQ(picker.rows().size(), 2);
    MenuRow* row = picker.rows()[1];
    const double textWidth = row->width() - 2 * 6 - 2 * 16 - 26 - 14;
    const QRectF lines = QFontMetricsF(row->font()).boundingRect(QRectF(0, 0, textWidth, 1e6),
                                                                 Qt::TextWordWrap | Qt::AlignLeft, row->text());
    // Checks the test's own premise: the text must take more than two lines, or the checks after
    // it would prove nothing about wrapping.
    EXPECT_GT(lines.height(), 2 * QFontMetricsF(row->font()).height()) << "the title takes several lines";
    EXPECT_LE(lines.height(), row->height());
    // The last row ends within the visible part of the list, so the list's height was worked out
    // from the wrapped rows and not from single lines.
    EXPECT_LE(row->geometry().bottom(), picker.list()->viewport()->height()) << "no scrolling for two rows";
}

} // namespace qelt
