// Renders the call screen to PNG files, light and dark system scheme, narrow and wide: a
// direct audio call, a direct video call with the own picture in a corner, a group of
// six, a held call with a waiting call, a group with a trouble banner and a leave notice,
// a direct call whose link came back with a join notice, and the control bar's menus and
// the share sheets: CallScreenShots <folder>. The header, the participant stage, the main
// picture, the banners and the notice are the call window's, drawing synthetic video where
// a camera is on; the waiting card is a plain stand-in. A direct audio call and the
// group are shot again over each chat background under its tint. Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/LocalSettingsStore.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallVideoPresentation.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "CallScreen/CallMoreMenu.h"
#include "CallScreen/CallOverlays.h"
#include "CallScreen/CallPopover.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/FixedCallScreenControls.h"
#include "CallScreen/CallScreenHeader.h"
#include "CallScreen/ParticipantStage.h"
#include "CallScreen/ScreenSharePrompts.h"
#include "CallScreen/ScreenSourcePicker.h"
#include "CallViews/CallViewColors.h"
#include "CallWindows/CallWindow.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "Tools/ShotVideo.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <map>

namespace {

using namespace qelt;

// Draws the widget into a pixmap and writes it out, with the format taken from the file's suffix.
// The path is printed only on success, so the output lists the pictures that really exist.
bool saved(QWidget& widget, const QString& path)
{
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A card standing for a view this program is not given.
QWidget* standIn(const QString& text, QColor fill)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(14, 12, 14, 12);
    // A label does not paint its Window colour by default; without this the card would show only
    // its text.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setMaximumWidth(520);
    return label;
}

// The id is plain Latin text, while the name is Cyrillic and so must be read as UTF-8. Whatever is
// not passed keeps the peer's default.
CallUI::Peer peer(const char* id, const char* name, bool speaking = false)
{
    CallUI::Peer p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    p.speaking = speaking;
    return p;
}

// Works out the tile list from the state through the screen model's own function, so the shots
// follow its rules for who gets a tile. Call it after the scene has filled in the state, since the
// result is a snapshot that later changes do not reach.
std::vector<CallUI::ScreenModel::Tile> tilesOf(const FixedCallState& call)
{
    std::vector<CallUI::Peer> peers(call.values.peers.cbegin(), call.values.peers.cend());
    return CallUI::ScreenModel::tiles(call.values.muted, call.values.localSpeaking, call.values.cameraOff, peers, {}, 0,
                                      std::nullopt);
}

// One call situation. The function writes into freshly made controls, so it sets just what differs
// from their defaults and nothing carries over from the scene before. The name becomes part of the
// file name and also picks the scenes for the wallpaper pass.
struct Scene {
    const char* name;
    std::function<void(FixedCallScreenControls&)> set;
};

// Without settings: the call colour, as before the wallpaper is registered.
CallScreenView* screenOf(FixedCallScreenControls& controls, CallVideoViews* videoViews,
                         LocalSettingsStore* wallpaper = nullptr)
{
    // The screen builds its parts by calling these functions. They hold the controls by reference
    // and the settings store by pointer, so both must outlive the screen.
    CallScreenView::Makers makers;
    if (wallpaper) {
        makers.background = [wallpaper](CallScreenView&) -> QWidget* { return new MacWallpaper(*wallpaper, nullptr); };
        // Looks up the palette and the chosen background when it is called, not when the screen is
        // put together.
        makers.scrim = [wallpaper] {
            return CallUI::Wallpaper::scrim(ViewTheme::current().colors().palette, wallpaper->chatWallpaperChoice());
        };
    }
    // As the call window makes them.
    makers.header = [&controls](CallScreenView&) -> QWidget* { return new CallScreenHeader(controls); };
    // The participants are made for the stage area they are given, so this maker sits under the
    // stage while the header and the main picture belong to the screen itself.
    makers.stage.participants = [&controls, videoViews](StageArea& area) -> QWidget* {
        return ParticipantStage::inArea(controls, videoViews, area);
    };
    makers.directVideo = [&controls, videoViews](CallScreenView&) -> QWidget* {
        return new DirectMainPicture(controls, videoViews);
    };
    // Fills in the overlay layers on the same set of makers, so it has to run before they are
    // moved into the screen.
    addOverlayLayers(makers, controls);
    makers.stage.waitingCard = [](StageArea&) {
        return standIn(QStringLiteral("Второй звонок: Бабушка\nОтветить · Отклонить"), CallViewColors::shared().waitingCard);
    };
    // Returned without a parent; the caller hands it straight to a CallWindowRoot.
    return new CallScreenView(controls, std::move(makers));
}

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be settled before QApplication is constructed, because that is when the
    // plugin is loaded.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "CallScreenShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    int failures = 0;
    // Before the views, which let go of their tracks on its thread.
    ShotVideo video;
    // The null string is the key of the own camera, the others are peer ids. Having a track here
    // does not switch a camera on: a scene must also list the peer in remoteVideo, or set
    // hasLocalVideo for the own picture.
    const std::map<QString, CallVideoTrack> cameras{
        {QString(), video.track(205)},
        {QStringLiteral("u2"), video.track(25)},
        {QStringLiteral("u3"), video.track(140)},
        {QStringLiteral("u5"), video.track(285)},
    };
    // A call without an id means the own camera. An id that is not in the map gets an empty track,
    // so a peer without a camera needs no entry.
    const auto tracks = [&cameras](const std::optional<QString>& id) {
        const auto found = cameras.find(id.value_or(QString()));
        return found == cameras.end() ? CallVideoTrack() : found->second;
    };

    // One fixed start shared by all the scenes. The status texts are written out separately and
    // are not worked out from it.
    const Date talking = Date::fromMilliseconds(1797427519000);
    // Seven scenes, each shot at two widths, so 14 pictures for each look from this table.
    const Scene scenes[] = {
        {"direct-audio",
         [&](FixedCallScreenControls& c) {
             c.state.values.peers = {peer("u2", "Мама", true)};
             c.state.values.statusText = QStringLiteral("04:12");
             c.state.values.talkStartedAt = talking;
             c.oneToOne = true;
         }},
        {"direct-video",
         [&](FixedCallScreenControls& c) {
             c.state.values.peers = {peer("u2", "Мама")};
             c.state.values.statusText = QStringLiteral("00:47");
             c.state.values.talkStartedAt = talking;
             c.state.values.isVideo = c.state.values.hasLocalVideo = true;
             c.state.values.remoteVideo = {QStringLiteral("u2")};
             // Both flags are needed for this scene: a call between two people, and one whose main
             // picture is video. The audio scenes between two people set only the first.
             c.oneToOne = c.directVideo = true;
         }},
        {"group-6",
         [&](FixedCallScreenControls& c) {
             // Five peers and oneself make the six people in the name. The own camera, u3 and u5
             // are on; u2 has a track in the map but stays without video, as it is not listed in
             // remoteVideo.
             c.state.values.peers = {peer("u2", "Мама", true), peer("u3", "Папа"), peer("u4", "Бабушка Валентина"),
                                     peer("u5", "Оля"), peer("u6", "Дядя Коля", true)};
             c.state.values.direct = false;
             c.title = QStringLiteral("Семья");
             c.state.values.statusText = QStringLiteral("12:03");
             c.state.values.talkStartedAt = talking;
             c.state.values.muted = true;
             c.state.values.isVideo = c.state.values.hasLocalVideo = true;
             c.state.values.remoteVideo = {QStringLiteral("u3"), QStringLiteral("u5")};
         }},
        {"held-waiting",
         [&](FixedCallScreenControls& c) {
             c.state.values.peers = {peer("u2", "Мама")};
             c.state.values.statusText = QStringLiteral("На удержании");
             c.state.values.talkStartedAt = talking;
             c.state.values.onHold = true;
             // A held call is silent and dark until it is resumed.
             c.state.values.muted = true;
             c.state.values.cameraOff = true;
             c.state.values.waitingCall = WaitingCall::make(QStringLiteral("dm-9"), QStringLiteral("c9"),
                                                            QStringLiteral("Бабушка"), false);
             c.oneToOne = true;
         }},
        {"group-trouble-notice",
         [&](FixedCallScreenControls& c) {
             // The person who left, u6, is no longer among the peers, so the notice carries the
             // name itself.
             c.state.values.peers = {peer("u2", "Мама", true), peer("u3", "Папа"), peer("u4", "Бабушка Валентина"),
                                     peer("u5", "Оля")};
             c.state.values.direct = false;
             c.title = QStringLiteral("Семья");
             c.state.values.statusText = QStringLiteral("Переподключаемся…");
             c.state.values.talkStartedAt = talking;
             // The banner is set directly, and no real connection trouble has to be produced to
             // show it.
             c.shownBanner = CallUI::ScreenModel::Banner::trouble(NetTroubleCause::noServer);
             CallUI::Chrome::PeerNotice left;
             left.id = 1;
             left.userId = QStringLiteral("u6");
             left.name = QStringLiteral("Дядя Коля");
             c.notice = left;
         }},
        {"direct-link-diagram",
         [&](FixedCallScreenControls& c) {
             c.state.values.peers = {peer("u2", "Мама")};
             c.state.values.statusText = QStringLiteral("03:05");
             c.state.values.talkStartedAt = talking;
             c.oneToOne = true;
             // The report is written out by hand, so its parts have to agree: the own, server and
             // near signal grades are good, while the peer's node ends in a weak grade and the
             // voice leg is weak too, with a note to match.
             CallLinkReport& r = c.state.values.linkReport;
             r.nodes = {PeerNode{QStringLiteral("М"), QStringLiteral("Мама"), LinkGrade::good, LinkGrade::weak}};
             r.net = NetKind::wifi;
             r.selfGrade = r.serverGrade = r.signalNear = LinkGrade::good;
             r.signalNote = QStringLiteral("Дозвон прошёл, сервер на связи");
             r.peerLabel = QStringLiteral("Мама");
             VoiceLeg leg;
             leg.name = QStringLiteral("Мама");
             leg.grade = LinkGrade::weak;
             leg.path = VoicePath::relay;
             leg.note = QStringLiteral("Голос прерывается");
             leg.rttMs = 180;
             leg.loss = 0.06;
             r.voice = {leg};
             c.diagram = true;
         }},
        {"direct-restored-notice",
         [&](FixedCallScreenControls& c) {
             c.state.values.peers = {peer("u2", "Мама")};
             c.state.values.statusText = QStringLiteral("02:31");
             c.state.values.talkStartedAt = talking;
             c.oneToOne = true;
             c.shownBanner = CallUI::ScreenModel::Banner::restored();
             // Unlike the leave notice, this one sets joined and the gender, and its long name
             // shows how the card copes with little room. The id differs from that of the other
             // notice.
             CallUI::Chrome::PeerNotice joined;
             joined.id = 2;
             joined.userId = QStringLiteral("u7");
             joined.name = QStringLiteral("Светлана Петровна Иванова-Крестовоздвиженская");
             joined.joined = true;
             joined.female = true;
             c.notice = joined;
         }},
    };

    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Puts the look at the end of each name, as in direct-audio-480-light.png, so the dark
        // pass does not overwrite the light one.
        const auto path = [&](const QString& name) {
            return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png"));
        };
        for (const Scene& scene : scenes) {
            for (const QSize size : {QSize(480, 720), QSize(1100, 720)}) {
                // Declared before the window, so it is destroyed after the views that refer to it.
                FixedCallScreenControls controls;
                scene.set(controls);
                // The order matters: the scene fills the state, and only then are the tiles worked
                // out from it. The tracks are added here because they are the same lookup for all
                // scenes.
                controls.state.videoTracks = tracks;
                controls.tileList = tilesOf(controls.state);
                CallWindow window;
                window.resize(size);
                auto* layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(new CallWindowRoot(screenOf(controls, video.views()), ViewTheme::current()));
                window.show();
                // The events show and lay out the window first, then the video is given time to
                // settle; a picture taken earlier could miss the layout or the video frames.
                QCoreApplication::processEvents();
                video.settle();
                // A failed save adds one and a good one adds nothing, so the loop carries on to
                // the next picture.
                failures += !saved(window, path(QStringLiteral("%1-%2").arg(QString::fromLatin1(scene.name)).arg(size.width())));
            }
        }

        // Over each chat background.
        UserDefaults defaults{UserDefaults::inMemory};
        // Settings held in memory, made afresh for each look, so the user's own choice of
        // background is neither read nor changed.
        LocalSettings settings{defaults};
        LocalSettingsStore store{settings};
        // Loaded before the first window that paints it, so no shot is taken while the art is
        // still on its way.
        WallpaperArt::shared().loadNow();
        // Goes through the enumeration itself, so a newly added background gets its pictures
        // without a change here.
        for (const ChatWallpaperChoice choice : allCases<ChatWallpaperChoice>) {
            // Must precede the building of the screen, whose background and scrim both read the
            // choice from this store.
            store.setChatWallpaperChoice(choice);
            for (const Scene& scene : scenes) {
                const QString name = QString::fromLatin1(scene.name);
                // Two scenes for each background, found by name. If either is renamed in the
                // table, it drops out of this pass without an error unless it is renamed here too.
                if (name != QLatin1String("direct-audio") && name != QLatin1String("group-6"))
                    continue;
                FixedCallScreenControls controls;
                scene.set(controls);
                controls.state.videoTracks = tracks;
                controls.tileList = tilesOf(controls.state);
                CallWindow window;
                window.resize(1100, 720);
                auto* layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(
                    new CallWindowRoot(screenOf(controls, video.views(), &store), ViewTheme::current()));
                window.show();
                QCoreApplication::processEvents();
                video.settle();
                // The two-argument form fills both places at once, giving a name such as
                // over-wallpaper-<choice>-group-6 before the look is added.
                failures += !saved(window, path(QStringLiteral("over-wallpaper-%1-%2").arg(rawValue(choice), name)));
            }
        }

        // The bar's popovers and the share sheets, each on its own.
        FixedCallScreenControls controls;
        FixedDeviceChoices devices;
        devices.inputList = {{QStringLiteral("mic"), QStringLiteral("Встроенный микрофон")},
                             {QStringLiteral("usb"), QStringLiteral("USB-гарнитура")}};
        devices.outputList = {{QStringLiteral("spk"), QStringLiteral("Колонки")},
                              {QStringLiteral("head"), QStringLiteral("Наушники")}};
        // Only the output has a chosen device, the second in its list; the microphone and the
        // camera are left at their defaults.
        devices.output = QStringLiteral("head");
        devices.cameraList = {{QStringLiteral("cam"), QStringLiteral("Встроенная камера")},
                              {QStringLiteral("cam2"), QStringLiteral("USB-камера")}};
        // The controls keep a pointer to the choices, so changes to the lists are seen through it
        // without setting it again.
        controls.deviceChoices = &devices;
        controls.state.values.talkStartedAt = talking;
        controls.state.values.hasLocalVideo = true;
        // The first letter decides the kind and the digit goes into the text: d2 becomes a display
        // titled with the number 2, while w3 becomes a window whose number stands in the subtitle.
        // The three windows share one title and are told apart by that subtitle.
        for (const char* id : {"d1", "d2", "w1", "w2", "w3"}) {
            ScreenSource source;
            source.id = id;
            source.kind = id[0] == 'd' ? ScreenShareTarget::Kind::display : ScreenShareTarget::Kind::window;
            source.title = id[0] == 'd' ? std::string("Экран ") + id[1] : std::string("Firefox");
            if (id[0] == 'w')
                source.subtitle = std::string("Окно ") + id[1];
            controls.sourceList.push_back(source);
        }
        // The popovers and sheets take the call window's colours, as over a call window.
        auto* anchor = new QWidget;
        CallWindowRoot root(anchor, ViewTheme::current());
        root.resize(60, 60);
        // Shows one piece of content in a popover hung on the small anchor. The anchor sits in a
        // call window root, which is where the popover's colours come from.
        const auto popover = [&](QWidget* content, const QString& name) {
            // The first callback answers that the popover is wanted, and sync then acts on that
            // answer. The second is left empty, as nothing dismisses it here.
            CallPopover shown(content, anchor, {[] { return true; }, {}});
            shown.sync();
            // Fits the popover to its content; the picture is exactly as large as the widget.
            shown.adjustSize();
            failures += !saved(shown, path(name));
            shown.hide();
        };
        popover(new CallMoreMenu(controls), QStringLiteral("menu-more"));
        popover(new CallDevicesView(&devices, true), QStringLiteral("menu-devices"));
        popover(new ScreenSourcePicker(controls), QStringLiteral("menu-sources"));
        ScreenSharePromptView prompt({}, {});
        // The sheets are not children of the root and would otherwise take the application's
        // palette, so it is copied to them by hand. Their callbacks are empty, since no button is
        // pressed.
        prompt.setPalette(root.palette());
        prompt.adjustSize();
        failures += !saved(prompt, path(QStringLiteral("sheet-share-prompt")));
        ScreenShareDeniedView denied({});
        denied.setPalette(root.palette());
        denied.adjustSize();
        failures += !saved(denied, path(QStringLiteral("sheet-share-denied")));
    }
    // Any number of failed pictures gives the same exit code, 1.
    return failures == 0 ? 0 : 1;
}
