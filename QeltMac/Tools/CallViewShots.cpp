// Renders the call views to PNG files, with the system scheme light and dark: participant
// tiles in every state (talking, muted, large, the local video's place with its camera
// button, invited and ringing, declined, not answered, compact, mini) and the incoming-call
// panel (a voice call, a video call from a long name), the invite sheet (loaded, searched,
// loading), the link strip (1, 3 and 10 participants, troubled links, open) and the link
// diagram card: CallViewShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallTileView.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/IncomingCallView.h"
#include "CallHistory/IncomingCallModel.h"
#include "CallViews/InviteScreen.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallViews/LinkDiagramCard.h"
#include "CallViews/LinkStripView.h"
#include "CallViews/InviteScreenModel.h"
#include "CallWindows/FixedCallState.h"
#include "ViewKit/SearchField.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QCoro/QCoroTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

using namespace qelt;
using Tile = CallTileView::Tile;

// Does no sizing here, so builders that need a set size give it first. They turn the false of a
// failed save into 1, which main adds up.
bool save(QWidget& widget, const QString& path)
{
    return saveShot(widget, path);
}

// The call screen's dark background behind the tiles.
class Stage final : public QWidget {
protected:
    // The QPainter is a temporary, so painting on the widget ends with this statement, before the
    // event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), CallViewColors::shared().background); }
};

// Fields other than id and name keep their defaults. Callers then change just what a state needs.
Tile tile(QString id, QString name)
{
    Tile t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

// The id is fixed to u9, the same id the ringing tile below carries. With both flags false the
// invitation is still open; the callers set at most one of them.
InvitedPeer invited(QString name, bool declined, bool noAnswer)
{
    InvitedPeer peer;
    peer.id = QStringLiteral("u9");
    peer.name = std::move(name);
    peer.declined = declined;
    peer.noAnswer = noAnswer;
    return peer;
}

// Filled by position in tiles(), so the field order matters: {t, size, true} asks for video, {t,
// size, false, true} for big and {t, size, false, false, true} for mini. A new field belongs at
// the end.
struct TileShot {
    Tile tile;
    QSize size;
    bool video = false;
    bool big = false;
    bool mini = false;
};

// Collects the tile states in a list, then lays them out left to right in rows on one stage. The
// result is a failure count: 0 when the picture was saved, 1 when not.
int tiles(const QString& path)
{
    std::vector<TileShot> shots;
    Tile talking = tile(QStringLiteral("u1"), QStringLiteral("Анна Петрова"));
    talking.speaking = true;
    talking.level = 0.7;
    shots.push_back({talking, {240, 170}});
    Tile muted = tile(QStringLiteral("u2"), QStringLiteral("Борис Сергеевич Длиннофамильный"));
    muted.muted = true;
    // Speaking is set along with muted, so the picture shows which of the two the tile lets
    // through.
    muted.speaking = true;
    shots.push_back({muted, {240, 170}});
    shots.push_back({tile(QStringLiteral("u3"), QStringLiteral("Вера")), {240, 170}, false, true});
    // The local id is what lets isLocal() pick this tile in the loop below, where it alone gets a
    // camera handler.
    Tile me = tile(Tile::localId, QStringLiteral("Вы"));
    me.speaking = true;
    me.level = 0.3;
    shots.push_back({me, {240, 170}, true});
    Tile ringing = tile(QStringLiteral("u9"), QStringLiteral("Галина"));
    ringing.pending = invited(ringing.name, false, false);
    shots.push_back({ringing, {240, 170}});
    // Works on a copy with its own pending value; the ringing tile itself stays unchanged because
    // it is pushed once more below.
    Tile declined = ringing;
    declined.pending = invited(ringing.name, true, false);
    shots.push_back({declined, {240, 170}});
    Tile unanswered = ringing;
    unanswered.pending = invited(ringing.name, false, true);
    // This tile and the next are 140 high instead of 170, to show the invited states with less
    // room.
    shots.push_back({unanswered, {240, 140}});
    shots.push_back({ringing, {240, 140}});
    Tile miniMuted = tile(QStringLiteral("u4"), QStringLiteral("Дмитрий"));
    miniMuted.muted = true;
    shots.push_back({miniMuted, {104, 148}, false, false, true});

    Stage stage;
    // Holds three columns and three rows of 240 by 170 tiles with gaps of 8: 8 + 3 * (240 + 8) =
    // 752 wide, 8 + 3 * (170 + 8) = 542 high. The nine shots fill exactly three rows; the size
    // does not follow the list, so a tenth tile needs a taller stage.
    stage.resize(3 * 248 + 8, 3 * 178 + 8);
    int x = 8, y = 8, rowHeight = 0;
    for (const TileShot& shot : shots) {
        // Wraps before a tile that would cross the right edge. The third tile starts at 504 and
        // ends at 744, within 752; after it x is 752, so the fourth moves down to y = 8 + 170 + 8
        // = 186.
        if (x + shot.size.width() > stage.width()) {
            x = 8;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        // The stage is the parent and deletes the views when it goes out of scope, after the
        // picture is saved.
        auto* view = new CallTileView(&stage);
        view->setTile(shot.tile);
        view->setShowsVideo(shot.video);
        view->setBig(shot.big);
        view->setMini(shot.mini);
        view->setOnReinvite([](const InvitedPeer&) {});
        if (shot.tile.isLocal())
            view->setOnSwitchCamera([] {});
        view->setGeometry(QRect(QPoint(x, y), shot.size));
        x += shot.size.width() + 8;
        // The tallest tile sets the step to the next row, so tiles of mixed heights do not
        // overlap.
        rowHeight = std::max(rowHeight, shot.size.height());
    }
    return save(stage, path) ? 0 : 1;
}

int incoming(const QString& path, bool video, const QString& name)
{
    // The model stands before the view that is built on it, so it is destroyed after the view. Its
    // callbacks do nothing, as no button is pressed here.
    IncomingCallModel model(IncomingCallInfo::make(QStringLiteral("room-1"), QStringLiteral("call-1"), name, video),
                            std::nullopt, IncomingCallActions{}, [](const IncomingCallInfo&) {}, [] {});
    // The panel is translucent: shown over a plain window as the desktop would.
    QWidget desk;
    desk.setAutoFillBackground(true);
    // A child on the stack must be declared after its parent: it is then destroyed first and
    // leaves the parent's child list, so the parent does not try to delete it.
    IncomingCallView view(model, &desk);
    view.move(20, 20);
    // Sized from the finished panel, leaving 20 on each side: a panel of 300 by 200 would get a
    // desk of 340 by 240.
    desk.resize(view.width() + 40, view.height() + 40);
    return save(desk, path) ? 0 : 1;
}

// The literals are Cyrillic UTF-8, hence fromUtf8. The id fills two fields, the first and the
// sixth, and the optional ones stay empty.
CallUI::InviteCandidate candidate(const char* id, const char* first, const char* last)
{
    return {QString::fromUtf8(id), QString::fromUtf8(first), QString::fromUtf8(last), std::nullopt, std::nullopt,
            QString::fromUtf8(id), std::nullopt};
}

// Builds the sheet over made-up data. An empty query shows the plain list; any other query also
// brings the error text, so one picture covers both. With loaded false the user list is held back.
int invite(const QString& path, const QString& query, bool loaded)
{
    const std::vector<CallUI::InviteCandidate> users{
        candidate("u2", "Борис", "Петров"),      candidate("u3", "Вера", "Иванова"),
        candidate("u4", "Ёлка", "Зимняя"),       candidate("u5", "Елена", "Смирнова"),
        candidate("u6", "Анна", "Кузнецова"),    candidate("u7", "Яков", "Соколов"),
        candidate("u8", "Жанна", "Морозова"),    candidate("u9", "Григорий", "Длиннофамильный-Двойной")};
    // One past call, with u2, who is also in the user list, so the sheet has to deal with a person
    // known from both sources.
    const std::vector<CallLogEntry> history{CallLogEntry::make("e", "c", "direct", QStringLiteral("Борис Петров"),
                                                               std::nullopt, QStringLiteral("u2"), std::nullopt,
                                                               false, QStringLiteral("Борис Петров"),
                                                               QStringLiteral("u2"), std::nullopt, false, 0, false,
                                                               Date())};
    InviteDirectory directory;
    // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
    // closure has to outlive a suspended call: users is read only after the sleep.
    directory.allUsers = [users, loaded]() -> QCoro::Task<std::vector<CallUI::InviteCandidate>> {
        // An hour is far longer than the event passes below, so the picture is taken while the
        // sheet still waits for users.
        if (!loaded)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return users;
    };
    // Answers without suspending, also when the user list is held back.
    directory.history = [history](int) -> QCoro::Task<std::vector<CallLogEntry>> { co_return history; };
    auto call = std::make_shared<FixedCallState>();
    // u6 is already in the call and u3 is invited; both are in the user list too, so the sheet
    // shows candidates who are already taken.
    CallUI::Peer inCall;
    inCall.id = QStringLiteral("u6");
    call->values.peers = {inCall};
    InvitedPeer waiting;
    waiting.id = QStringLiteral("u3");
    call->values.orderedInvited = {waiting};
    if (!query.isEmpty())
        call->values.inviteError = QStringLiteral("Не удалось позвать: нет связи с сервером");
    auto model = std::make_unique<InviteScreenModel>(call, std::make_unique<InviteCandidatesStore>(directory),
                                                     QStringLiteral("me"), [](const QString&) {}, [](bool) {});
    InviteScreen sheet(std::move(model));
    sheet.show();
    // Lets the loading coroutines finish and the sheet fill before the query is typed.
    // processEvents does not block when nothing is pending, so the hour-long sleep is not waited
    // out.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    sheet.search()->setText(query);
    return save(sheet, path) ? 0 : 1;
}

// The dot and the line have separate grades, so a participant can have a good dot on a broken
// line, as in the second strip below.
PeerNode peer(const char* badge, LinkGrade dot, LinkGrade line)
{
    return PeerNode{QString::fromUtf8(badge), QStringLiteral("Анна"), dot, line};
}

// The idle flag sets both the server's grade and serverIdle, so the two cannot disagree. The own
// grade is good in each report, and the note stays the same whatever the grades are.
CallLinkReport linkReport(std::vector<PeerNode> nodes, std::optional<NetKind> net, LinkGrade near, bool idle)
{
    CallLinkReport r;
    r.nodes = std::move(nodes);
    r.net = net;
    r.selfGrade = LinkGrade::good;
    r.serverGrade = idle ? LinkGrade::unknown : LinkGrade::good;
    r.signalNear = near;
    r.serverIdle = idle;
    r.signalNote = QStringLiteral("Дозвон прошёл, сервер на связи");
    r.peerLabel = QStringLiteral("Анна");
    return r;
}

int strips(const QString& path)
{
    Stage stage;
    // Each row pairs a report with whether its strip is open; only the second is.
    std::vector<std::pair<CallLinkReport, bool>> rows{
        {linkReport({peer("АП", LinkGrade::good, LinkGrade::good)}, NetKind::wifi, LinkGrade::good, false), false},
        {linkReport({peer("АП", LinkGrade::good, LinkGrade::broken)}, NetKind::mobile, LinkGrade::weak, false), true},
        {linkReport({peer("А", LinkGrade::ringing, LinkGrade::ringing), peer("Б", LinkGrade::weak, LinkGrade::weak),
                     peer("В", LinkGrade::unknown, LinkGrade::unknown)},
                    NetKind::vpn, LinkGrade::good, false),
         false},
        {linkReport({peer("?", LinkGrade::unknown, LinkGrade::unknown)}, std::nullopt, LinkGrade::unknown, true), false},
    };
    std::vector<PeerNode> ten;
    // Every third participant from 0 on is weak: 0, 3, 6 and 9, so four weak dots and six good
    // ones.
    for (int i = 0; i < 10; ++i)
        ten.push_back(PeerNode{QString::number(i), QString(), i % 3 ? LinkGrade::good : LinkGrade::weak, LinkGrade::good});
    rows.push_back({linkReport(ten, NetKind::none, LinkGrade::broken, false), false});
    int y = 8;
    for (const auto& [report, open] : rows) {
        auto* strip = new LinkStripView(&stage);
        strip->setReport(report);
        strip->setOpen(open);
        // The size hint is read after the report and the open state are set, so that it can take
        // both into account.
        strip->setGeometry(QRect(QPoint(8, y), strip->sizeHint()));
        y += strip->sizeHint().height() + 8;
    }
    // Possible only after the loop, when the height is known. y already includes the gap under the
    // last strip: one strip 40 high would give 8 + 40 + 8 = 56.
    stage.resize(196, y);
    return save(stage, path) ? 0 : 1;
}

// Draws the same two-leg report at a given height limit; main passes 900 and 320 to show the card
// with plenty of room and with little.
int diagram(const QString& path, double maxHeight)
{
    CallLinkReport r = linkReport({peer("АП", LinkGrade::good, LinkGrade::good)}, NetKind::wifi, LinkGrade::good, false);
    VoiceLeg direct;
    direct.name = QStringLiteral("Анна");
    direct.grade = LinkGrade::good;
    direct.path = VoicePath::direct;
    direct.note = QStringLiteral("Голос идёт ровно");
    direct.rttMs = 48;
    direct.loss = 0.01;
    // Unlike the direct leg, this one gets no round-trip time or loss, so the card is also shown
    // with those fields left at their defaults.
    VoiceLeg relay;
    relay.name = QStringLiteral("Константинопольский");
    relay.grade = LinkGrade::weak;
    relay.path = VoicePath::relay;
    relay.note = QStringLiteral("Голос прерывается");
    r.voice = {direct, relay};
    r.narrowChannel = true;
    Stage stage;
    auto* card = new LinkDiagramCard(&stage);
    card->setReport(r);
    card->setMaxHeight(maxHeight);
    card->setGeometry(8, 8, 340, int(maxHeight));
    // The card's 340 plus 8 on each side gives 356; a limit of 320 likewise gives a height of 336.
    stage.resize(356, int(maxHeight) + 16);
    return save(stage, path) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argc and argv, so the folder is
    // looked for among what remains.
    const ShotFolder shots = shotFolder(argc, argv, "CallViewShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    // A fixed moment, so that the waves and halos look the same on every run.
    CallAnimationClock clock([] { return 0.3; });
    // Set before any view is built. The clock is a local that is registered by pointer, so it is
    // taken back below before it goes out of scope.
    CallAnimationClock::setCurrent(&clock);
    ShotTheme theme;
    int failures = 0;
    for (const bool dark : {false, true}) {
        // Switched before the builders run, so that the widgets are created under the scheme they
        // are drawn in.
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // For example, "tiles" becomes tiles-dark.png in the chosen folder.
        auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };
        // A failed picture adds 1 and the run goes on, so one bad view does not cost the others.
        // Nine pictures per scheme make 18 in all.
        failures += tiles(path(QStringLiteral("tiles")));
        failures += incoming(path(QStringLiteral("incoming-voice")), false, QStringLiteral("Мама"));
        failures += incoming(path(QStringLiteral("incoming-video")), true,
                             QStringLiteral("Александра Владимировна Константинопольская-Преображенская"));
        failures += invite(path(QStringLiteral("invite")), QString(), true);
        failures += invite(path(QStringLiteral("invite-search")), QStringLiteral("ан"), true);
        failures += invite(path(QStringLiteral("invite-loading")), QString(), false);
        failures += strips(path(QStringLiteral("link-strips")));
        failures += diagram(path(QStringLiteral("link-diagram")), 900);
        failures += diagram(path(QStringLiteral("link-diagram-short")), 320);
    }
    CallAnimationClock::setCurrent(nullptr);
    return failures == 0 ? 0 : 1;
}
