// Painting the search window's message hits: ten pages (300 hits) in the painted list,
// one viewport (480 x 600) at a time scrolled by 40 px steps, against a bare QListView
// with a plain delegate painting the same three texts per row at the same heights, in
// the same iterations. The ratio is the median of the per-iteration ratios.

#include "../../PairedTimes.h"

#include "ChatSearch/SearchHitList.h"

#include <QtCore/QStringListModel>
#include <QtGui/QImage>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include <vector>

using namespace qelt;

namespace {

constexpr int kHits = 300;
constexpr int kWidth = 480;
constexpr int kHeight = 600;
// Also the distance between frames: a view 1000 px high gives offsets 0, 40, ... 400, which is 11
// frames.
constexpr int kStep = 40;

// The rows are made uneven on purpose: the text is repeated one to four times, every third hit is
// "direct", and 17 chat titles and 40 sender ids recur.
std::vector<MessageSearchHit> makeHits()
{
    std::vector<MessageSearchHit> hits;
    for (int i = 0; i < kHits; ++i) {
        MessageSearchHit h;
        h.id = QStringLiteral("m%1").arg(i);
        h.chatId = QStringLiteral("c%1").arg(i % 17);
        h.chatType = i % 3 ? QStringLiteral("group") : QStringLiteral("direct");
        h.chatTitle = QStringLiteral("Соседи по даче %1").arg(i % 17);
        h.senderName = QStringLiteral("Олег Петров %1").arg(i);
        h.senderId = QStringLiteral("u%1").arg(i % 40);
        h.text = QStringLiteral("Встречаемся на даче в субботу, %1; возьмите рассаду и лопаты, дача ждёт. ").arg(i)
            .repeated(1 + i % 4);
        // Each hit is one hour older than the one before. The qint64 cast keeps the product out of
        // 32-bit int, which would overflow from i = 597 on if kHits were raised.
        h.createdAt = Date::fromMilliseconds(1'750'000'000'000 - qint64(i) * 3'600'000);
        hits.push_back(h);
    }
    return hits;
}

class FixedRows final : public QStyledItemDelegate {
public:
    explicit FixedRows(std::vector<int> heights) : m_heights(std::move(heights)) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row indexes the vector unchecked, so there must be one height for each model row.
        return {option.rect.width(), m_heights[std::size_t(index.row())]};
    }

private:
    std::vector<int> m_heights;
};

// Every viewport of the list from top to bottom, each painted into one frame.
template <typename View>
void paintFrames(View& view, QImage& frame)
{
    // Stops at the last offset where a full viewport fits; a remainder shorter than one step at
    // the bottom isn't painted.
    for (int y = 0; y + kHeight <= view.height(); y += kStep) {
        frame.fill(Qt::white);
        // The strip at y lands at the top of the frame, since rendering starts at the target
        // offset (0, 0).
        view.render(&frame, QPoint(), QRegion(QRect(0, y, kWidth, kHeight)));
    }
}

void BM_PaintHitRows(benchmark::State& state)
{
    SearchHitList list;
    list.resize(kWidth, kHeight);
    list.setHits(makeHits(), QStringLiteral("дача"));
    list.show();
    QCoreApplication::processEvents();

    std::vector<int> heights;
    QStringList texts;
    for (int row = 0; row < kHits; ++row) {
        // Taking the heights from the list's own layout makes both sides paint about as many rows
        // per frame; int() drops any fraction.
        heights.push_back(int(list.delegate().layoutOf(row, kWidth).height));
        const MessageSearchHit& hit = list.model().hits()[std::size_t(row)];
        texts << hit.senderLine() + u'\n' + hit.chatLine() + u'\n' + hit.text.value_or(QString()).left(120);
    }
    QStringListModel model(texts);
    // A view doesn't own its delegate or model. Both are declared before the view, so they outlive
    // it.
    FixedRows delegate(heights);
    QListView bare;
    bare.setModel(&model);
    bare.setItemDelegate(&delegate);
    bare.setFrameShape(QFrame::NoFrame);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At the list's full height the bare view needs no scrolling, and paintFrames makes equally
    // many frames for both.
    bare.setFixedSize(kWidth, list.height());
    bare.show();
    QCoreApplication::processEvents();

    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ratios;
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        const auto t0 = bench::Clock::now();
        paintFrames(bare, frame);
        const auto t1 = bench::Clock::now();
        paintFrames(list, frame);
        const auto t2 = bench::Clock::now();
        plain += bench::seconds(t0, t1);
        ours += bench::seconds(t1, t2);
        ratios.push_back(bench::seconds(t1, t2) / bench::seconds(t0, t1));
    }
    // Mean time of a whole pass over the frames, not of one frame. The ratio below is a median, so
    // it can differ from rows_ms / bare_ms.
    state.counters["rows_ms"] = 1000 * ours / double(state.iterations());
    state.counters["bare_ms"] = 1000 * plain / double(state.iterations());
    state.counters["frames"] = double((list.height() - kHeight) / kStep + 1);
    state.counters["ratio"] = bench::median(ratios);
}
// With real time, the two-second minimum is counted by the wall clock.
BENCHMARK(BM_PaintHitRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return qelt::bench::runOffscreen(argc, argv);
}
