// A character typed into the login field of the sign-in card and the repaint it causes
// in the window's backing store (offscreen), against the same window with the card's
// shadow switched off: each pair typed and repainted back to back in the same
// iteration, the median of per-iteration ratios. Bound: at most 1.5x.

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Login/LoginView.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "../../PairedTimes.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

#include <memory>

using namespace qelt;
using bench::Clock;
using bench::PairedSamples;

namespace {

// Counts the paints of the field, so that an iteration that repainted nothing fails.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A session that talks to an address where nothing listens: nothing is sent.
struct Services {
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{folder.filePath(QStringLiteral("cache"))};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens, nullptr, cache};
    AuthSession auth{api, tokens};
};

struct Window {
    std::unique_ptr<LoginView> view;
    QLineEdit* field = nullptr;
    PaintCounter counter;

    Window(Services& services, bool shadow)
    {
        view = std::make_unique<LoginView>(services.auth, [&services] {
            return QRLinkModel::signingIn(services.api, services.tokens, services.auth);
        });
        view->setCardShadowShown(shadow);
        view->resize(1100, 740);
        view->show();
        field = view->passwordForm()->identifier();
        field->installEventFilter(&counter);
        settle();
        // No blinking cursor in either window: only the keystroke repaints.
        field->clearFocus();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Types one character and repaints what it dirtied; false when nothing was painted.
    bool keystroke()
    {
        const int before = counter.paints;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("а"));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("а"));
        QApplication::sendEvent(field, &release);
        QApplication::processEvents();
        return counter.paints > before;
    }
    void clear()
    {
        field->clear();
        settle();
    }
};

void Keystroke(benchmark::State& state)
{
    Services services;
    Window shadowed(services, true);
    Window plain(services, false);
    PairedSamples samples;
    int typed = 0;
    for (auto _ : state) {
        // A field that fills up scrolls; both start again empty now and then.
        if (++typed % 24 == 0) {
            state.PauseTiming();
            shadowed.clear();
            plain.clear();
            state.ResumeTiming();
        }
        const auto a = Clock::now();
        const bool shadowPainted = shadowed.keystroke();
        const auto b = Clock::now();
        const bool plainPainted = plain.keystroke();
        const auto c = Clock::now();
        if (!shadowPainted || !plainPainted) {
            state.SkipWithError("a keystroke repainted nothing");
            break;
        }
        samples.add(a, b, c);
    }
    samples.report(state, "shadow_us", "plain_us", 1.5);
}

BENCHMARK(Keystroke)->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
