// Renders the call screen's stage views to PNG files, under a light and a dark system
// scheme: the banners and cards, the participant sheet, the header, the one-to-one audio
// stage, the picture-in-picture over the main picture, the grid of 1 to 7 people and the
// focused tile with its strip, narrow and wide, with synthetic video where a camera is on:
// CallStageShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "CallScreen/CallOverlays.h"
#include "CallScreen/CallScreenHeader.h"
#include "CallScreen/FixedStageControls.h"
#include "CallScreen/ParticipantSheetPresenter.h"
#include "CallScreen/DirectAudioStage.h"
#include "CallScreen/DirectPip.h"
#include "CallScreen/ParticipantSheet.h"
#include "CallScreen/ParticipantStage.h"
#include "CallViews/CallViewColors.h"
#include "CallWindows/CallWindow.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "Tools/ShotVideo.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <map>

namespace {

using namespace qelt;
using CallUI::ScreenModel::Banner;

// The call screen's own background under a view.
class Backdrop final : public QWidget {
public:
    // The height may be given as 0 when the contents are still to be added; such a board is
    // resized once its column can be measured.
    explicit Backdrop(QSize size, bool video = false) : m_video(video) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Two ways to paint: the plain call colour, or a gradient from the top left to the bottom
        // right corner for the scenes with a main picture.
        QPainter painter(this);
        if (!m_video) {
            painter.fillRect(rect(), CallViewColors::shared().background);
            return;
        }
        // Stands for the other person's video.
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0x6B, 0x8E, 0x9F));
        gradient.setColorAt(1, QColor(0x3D, 0x4A, 0x42));
        painter.fillRect(rect(), gradient);
    }

private:
    bool m_video;
};

// The view in a call window's dark root, as the call window shows it.
bool save(QWidget& content, ViewTheme& theme, ShotVideo& video, const QString& path)
{
    // The root takes the content as its child only for the length of this function. It copies the
    // content's size, so the caller must have sized the content before.
    CallWindowRoot root(&content, theme);
    root.resize(content.size());
    root.show();
    QCoreApplication::processEvents();
    video.settle();
    const bool saved = saveShot(root, path);
    // Needed before the root goes out of scope: a parent deletes its children, and the contents
    // passed here are local objects of the caller that would then be destroyed twice.
    content.setParent(nullptr);
    return saved;
}

// Appends people to whoever is already in the call, with ids from u1 up. The second one, u2,
// speaks and the third, u3, is muted, so a call with one other person has neither. All get the
// same level. Names repeat after the seventh, while the ids stay distinct.
void addPeople(FixedStageControls& controls, int count)
{
    static const char* names[] = {"Мама", "Папа", "Оля", "Серёжа", "Бабушка Нина", "Дядя Коля", "Тётя Света"};
    for (int i = 0; i < count; ++i) {
        CallUI::Peer person = connectedPeer(QStringLiteral("u%1").arg(i + 1), QString::fromUtf8(names[i % 7]));
        person.speaking = i == 1;
        person.level = 0.6;
        person.remoteMuted = i == 2;
        controls.state.values.peers << person;
    }
}

// The count leaves oneself out: groupCall(controls, 3) makes a call of four. It expects fresh
// controls, because the people are added to the list and do not replace it.
void groupCall(FixedStageControls& controls, int others)
{
    controls.oneToOne = false;
    controls.state.values.direct = false;
    controls.title = QStringLiteral("Семья");
    controls.state.values.statusText = QStringLiteral("12:41");
    controls.state.values.talkStartedAt = Date::now();
    addPeople(controls, others);
}

} // namespace

int main(int argc, char** argv)
{
    // Before QApplication, whose constructor loads the platform plugin.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "CallStageShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    ViewTheme& view = ViewTheme::current();
    int failures = 0;
    // Before the views, which let go of their tracks on its thread.
    ShotVideo video;
    // The own camera is kept under the null string and the others under their peer ids, the same
    // keys the lookup below uses.
    std::map<QString, CallVideoTrack> cameras{{QString(), video.track(205)}};
    // Spreads the people over 360 steps so that their pictures differ: u1 gets 25 + 55 = 80, and
    // u7 gets 25 + 385 = 410, which wraps round to 50.
    for (int person = 1; person <= 7; ++person)
        cameras[QStringLiteral("u%1").arg(person)] = video.track((25 + 55 * person) % 360);
    // No id means the own camera, and an unknown id yields an empty track.
    const auto tracks = [&cameras](const std::optional<QString>& id) {
        const auto found = cameras.find(id.value_or(QString()));
        return found == cameras.end() ? CallVideoTrack() : found->second;
    };
    // The own camera and every other guest's on.
    const auto camerasOn = [&tracks](FixedStageControls& controls) {
        // Run this after the people have been added, as it goes through the list it finds. With
        // six others it takes places 0, 2 and 4, which are u1, u3 and u5. Oneself is added through
        // hasLocalVideo.
        controls.state.videoTracks = tracks;
        controls.state.values.isVideo = controls.state.values.hasLocalVideo = true;
        for (int i = 0; i < controls.state.values.peers.size(); i += 2)
            controls.state.values.remoteVideo << controls.state.values.peers[i].id;
    };
    const QSize wide(900, 640);
    const QSize narrow(480, 720);
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The look ends each name, as in grid-4-wide-dark.png, which keeps the two passes apart.
        auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };
        // Counts a failed picture and carries on with the rest.
        auto shoot = [&](QWidget& content, const QString& name) {
            if (!save(content, view, video, path(name)))
                ++failures;
        };

        {
            // Starts without a height, because it depends on how the texts in the cards wrap at
            // this width.
            Backdrop board(QSize(440, 0));
            auto* column = new QVBoxLayout(&board);
            column->setContentsMargins(10, 10, 10, 10);
            column->setSpacing(8);
            for (const Banner& banner : {Banner::trouble(NetTroubleCause::noNetwork),
                                         Banner::trouble(NetTroubleCause::switchingNetwork),
                                         Banner::trouble(NetTroubleCause::noServer), Banner::restored()})
                column->addWidget(new CallBannerView(banner));
            // The same banner with three combinations of its two flags; the second flag is tried
            // only together with the first.
            column->addWidget(new CallHoldBanner(false, false));
            column->addWidget(new CallHoldBanner(true, false));
            column->addWidget(new CallHoldBanner(true, true));
            column->addWidget(new PeerNoticeCard({1, QStringLiteral("u1"), QStringLiteral("Светлана Игоревна"),
                                                  std::nullopt, true, true},
                                                 {}, [](const QString&) {}));
            column->addWidget(new PeerNoticeCard(
                {2, QStringLiteral("u2"), QStringLiteral("Константин Константинопольский-Преображенский"), std::nullopt,
                 false, std::nullopt},
                {}, [](const QString&) {}));
            column->addWidget(new HiddenChromeBar(true, {}), 0, Qt::AlignHCenter);
            column->addWidget(new WaitingCallCard(
                WaitingCall::make(QStringLiteral("r2"), QStringLiteral("c2"), QStringLiteral("Пётр"), false),
                {[] {}, [] {}, [] {}}, false));
            // Differs from the card above in more than the name: the flag of the call and that of
            // the card are set, and the third callback is missing.
            column->addWidget(new WaitingCallCard(
                WaitingCall::make(QStringLiteral("r3"), QStringLiteral("c3"),
                                  QStringLiteral("Пётр Ильич Чайковский из Воткинска"), true),
                {[] {}, [] {}, {}}, true));
            // Measured only after the last card is in the column, since a card added later would
            // not be counted in the height.
            board.resize(440, column->totalHeightForWidth(440));
            shoot(board, QStringLiteral("overlays"));
        }

        for (const QSize size : {wide, narrow}) {
            // Goes into the file name, so the wide and the narrow picture of one scene are kept
            // side by side.
            const QString suffix = size == wide ? QStringLiteral("-wide") : QStringLiteral("-narrow");
            {
                FixedStageControls controls;
                groupCall(controls, 3);
                // Sets the two actions that this sheet has over the plain one in the next block,
                // where the list stays empty.
                controls.moderation = {CallModerationAction116::muteMicrophone,
                                       CallModerationAction116::removeParticipant};
                Backdrop screen(size);
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                stage->setGeometry(screen.rect());
                // Made after the stage and therefore stacked above it, so the sheet covers the
                // tiles.
                new ParticipantSheetPresenter(controls, &screen);
                // Choosing the person comes last, when the presenter is there to respond. The id
                // must be one that groupCall created; u2 is the second of the three.
                controls.setParticipantId(QStringLiteral("u2"));
                shoot(screen, QStringLiteral("sheet-moderator") + suffix);
            }
            {
                FixedStageControls controls;
                groupCall(controls, 2);
                // Place 1 holds u2, the person chosen below, so the long name is the one that
                // appears in the sheet. There is no stage beneath it this time, only the backdrop.
                controls.state.values.peers[1].name = QStringLiteral("Анастасия Александровна Константинопольская");
                Backdrop screen(size);
                new ParticipantSheetPresenter(controls, &screen);
                controls.setParticipantId(QStringLiteral("u2"));
                shoot(screen, QStringLiteral("sheet") + suffix);
            }
            {
                // Three headers in one column: a call between two, a group with an error, and a
                // group with a link report. The height is again left open until all three are in.
                Backdrop board(QSize(size.width(), 0));
                auto* column = new QVBoxLayout(&board);
                column->setContentsMargins(0, 0, 0, 12);
                column->setSpacing(0);
                FixedStageControls direct;
                direct.oneToOne = true;
                direct.title = QStringLiteral("Мама");
                direct.state.values.statusText = QStringLiteral("Идёт звонок · 03:12");
                direct.chat = true;
                column->addWidget(new CallScreenHeader(direct));
                FixedStageControls group;
                groupCall(group, 3);
                // The short error and the longer status line are set separately, so the header is
                // tried with both present and with a text too long for the narrow width.
                group.state.values.lastError = QStringLiteral("Не удалось подключить Олю");
                group.state.values.statusText = QStringLiteral("Не удалось подключить Олю — проверьте связь и попробуйте снова");
                column->addWidget(new CallScreenHeader(group));
                FixedStageControls linked;
                groupCall(linked, 3);
                // Built through the report's own function from one row for each person. The names
                // match the three people groupCall adds, and their connections are connected,
                // connecting and failed, so one header shows all three.
                linked.state.values.linkReport = CallLinkReport::build(
                    NetTroubleCause::unknown, true, NetKind::wifi, false, false,
                    {{QStringLiteral("Мама"), CallConnectionState::connected, false, false, false, false, std::nullopt},
                     {QStringLiteral("Папа"), CallConnectionState::connecting, false, false, false, false, std::nullopt},
                     {QStringLiteral("Оля"), CallConnectionState::failed, false, false, false, false, std::nullopt}});
                column->addWidget(new CallScreenHeader(linked));
                board.resize(size.width(), column->totalHeightForWidth(size.width()));
                shoot(board, QStringLiteral("header") + suffix);
            }
            {
                FixedStageControls controls;
                controls.oneToOne = true;
                controls.title = QStringLiteral("Мама");
                controls.state.values.statusText = QStringLiteral("Вызываем…");
                // Still ringing, so no peer is added and no start of talking is set; the title
                // alone says who is being called.
                controls.state.values.phase = CallPhase::ringing;
                Backdrop screen(size);
                auto* header = new CallScreenHeader(controls, &screen);
                // The header's height depends on the width, so it is asked for first and the stage
                // then gets what is left below. A header 60 high would leave 580 of the 640 in the
                // wide picture.
                header->setGeometry(0, 0, size.width(), header->heightForWidth(size.width()));
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                // No control panel is drawn in these pictures; the stage is only told how much
                // height to keep free for one.
                stage->setPanelReserve(180);
                stage->setGeometry(0, header->height(), size.width(), size.height() - header->height());
                shoot(screen, QStringLiteral("audio-calling") + suffix);
            }
            {
                FixedStageControls controls;
                controls.oneToOne = true;
                controls.title = QStringLiteral("Мама");
                controls.state.values.statusText = QStringLiteral("03:12");
                controls.state.values.talkStartedAt = Date::now();
                // Made separately so that the muted state can be set before the peer goes into the
                // list. The call is under way here, unlike in the ringing scene above.
                CallUI::Peer mother = connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"));
                mother.remoteMuted = true;
                controls.state.values.peers = {mother};
                Backdrop screen(size);
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                stage->setPanelReserve(180);
                stage->setGeometry(screen.rect());
                shoot(screen, QStringLiteral("audio-muted") + suffix);
            }
            // The same call twice, with the two pictures in their usual places and then exchanged.
            // Only this flag and the file name differ.
            for (const bool swapped : {false, true}) {
                FixedStageControls controls;
                controls.oneToOne = true;
                controls.title = QStringLiteral("Мама");
                controls.state.values.statusText = QStringLiteral("03:12");
                controls.state.values.talkStartedAt = Date::now();
                controls.state.values.isVideo = true;
                controls.state.values.hasLocalVideo = true;
                controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
                // Must name the id of the single peer, which is also a key in the camera map;
                // otherwise the main picture would have no track to show.
                controls.state.values.remoteVideo = {QStringLiteral("u1")};
                controls.state.videoTracks = tracks;
                controls.swapped = swapped;
                controls.cameras = true;
                Backdrop screen(size, true);
                // Siblings made later lie on top, so the order here is the stacking: the main
                // picture at the bottom, then the header, and the stage with the small picture
                // last.
                auto* main = new DirectMainPicture(controls, video.views(), &screen);
                main->setGeometry(screen.rect());
                auto* header = new CallScreenHeader(controls, &screen);
                header->setGeometry(0, 0, size.width(), header->heightForWidth(size.width()));
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                stage->setPanelReserve(120);
                stage->setGeometry(0, header->height(), size.width(), size.height() - header->height());
                shoot(screen, (swapped ? QStringLiteral("pip-swapped") : QStringLiteral("pip")) + suffix);
            }
            // These numbers include oneself, so one less is passed on: 1 is a call with nobody
            // else in it yet, and 7 has six others.
            for (const int people : {1, 2, 4, 6, 7}) {
                FixedStageControls controls;
                groupCall(controls, people - 1);
                // Six people with one of them only invited: the fifth peer, u5, is removed and the
                // invited u9 takes the place, leaving oneself, four peers and one invitation.
                if (people == 6) {
                    InvitedPeer invited;
                    invited.id = QStringLiteral("u9");
                    invited.name = QStringLiteral("Вера");
                    // Has to happen before the cameras are switched on. Place 4 is an even one, so
                    // u5 would otherwise be listed with a camera although no longer in the call.
                    controls.state.values.peers.removeLast();
                    controls.state.values.orderedInvited = {invited};
                }
                // The two small calls are shot without video. With four people the cameras of u1
                // and u3 are on besides the own one, and with seven those of u1, u3 and u5.
                if (people >= 4)
                    camerasOn(controls);
                Backdrop screen(size);
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                stage->setPanelReserve(120);
                stage->setGeometry(screen.rect());
                shoot(screen, QStringLiteral("grid-%1").arg(people) + suffix);
            }
            {
                FixedStageControls controls;
                groupCall(controls, 6);
                camerasOn(controls);
                // The first peer is one of those with a camera, so the large tile shows video
                // while the strip holds tiles with and without it.
                controls.focused = QStringLiteral("u1");
                Backdrop screen(size);
                auto* stage = new ParticipantStage(controls, video.views(), &screen);
                stage->setPanelReserve(120);
                stage->setGeometry(screen.rect());
                shoot(screen, QStringLiteral("focus") + suffix);
            }
        }
    }
    // A complete run saves 54 pictures: for each look the overlays once and 13 scenes at both
    // sizes. One that fails is enough for exit code 1.
    return failures == 0 ? 0 : 1;
}
