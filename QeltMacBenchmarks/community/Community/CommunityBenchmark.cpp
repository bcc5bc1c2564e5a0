// The events pages against bare baselines of the same run: scrolling 1,000 painted event
// cards by 100 px steps (one repainted frame per step) against a bare QListView of 1,000
// one-line rows in the same viewport (at most twice), and a frame of the month slide against
// painting the two grabbed grids bare (at most twice). Each iteration times both sides back
// to back and the median ratio is reported.

#include "Community/EventCardView.h"
#include "Community/MonthCalendarView.h"
#include "../../PairedTimes.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <cstdio>

namespace {

using namespace qelt;
using bench::Clock;

QList<FamilyEvent> thousandEvents()
{
    QList<FamilyEvent> events;
    const qint64 start = Date::now().microsecondsSinceEpoch;
    for (int i = 0; i < 1000; ++i) {
        FamilyEvent event;
        event.id = QStringLiteral("ev%1").arg(i);
        event.title = QStringLiteral("Семейный праздник номер %1").arg(i);
        event.location = QStringLiteral("Дача, Сосновка");
        event.familyName = QStringLiteral("Петровы");
        event.startsAt = Date{start + qint64(i) * 3'600'000'000};
        if (i % 3 == 0)
            event.description = QStringLiteral("Собираемся всей семьёй у бабушки на даче, привозите пироги и салаты.");
        if (i % 2 == 0)
            event.myRsvp = QStringLiteral("going");
        events << event;
    }
    return events;
}

void cardsScroll(benchmark::State& state)
{
    EventCardView model;
    model.setEvents(thousandEvents());
    CardColumnView column;
    column.resize(760, 800);
    column.setModel(&model);
    column.show();
    QStringListModel rows;
    QStringList titles;
    for (const FamilyEvent& event : model.events())
        titles << event.title;
    rows.setStringList(titles);
    QListView bare;
    bare.setModel(&rows);
    bare.setUniformItemSizes(true);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(760, 800);
    bare.show();
    QCoreApplication::processEvents();
    bench::PairedSamples samples;
    int cardsAt = 0, bareAt = 0;
    for (auto _ : state) {
        cardsAt = cardsAt + 100 > column.verticalScrollBar()->maximum() ? 0 : cardsAt + 100;
        bareAt = bareAt + 100 > bare.verticalScrollBar()->maximum() ? 0 : bareAt + 100;
        const auto a = Clock::now();
        column.verticalScrollBar()->setValue(cardsAt);
        column.viewport()->repaint();
        const auto b = Clock::now();
        bare.verticalScrollBar()->setValue(bareAt);
        bare.viewport()->repaint();
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "cards_us", "bare_us", 2.0);
}

void monthSlide(benchmark::State& state)
{
    MonthCalendarView calendar(CalendarMonth{2026, 3}, CalendarMonth::Day::fromYearMonthDay(2026, 3, 5));
    calendar.resize(720, 440);
    calendar.show();
    QCoreApplication::processEvents();
    // The slide stays mid-way: no events run while it is timed.
    calendar.moveTo(CalendarMonth{2026, 4});
    const QPixmap from = calendar.gridPicture(CalendarMonth{2026, 3});
    const QPixmap to = calendar.gridPicture(CalendarMonth{2026, 4});
    QImage target(calendar.size(), QImage::Format_ARGB32_Premultiplied);
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        calendar.repaint();
        const auto b = Clock::now();
        {
            QPainter painter(&target);
            painter.fillRect(target.rect(), Qt::white);
            painter.setOpacity(0.5);
            painter.drawPixmap(QPoint(-180, 90), from);
            painter.drawPixmap(QPoint(180, 90), to);
        }
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "slide_us", "bare_us", 2.0);
}

BENCHMARK(cardsScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(monthSlide)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
