// A full repaint of the status viewer at 1920x1080 (black, a 2048 px photo story fitted,
// the shades, twenty progress bars, the header, a caption, the pills) against drawing
// only the same photo already scaled to the view (target: at most 1.6x), and beside it
// against drawing the photo scaled as it is drawn. The ratio is the median of
// per-iteration pairs, as the machine's load drifts, each side on a canvas this thread has
// just written and the two going first in turn.

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusViewer/StatusViewerModel.h"
#include "StatusViewer/StatusViewerView.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "StatusesStore/StatusesStore.h"
#include "VideoKit/VideoSurface.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

class NoServer final : public HTTPExchangePort {
public:
    QCoro::Task<APIResponse> exchange(APIRequest, std::optional<QString>, CancelToken) const override
    {
        co_return APIResponse(404, "{}");
    }
};

class Someone final : public CurrentUserSource {
public:
    Someone() { m_user.id = QStringLiteral("d1"); }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

class PhotoLoader final : public StoryMediaLoader114 {
public:
    explicit PhotoLoader(QImage image) : m_image(std::move(image)) {}
    QImage thumbnail() const override { return {}; }
    QImage image() const override { return m_image; }
    bool failed() const override { return false; }
    std::optional<bool> admitted() const override { return true; }

private:
    QImage m_image;
};

QImage photo()
{
    QImage image = bench::twelveMegapixels().scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGB32);
}

void FullViewerRepaint(benchmark::State& state)
{
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    APIClient client(std::make_shared<NoServer>(), tokens, cache);
    Someone me;
    StatusesStore store(StatusesAPI(client), nullptr, me);
    StatusSeenBook seen(defaults);
    const QImage picture = photo();
    StatusViewerModel::Makers makers;
    makers.loader = [&picture](const StatusItem&, bool) -> std::unique_ptr<StoryMediaLoader114> {
        return std::make_unique<PhotoLoader>(picture);
    };
    StatusesSectionModel section(store, &seen, nullptr);
    StatusViewerModel model(section, nullptr, std::move(makers));
    StatusViewerView view(model, {});
    view.resize(1920, 1080);
    view.show();
    StatusGroup group;
    for (int i = 0; i < 20; ++i) {
        StatusItem item;
        item.id = QStringLiteral("s%1").arg(i);
        item.kind = QStringLiteral("photo");
        item.protectedMedia114 = true;
        item.videoUrl = "/api/statuses/stories/media/" + item.id + "/original";
        item.author.id = QStringLiteral("p1");
        item.author.firstName = QStringLiteral("Сергей");
        item.author.lastName = QStringLiteral("Смирнов");
        item.caption = QStringLiteral("Вечер на даче, все собрались у костра: https://example.org/dacha");
        item.likes = 12;
        item.comments = 3;
        item.views = 40;
        group.items.push_back(item);
    }
    group.author = group.items.front().author;
    model.setForeground(true);
    model.setTabVisible(true);
    model.open({group}, QStringLiteral("p1"));
    for (int i = 0; i < 9; ++i)
        model.next();
    model.gate()->photoReady();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    const QImage prepared = picture.scaled(view.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRectF target = VideoSurface::frameRect(prepared.size(), view.size(), VideoSurface::Fit::aspectFit);
    QImage canvas(view.size(), QImage::Format_RGB32);
    view.render(&canvas); // the scaled picture is made once per picture and size
    std::vector<double> ratios, views, bares, scalings;
    // Each side starts from the same canvas, just written whole by this thread as a window's
    // last frame leaves it, and the two take turns going first: what one leaves in the caches
    // must neither help nor hinder the other.
    const auto timed = [&canvas](const auto& paint) {
        canvas.fill(Qt::black);
        const auto a = Clock::now();
        paint();
        return seconds(a, Clock::now());
    };
    // As on screen: the view is opaque, so no window background is filled under it.
    const auto paintView = [&] { view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren); };
    const auto paintPhoto = [&] {
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::black);
        p.drawImage(target.topLeft(), prepared);
    };
    bool viewFirst = true;
    for (auto _ : state) {
        double ours = 0, bare = 0;
        if (viewFirst) {
            ours = timed(paintView);
            bare = timed(paintPhoto);
        } else {
            bare = timed(paintPhoto);
            ours = timed(paintView);
        }
        viewFirst = !viewFirst;
        views.push_back(ours);
        bares.push_back(bare);
        ratios.push_back(ours / std::max(1e-9, bare));
    }
    // The same photo scaled while it is drawn, as a view without a scaled copy would; apart
    // from the pairs, as Qt's threads draw it and leave the canvas in other cores' caches.
    for (int i = 0; i < 30; ++i) {
        scalings.push_back(timed([&] {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.fillRect(canvas.rect(), Qt::black);
            p.drawImage(target, picture);
        }));
    }
    state.counters["ratio_vs_photo"] = median(ratios);
    state.counters["ratio_vs_photo_bound"] = 1.6;
    state.counters["viewer_ms"] = median(views) * 1000;
    state.counters["photo_ms"] = median(bares) * 1000;
    state.counters["ratio_vs_scaling_photo"] = median(views) / std::max(1e-9, median(scalings));
}
BENCHMARK(FullViewerRepaint)->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
