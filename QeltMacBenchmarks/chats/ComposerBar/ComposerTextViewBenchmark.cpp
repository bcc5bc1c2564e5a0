// One keystroke in the middle of a 10,000-character text: the composer's text view
// (its state follows, the height is measured and the new height laid out) against a
// bare QTextEdit of the same width and font taking the same key and laying the
// document out (target: at most 2x). The ratio is the median of per-iteration pairs,
// as the machine's load drifts.

#include "ComposerBar/ComposerState.h"
#include "ComposerBar/ComposerTextView.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <chrono>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

// Words and a line break now and then, as a long letter has them.
QString longText()
{
    QString text;
    const QStringList words{u"письмо"_qs, u"бабушке"_qs, u"в"_qs, u"субботу"_qs, u"приедем"_qs, u"к"_qs, u"обеду"_qs};
    for (int i = 0; text.size() < 10000; ++i) {
        text += words[i % words.size()];
        text += (i % 23 == 22) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(10000);
    return text;
}

void press(QWidget* target, QChar ch)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &up);
}

void KeystrokeInTenThousand(benchmark::State& state)
{
    const QString text = longText();
    ComposerState composer;
    composer.setText(text);
    ComposerTextView view;
    view.bind(&composer);
    view.resize(520, view.height());
    view.show();

    QTextEdit bare;
    bare.setAcceptRichText(false);
    bare.setFont(view.font());
    bare.setFrameShape(QFrame::NoFrame);
    bare.setPlainText(text);
    bare.resize(520, 180);
    bare.show();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    const auto middle = [](QTextEdit& edit) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(5000);
        edit.setTextCursor(cursor);
    };
    middle(view);
    middle(bare);

    std::vector<double> ratios, viewTimes, bareTimes;
    for (auto _ : state) {
        const auto a = Clock::now();
        press(&view, u'ж');
        // The posted height and the layout it asks for.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.wantedHeight());
        const auto b = Clock::now();
        press(&bare, u'ж');
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(bare.document()->size().height());
        const auto c = Clock::now();
        viewTimes.push_back(seconds(a, b));
        bareTimes.push_back(seconds(b, c));
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(b, c)));
    }
    state.counters["ratio_vs_bare"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["view_ms"] = median(viewTimes) * 1000;
    state.counters["bare_ms"] = median(bareTimes) * 1000;
    state.counters["state_chars"] = double(composer.text().size());
}
BENCHMARK(KeystrokeInTenThousand)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
