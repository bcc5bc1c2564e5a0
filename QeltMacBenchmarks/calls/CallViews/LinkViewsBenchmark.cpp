// The link views' hot paths against bare baselines of the same run (medians of
// per-iteration ratios):
// - the link strip of ten participants through one grade fade, 100 frames, each painted
//   whole, against the same circles, rings, lines, letters and symbols painted with plain
//   pens and flat colours (target: at most 3x; gradients and dashes are the only extra);
// - the link diagram card of five voice legs resized 100 times, each size laid out and
//   painted, against a plain column layout of as many word-wrapped labels, resized and
//   painted the same way, in the process's CPU time (target: at most 2x).

#include "CallViews/LinkDiagramCard.h"
#include "CallViews/LinkStripView.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <ctime>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

constexpr int frames = 100;

CallLinkReport tenPeople(bool troubled)
{
    static const LinkGrade mixed[] = {LinkGrade::weak, LinkGrade::broken, LinkGrade::unknown, LinkGrade::ringing,
                                      LinkGrade::good};
    CallLinkReport report;
    report.net = NetKind::wifi;
    report.selfGrade = troubled ? LinkGrade::weak : LinkGrade::good;
    report.serverGrade = LinkGrade::good;
    report.signalNear = troubled ? LinkGrade::unknown : LinkGrade::good;
    for (int i = 0; i < 10; ++i) {
        const LinkGrade grade = troubled ? mixed[i % 5] : LinkGrade::good;
        report.nodes.push_back(PeerNode{QString(QChar(u'А' + i)), QStringLiteral("Участник %1").arg(i), grade,
                                        troubled ? mixed[(i + 2) % 5] : LinkGrade::good});
    }
    return report;
}

// The strip's shapes with plain pens and flat colours: no gradient, no dash, no fade.
void paintPlainStrip(QPainter& painter, const CallLinkReport& report, const QFont& letters, QSize size)
{
    const auto g = CallUI::LinkStripGeometry::make(qint64(report.nodes.size()));
    const QColor colour(120, 200, 140);
    const double top = (size.height() - g.height()) / 2;
    const double left = CallUI::LinkStripGeometry::paddingH;
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = CallUI::LinkStripGeometry::glyphSize;
    KitIcons::paint(painter, QStringLiteral("wifi"), QRectF(left, size.height() / 2.0 - side / 2, side, side), colour);
    painter.translate(left + side + CallUI::LinkStripGeometry::glyphGap, top);
    const auto node = [&](const CallUI::Rect& r, const QString& text) {
        const QRectF rect(r.x, r.y, r.width, r.height);
        const double radius = std::min(rect.width(), rect.height()) / 2;
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        painter.fillPath(shape, QColor(36, 31, 49));
        const double w = g.ringWidth(LinkGrade::good);
        painter.setPen(QPen(colour, w));
        painter.setBrush(Qt::NoBrush);
        const QRectF inset = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter.drawRoundedRect(inset, radius - w / 2, radius - w / 2);
        if (!text.isEmpty()) {
            painter.setFont(letters);
            painter.setPen(Qt::white);
            painter.drawText(rect, Qt::AlignCenter, text);
        }
    };
    for (const CallUI::LineSegment& segment : g.segments(report)) {
        painter.setPen(QPen(colour, g.stroke(), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(segment.x0, segment.y), QPointF(segment.x1, segment.y));
    }
    node(g.selfFrame(), QStringLiteral("Я"));
    const CallUI::Rect server = g.serverFrame();
    node(server, QString());
    const double icon = g.serverIconSize();
    KitIcons::paint(painter, QStringLiteral("server.rack"),
                    QRectF(server.midX() - icon / 2, server.midY() - icon / 2, icon, icon), Qt::white);
    for (std::size_t i = 0; i < report.nodes.size(); ++i)
        node(g.peerFrame(qint64(i)), report.nodes[i].badge);
}

void LinkStripFadeOfTenPeople(benchmark::State& state)
{
    LinkStripView strip;
    const CallLinkReport reports[] = {tenPeople(false), tenPeople(true)};
    strip.setReport(reports[0]);
    strip.resize(strip.sizeHint());
    auto* fade = strip.findChild<QVariantAnimation*>();
    QImage canvas(strip.size(), QImage::Format_ARGB32_Premultiplied);
    const QFont letters = KitFonts::font(CallUI::LinkStripGeometry::make(10).letterSize(), QFont::DemiBold);
    std::vector<double> ratios, good, troubled;
    int which = 0;
    int fading = 0;
    for (auto _ : state) {
        which = 1 - which;
        strip.setReport(reports[which]);
        fading += strip.isFading() ? 1 : 0;
        const auto a = Clock::now();
        for (int f = 0; f < frames; ++f) {
            // The animation's own clock, stepped: each frame a new mix of colours.
            fade->setCurrentTime(f * LinkStripView::fadeMs / frames);
            canvas.fill(Qt::transparent);
            strip.render(&canvas);
        }
        const auto b = Clock::now();
        for (int f = 0; f < frames; ++f) {
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            paintPlainStrip(painter, reports[which], letters, canvas.size());
        }
        const auto c = Clock::now();
        benchmark::DoNotOptimize(canvas.constBits());
        ratios.push_back(seconds(a, b) / seconds(b, c));
        (which ? troubled : good).push_back(seconds(a, b) / seconds(b, c));
        state.counters["frame_us"] = seconds(a, b) * 1e6 / frames;
        state.counters["plain_frame_us"] = seconds(b, c) * 1e6 / frames;
    }
    state.counters["ratio"] = median(ratios); // bound: at most 3
    state.counters["bound"] = 3;
    state.counters["good_ratio"] = median(good);
    state.counters["troubled_ratio"] = median(troubled);
    state.counters["fades"] = fading;
}
BENCHMARK(LinkStripFadeOfTenPeople)->Iterations(30)->Unit(benchmark::kMillisecond);

CallLinkReport fiveLegs()
{
    CallLinkReport report;
    report.signalNear = LinkGrade::good;
    report.signalNote = QStringLiteral("Дозвон и согласование идут без помех");
    report.peerLabel = QStringLiteral("Пятеро участников");
    static const LinkGrade grades[] = {LinkGrade::good, LinkGrade::weak, LinkGrade::unknown, LinkGrade::broken,
                                       LinkGrade::good};
    for (int i = 0; i < 5; ++i) {
        VoiceLeg leg;
        leg.name = i == 3 ? QStringLiteral("Достопримечательность") : QStringLiteral("Участник звонка %1").arg(i);
        leg.grade = grades[i];
        leg.path = i % 2 ? VoicePath::relay : VoicePath::direct;
        leg.note = QStringLiteral("Голос идёт ровно, без пропусков и задержек");
        leg.loss = 0.01 * i;
        leg.rttMs = 40 + 10 * i;
        report.voice.push_back(leg);
    }
    return report;
}

// Widths and heights a dragged window gives the card, back and forth.
QSize sizeAt(int step)
{
    const int phase = step % 50;
    const int offset = phase < 25 ? phase : 50 - phase;
    return {300 + 6 * offset, 420 + 4 * offset};
}

// A plain column of word-wrapped labels, as many as the card shows words in.
std::unique_ptr<QWidget> plainColumn(const LinkDiagramCard& card)
{
    auto column = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(column.get());
    const auto add = [&](const QString& text, const QFont& font) {
        auto* label = new QLabel(text, column.get());
        label->setWordWrap(true);
        label->setFont(font);
        layout->addWidget(label);
    };
    for (const QLabel* label : card.findChildren<QLabel*>())
        add(label->text(), label->font());
    std::vector<DiagramRow*> rows = card.voiceRows();
    rows.push_back(card.signalRow());
    for (const DiagramRow* row : rows) {
        for (const DiagramRow::Node& node : row->nodes())
            add(node.label, KitFonts::font(14, QFont::Normal));
    }
    layout->addStretch(1);
    return column;
}

// The process's CPU time, every thread's: the painter hands large fills to Qt's own
// threads, and on a loaded machine waiting for them is not work.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double resizeAll(QWidget& widget, int from)
{
    const double start = processCpuSeconds();
    for (int step = 0; step < frames; ++step) {
        widget.resize(sizeAt(from + step));
        // Its layout requests and the repaint.
        QCoreApplication::processEvents();
    }
    return processCpuSeconds() - start;
}

void LinkDiagramCardResizedWithFiveLegs(benchmark::State& state)
{
    LinkDiagramCard card;
    card.setReport(fiveLegs());
    card.setMaxHeight(2000);
    card.resize(sizeAt(0));
    card.show();
    std::unique_ptr<QWidget> plain = plainColumn(card);
    plain->resize(sizeAt(0));
    plain->show();
    QCoreApplication::processEvents();
    std::vector<double> ratios;
    int from = 1;
    for (auto _ : state) {
        const double ours = resizeAll(card, from);
        const double bare = resizeAll(*plain, from);
        from += frames;
        ratios.push_back(ours / bare);
        state.counters["resize_us"] = ours * 1e6 / frames;
        state.counters["plain_resize_us"] = bare * 1e6 / frames;
    }
    state.counters["ratio"] = median(ratios); // bound: at most 2
    state.counters["bound"] = 2;
    state.counters["labels"] = double(plain->findChildren<QLabel*>().size());
}
BENCHMARK(LinkDiagramCardResizedWithFiveLegs)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
