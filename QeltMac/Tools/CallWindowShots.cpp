// Renders the call windows' views to PNG files, light and dark: the mini call panel (a
// voice call, held, with the remote video's place), the return bar (narrow and wide,
// talking and held), a toast and the empty call window: CallWindowShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/LocalSettingsStore.h"
#include "CallWindows/CallReturnState.h"
#include "CallWindows/CallWindow.h"
#include "CallWindows/FixedCallState.h"
#include "CallWindows/MiniCallView.h"
#include "CallWindows/ToastPanel.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace {

using namespace qelt;

// Shrinks or grows the widget to its content first. A fixed width survives this, since a resize
// stays within the minimum and maximum size; a size set by resize() alone would be lost.
bool save(QWidget& widget, const QString& path)
{
    widget.adjustSize();
    return saveShot(widget, path);
}

// A fixed present moment, so that the talk time drawn in the return bar does not change from run
// to run.
const Date kNow = Date::fromMilliseconds(1797427519000);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which loads the platform plugin in its constructor.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "CallWindowShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto path = [&](const QString& name) { return shots.dir.filePath(name + u'-' + look + QStringLiteral(".png")); };

        // One mini panel picture: the name becomes the file name, and an empty title shows the
        // panel without a room title.
        struct Mini {
            const char* name;
            bool held;
            bool video;
            std::optional<QString> title;
        };
        for (const Mini& mini : {Mini{"mini-voice", false, false, QStringLiteral("Мама")},
                                 Mini{"mini-held", true, false, QStringLiteral("Бабушка Валентина Петровна")},
                                 Mini{"mini-video", false, true, std::nullopt}}) {
            FixedCallState call;
            call.values.roomTitle = mini.title;
            // A ready text, not counted from a start time, so it is the same in all three panels.
            call.values.statusText = QStringLiteral("01:15");
            call.values.onHold = mini.held;
            // The held call is shown muted as well; the other two are neither.
            call.values.muted = mini.held;
            call.values.peers = {CallUI::Peer{QStringLiteral("u2"), QStringLiteral("Маша")}};
            // The callback names the participant whose video is shown, and u2 matches the one peer
            // set above. It refers to the loop's mini, and the view to a call declared before it;
            // both outlive the view.
            MiniCallView view(call, std::nullopt,
                              [&] { return mini.video ? std::optional<QString>(QStringLiteral("u2")) : std::nullopt; },
                              [] {}, [] {});
            // save() returns true on success, so the negation adds 1 only for a picture that
            // failed.
            failures += !save(view, path(QString::fromUtf8(mini.name)));
        }

        // Kept in memory, so the pictures do not depend on the settings of whoever runs the tool.
        // The three objects build on each other and are destroyed in reverse, the store first.
        UserDefaults defaults{UserDefaults::inMemory};
        LocalSettings settings{defaults};
        LocalSettingsStore store(settings);
        for (const bool held : {false, true}) {
            for (const int width : {480, 1100}) {
                CallReturnState state;
                state.setActive(true);
                state.setRoomId(QStringLiteral("group-1"));
                state.setMinimized(true);
                state.setTitle(QStringLiteral("Семья"));
                state.setOnHold(held);
                // The call began 3,725 seconds before kNow, that is 1 hour, 2 minutes and 5
                // seconds, long enough for the hours to count. The bar's clock below returns the
                // same kNow, so the difference is exact.
                state.setTalkStartedAt(Date{kNow.microsecondsSinceEpoch - 3'725'000'000});
                CallReturnBar bar(state, store, [] { return kNow; });
                bar.setFixedWidth(width);
                // Gives names such as return-bar-held-480-dark.png, so the four bars of a scheme
                // do not overwrite each other.
                failures += !save(bar, path(QStringLiteral("return-bar-%1-%2").arg(held ? u"held"_qs : u"talking"_qs)
                                                .arg(width)));
            }
        }

        QWidget host;
        // The host is given its size and shown before the toast, which is created over it.
        host.setGeometry(0, 0, 900, 640);
        host.show();
        showToastPanel(QStringLiteral("Снимок добавлен в очередь чата"), &host);
        if (FloatingPanel* toast = currentToastPanel())
            failures += !save(*toast, path(QStringLiteral("toast")));
        // A text too long for a short single line, to show how the panel copes with it. The panel
        // is asked for again afterwards instead of reusing the earlier pointer.
        showToastPanel(QStringLiteral("Не удалось поставить снимок в очередь: у звонка нет подтверждённого чата, "
                                      "выберите получателей в главном окне"),
                       &host);
        if (FloatingPanel* toast = currentToastPanel())
            failures += !save(*toast, path(QStringLiteral("toast-long")));
        // Taken down while the host still exists, and before the next scheme starts.
        hideToastPanel();

        CallWindow window;
        // This window keeps the given size, so it is grabbed directly below and does not go
        // through save(), whose adjustSize() would change it.
        window.resize(480, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new QLabel(QStringLiteral("Звонок"));
        screen->setAlignment(Qt::AlignCenter);
        // The layout makes the root a child of the window, which then deletes it. A plain label
        // takes the place of the call screen.
        layout->addWidget(new CallWindowRoot(screen, ViewTheme::current()));
        window.show();
        // Lets the show and layout events run, so the grab has the final geometry.
        QCoreApplication::processEvents();
        if (window.grab().save(path(QStringLiteral("call-window-empty"))))
            std::printf("%s\n", qPrintable(path(QStringLiteral("call-window-empty"))));
        else
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
