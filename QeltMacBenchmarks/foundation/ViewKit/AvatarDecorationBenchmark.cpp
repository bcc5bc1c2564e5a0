// Sixty decorated avatars (radius 17, online with an unseen story ring) painted into a
// frame, against the same sixty bare avatars, at pixel ratios 1 and 2: the median of
// per-iteration ratios, each pair timed back to back in the same run. "sparkles" keeps
// them turning; "still" paints the same glow and ring without sparkles (reduced motion).
// Bounds: at most 5x with sparkles, 2x without. Offscreen. The same for sixty avatars as
// painted list rows draw them (`RowPictures`), decorated against bare.

#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"

#include "../../PairedTimes.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidget>

#include <memory>

using namespace qelt;
using bench::Clock;
using bench::PairedSamples;

namespace {

constexpr int kAvatars = 60;

class Everyone final : public AvatarDecorationSource {
public:
    AvatarDecorationState state(const QString&) const override { return {true, AvatarStoryState115::unseen}; }
    void track(QSet<QString>, QUuid) override {}
};

// A 10 x 6 grid of avatars; with people wearing the source when there is one.
std::unique_ptr<QWidget> grid(AvatarDecorationSource* people)
{
    auto frame = std::make_unique<QWidget>();
    AvatarDecorationSource::handTo(*frame, people);
    auto* layout = new QGridLayout(frame.get());
    layout->setSpacing(4);
    for (int i = 0; i < kAvatars; ++i) {
        UserAvatarInput input;
        input.firstName = QStringLiteral("Анна");
        input.lastName = QStringLiteral("Иванова");
        input.radius = 17;
        if (people)
            input.userID = QStringLiteral("u%1").arg(i);
        layout->addWidget(new UserAvatar(input, frame.get()), i / 10, i % 10);
    }
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->show();
    QApplication::processEvents();
    return frame;
}

// Each iteration times the decorated drawing, then the bare one, back to back.
template <typename Decorated, typename Bare>
void timePairs(benchmark::State& state, bool sparkles, Decorated&& decorated, Bare&& bare, const QImage& image)
{
    PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        decorated();
        const auto b = Clock::now();
        bare();
        const auto c = Clock::now();
        benchmark::DoNotOptimize(image.constBits());
        samples.add(a, b, c);
    }
    samples.report(state, "decorated_us", "bare_us", sparkles ? 5 : 2);
    SparkleClock::shared().setReduceMotion(false);
}

void paired(benchmark::State& state, bool sparkles)
{
    const double dpr = double(state.range(0));
    Everyone everyone;
    SparkleClock::shared().setReduceMotion(!sparkles);
    const std::unique_ptr<QWidget> decorated = grid(&everyone);
    const std::unique_ptr<QWidget> bare = grid(nullptr);
    const QSize size = decorated->size().expandedTo(bare->size());
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    timePairs(
        state, sparkles,
        [&] {
            image.fill(Qt::transparent);
            decorated->render(&image);
        },
        [&] {
            image.fill(Qt::transparent);
            bare->render(&image);
        },
        image);
}

// Sixty row avatars in a 10 x 6 grid of 50-point cells, each cell as a list row paints it.
void rows(benchmark::State& state, bool sparkles)
{
    const double dpr = double(state.range(0));
    RowPictures pictures;
    SparkleClock::shared().setReduceMotion(!sparkles);
    const AvatarDecorationLook decorated =
        AvatarDecorationLook::of({true, AvatarStoryState115::unseen}, SparkleClock::shared().reduceMotion());
    QImage image(QSize(500, 300) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    std::vector<UserAvatarInput> inputs(kAvatars);
    std::vector<QString> keys(kAvatars);
    for (int i = 0; i < kAvatars; ++i) {
        inputs[i].firstName = QStringLiteral("Анна");
        inputs[i].lastName = QStringLiteral("Иванова");
        inputs[i].radius = 17;
        inputs[i].userID = QStringLiteral("u%1").arg(i);
        keys[i] = QStringLiteral("u%1|Анна|Иванова").arg(i);
    }
    const auto paint = [&](const AvatarDecorationLook& look) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kAvatars; ++i)
            pictures.paintAvatar(p, QRectF(50.0 * (i % 10), 50.0 * (i / 10), 50, 50), inputs[i], keys[i], look);
    };
    timePairs(state, sparkles, [&] { paint(decorated); }, [&] { paint({}); }, image);
}

void DecoratedRowsSparkling(benchmark::State& state) { rows(state, true); }
void DecoratedRowsStill(benchmark::State& state) { rows(state, false); }

BENCHMARK(DecoratedRowsSparkling)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecoratedRowsStill)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMicrosecond);

void DecoratedAvatarsSparkling(benchmark::State& state) { paired(state, true); }
void DecoratedAvatarsStill(benchmark::State& state) { paired(state, false); }

BENCHMARK(DecoratedAvatarsSparkling)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecoratedAvatarsStill)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
