// Renders the calls section (the history loaded, narrow, loading, empty and failed), the
// technical call records (loaded, and without a folder), the settings window's calls page and
// a group chat's header with the running-call banner, light and dark: CallsLogShots <folder>.
// The records are written here into a folder of the program's own. Runs under any platform;
// QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "CallHistory/CallDiagnosticsStore.h"
#include "CallHistory/CallsLogStore.h"
#include "CallsLog/CallDiagnosticsView.h"
#include "CallsLog/CallsLogView.h"
#include "CallsLog/CallsSettingsPage.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "Values/JSONValue.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <stdexcept>

using namespace qelt;

namespace {

// Runs the event loop until the records are read, for ten seconds at most. The state is asked once
// more at the end, so a load that finishes right at the deadline still counts.
bool loaded(CallDiagnosticsView& view)
{
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (view.showsProgress() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !view.showsProgress();
}

const Date shotNow = Date::fromMilliseconds(1'773'150'000'000); // 10 March 2026, 13:40 UTC

// Counts back from the fixed moment in UTC: 25 minutes give 2026-03-10T13:15:00Z.
QString isoAgo(qint64 minutes)
{
    return QDateTime::fromMSecsSinceEpoch(shotNow.milliseconds() - minutes * 60'000, Qt::UTC).toString(Qt::ISODate);
}

// Builds one call as the JSON a history page carries. A call is either missed or answered,
// whichever its direction. The peer and the caller's name are left out as keys when not given,
// instead of being written as null.
JSONValue entry(QString id, QString chatId, QString type, QString title, std::optional<QString> peer, bool outgoing,
                bool missed, bool video, qint64 minutesAgo, QString caller = {})
{
    JSONObject object({{"id", JSONValue(id)},
                       {"chatId", JSONValue(chatId)},
                       {"chatType", JSONValue(type)},
                       {"chatTitle", JSONValue(title)},
                       {"direction", JSONValue(outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"))},
                       {"status", JSONValue(missed ? QStringLiteral("missed") : QStringLiteral("answered"))},
                       {"video", JSONValue(video)},
                       {"createdAt", JSONValue(isoAgo(minutesAgo))}});
    // setting() returns the changed object, so the result has to be assigned back.
    if (peer)
        object = object.setting(QStringLiteral("peerId"), JSONValue(*peer));
    if (!caller.isEmpty())
        object = object.setting(QStringLiteral("callerName"), JSONValue(caller));
    return JSONValue(object);
}

// Seven calls, newest first, spread over nine days so that several dates appear. 26 * 60 minutes
// falls on the day before, 9 March at 11:40. Calls 4 and 5 are missed calls from one chat five
// minutes apart, and call 6 is an outgoing one that was not answered.
JSONValue history()
{
    JSONArray items{
        entry(u"1"_qs, u"dm-sergey"_qs, u"direct"_qs, u"Сергей Смирнов"_qs, u"d2"_qs, false, true, false, 25),
        entry(u"2"_qs, u"family"_qs, u"group"_qs, u"Семья"_qs, std::nullopt, false, false, true, 180,
              u"Мария Ивановна"_qs),
        entry(u"3"_qs, u"dm-sergey"_qs, u"direct"_qs, u"Сергей Смирнов"_qs, u"d2"_qs, true, false, true, 26 * 60),
        entry(u"4"_qs, u"dm-mama"_qs, u"direct"_qs, u"Мария Ивановна Петрова"_qs, u"d3"_qs, false, true, false,
              2 * 24 * 60),
        entry(u"5"_qs, u"dm-mama"_qs, u"direct"_qs, u"Мария Ивановна Петрова"_qs, u"d3"_qs, false, true, false,
              2 * 24 * 60 + 5),
        entry(u"6"_qs, u"dm-mama"_qs, u"direct"_qs, u"Мария Ивановна Петрова"_qs, u"d3"_qs, true, true, false,
              3 * 24 * 60),
        entry(u"7"_qs, u"news"_qs, u"channel"_qs, u"Новости семьи"_qs, std::nullopt, false, false, false, 9 * 24 * 60,
              u"Дмитрий Петров"_qs),
    };
    return JSONValue(JSONObject({{"items", JSONValue(std::move(items))}}));
}

// How the pretend server replies: a filled page, a page without calls, an exception, or nothing
// while the picture is taken.
enum class Answer { page, empty, failure, never };

// Wires the pane to a repository that gives the chosen answer. The log may be null, and then no
// diagnostics are offered; otherwise it is held by pointer and must outlive the links and the
// stores made from them.
CallsLogLinks links(Answer answer, CallLog* log)
{
    CallsLogLinks l;
    CallsLogRepository repository;
    repository.get = [answer](QString, CallsLogRepository::Query) -> QCoro::Task<JSONValue> {
        if (answer == Answer::never) {
            QTimer wait;
            // The timer lives in the coroutine frame and fires after an hour, well past the
            // ten-second limit in settled(), so the pane stays in its loading state.
            wait.start(3'600'000);
            co_await wait;
        }
        // Thrown inside a coroutine, the exception is kept in the task and reaches the code that
        // awaits it, not the code that calls get.
        if (answer == Answer::failure)
            throw std::runtime_error("offline");
        // The empty page still has its items key, with an empty array, so it reads as a valid
        // answer and not as a failure.
        co_return answer == Answer::empty ? JSONValue(JSONObject({{"items", JSONValue(JSONArray{})}})) : history();
    };
    // No page is kept from before, so the loading and failed pictures are not filled with older
    // calls.
    repository.savedFirstPage = [] { return std::optional<JSONValue>(); };
    l.history = [repository] { return std::make_unique<CallsLogStore>(repository, nullptr); };
    // The fixed moment and the UTC zone keep dates in the list independent of the machine's clock
    // and region.
    l.now = [] { return shotNow; };
    l.zone = QTimeZone::utc();
    if (log)
        l.diagnostics = [log] { return std::make_unique<CallDiagnosticsStore>(*log); };
    return l;
}

// Runs events until the store has reached the state that belongs to the answer, and returns false
// if that takes over ten seconds. The caller then skips the picture and counts a failure.
bool settled(CallsLogPane& pane, Answer answer)
{
    QDeadlineTimer deadline(std::chrono::seconds(10));
    const auto done = [&] {
        const CallsLogPort& store = pane.view()->store();
        switch (answer) {
        case Answer::page: return !store.loading() && !store.items().empty();
        // An error also leaves the list empty, so it is ruled out here; otherwise a failed load
        // would pass for an empty history.
        case Answer::empty: return !store.loading() && store.items().empty() && !store.error();
        case Answer::failure: return store.error().has_value();
        // There is no end state to wait for, so this is met at once and just the extra passes
        // below run.
        case Answer::never: return true;
        }
        return true;
    };
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The store can be ready before the widgets have caught up; these passes let them lay out and
    // repaint.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return done();
}

// The family group while Сергей's call runs in it.
class CallingRoom final : public FixedChatRoom {
public:
    // With a call running that is not a video call, the header gets the voice form of its banner.
    bool callOngoing() const override { return true; }
    bool callOngoingVideo() const override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "CallsLogShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    // Declared before the log that writes into it, so the log is destroyed first and the folder is
    // removed last.
    QTemporaryDir records;
    CallLog log([&records] { return std::optional<QString>(records.path()); }, [] { return Date{0}; },
                QTimeZone::utc(), 3600);
    // Written once, before any view reads them; both schemes show the same forty lines. The lone
    // percent sign at the end has no digit after it, so arg() leaves it as it is and fills only
    // the phase.
    for (int i = 0; i < 40; ++i)
        log.add(QStringLiteral("звонок dm-7: фаза %1, ICE connected, потери 0.4 %").arg(i));
    // Has no folder to offer, which gives the second records picture its state.
    CallLog none([] { return std::optional<QString>(); }, [] { return Date{0}; }, QTimeZone::utc(), 3600);
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };

        // Filled and failed lists are also drawn 380 wide, where their texts have the least room.
        for (const auto& [answer, name, width] :
             {std::tuple{Answer::page, QStringLiteral("calls-list"), 640}, std::tuple{Answer::page, QStringLiteral("calls-list-narrow"), 380},
              std::tuple{Answer::never, QStringLiteral("calls-loading"), 640}, std::tuple{Answer::empty, QStringLiteral("calls-empty"), 640},
              std::tuple{Answer::failure, QStringLiteral("calls-failed"), 640}, std::tuple{Answer::failure, QStringLiteral("calls-failed-narrow"), 380}}) {
            CallsLogPane pane(links(answer, &log));
            pane.resize(width, 640);
            pane.show();
            // The picture is taken only once the pane has settled. Either step failing adds 1,
            // never 2, for one picture.
            failures += !settled(pane, answer) || !saveShot(pane, path(name));
        }

        UserDefaults defaults(UserDefaults::inMemory);
        LocalSettings settings(defaults);
        LocalSettingsStore store(settings);
        // Set before the page is created, so the page opens with this choice already made.
        store.setCallReturnStyle(CallReturnStyle::floating);
        // The navigator is given a function that builds the page and can pass itself to it. It
        // refers to the store above, so both are declared before the stack that shows the page.
        PaneNavigator navigator(
            [&](PaneNavigator& nav) -> QWidget* { return new CallsSettingsPage(store, &nav, {}); },
            SettingsTexts::calls);
        PaneStack page(navigator);
        page.resize(640, 560);
        page.show();
        // Keeps the event loop running for 30 ms, so that the page is laid out before it is drawn.
        QTest::qWait(30);
        failures += !saveShot(page, path(QStringLiteral("calls-settings")));

        for (const auto& [source, name] : {std::pair{&log, QStringLiteral("records")}, std::pair{&none, QStringLiteral("records-no-folder")}}) {
            // The view owns its store, while the store works on a log that lives until the end of
            // main.
            CallDiagnosticsView view(std::make_unique<CallDiagnosticsStore>(*source), {});
            view.resize(560, 520);
            view.show();
            failures += !loaded(view) || !saveShot(view, path(name));
        }

        for (const auto& [name, width] : {std::pair{QStringLiteral("group-call-banner"), 720}, std::pair{QStringLiteral("group-call-banner-narrow"), 380}}) {
            // The pane gets a pointer to the room, so the room is declared first and outlives it.
            // The facts are set before the pane is built.
            CallingRoom room;
            room.facts.direct = false;
            room.facts.groupLayout = true;
            ChatRoute family = ChatRoute::make(u"family"_qs, u"Семья"_qs, std::nullopt, u"group"_qs);
            ChatPane pane(family, &room);
            ChatPaneLinks calls;
            // Does nothing when called; the links are set before the pane is shown, so the header
            // has its call handler from the start.
            calls.call = [](bool, bool) {};
            pane.setLinks(calls);
            pane.resize(width, 360);
            pane.show();
            failures += !saveShot(pane, path(name));
        }
    }
    // Any failed picture makes the exit code 1, whatever the count, so a script can tell that the
    // set is incomplete.
    return failures == 0 ? 0 : 1;
}
