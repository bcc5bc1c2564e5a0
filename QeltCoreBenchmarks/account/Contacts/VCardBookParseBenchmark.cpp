// Reading the largest phone book that is read (20,000 cards, Cyrillic names, folded
// lines, a quoted-printable name every tenth card) against a bare UTF-8 decode and
// split into lines of the same bytes, in the same run: each iteration times both, and
// the median of the per-iteration ratios is the "ratio" counter (bound 3x).

#include "Contacts/VCardBook.h"

#include <benchmark/benchmark.h>

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

QByteArray largestBook()
{
    QByteArray out;
    for (int i = 0; i < VCardBook::maxCards; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        if (i % 10 == 0)
            out += "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=90=D0=BD=D0=BD=D0=B0 " + n + "\r\n";
        else
            out += "FN:Анна Петрова-Смирнова " + n + "\r\nN:Петрова-Смирнова;Анна;Ивановна;;\r\n";
        out += "TEL;TYPE=CELL:+7 900 " + n.rightJustified(7, '0') + "\r\n";
        if (i % 3 == 0)
            out += "item1.TEL;TYPE=HOME:8 (495) 123-\r\n 45-" + n.right(2).rightJustified(2, '0') + "\r\n";
        out += "NOTE:Соседка по даче\\, звонить после шести\r\nEND:VCARD\r\n";
    }
    return out;
}

void vcardBookParse(benchmark::State& state)
{
    const QByteArray book = largestBook();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(book);
        const QList<QStringView> lines = QStringView(text).split(u'\n');
        benchmark::DoNotOptimize(lines.size());
        const auto b = Clock::now();
        const std::vector<PhoneBookEntry> entries = VCardBook::parse(book);
        benchmark::DoNotOptimize(entries.size());
        const auto c = Clock::now();
        ratios.push_back(std::chrono::duration<double>(c - b).count() / std::chrono::duration<double>(b - a).count());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["bound"] = 3;
    state.counters["bytes"] = double(book.size());
}

} // namespace

BENCHMARK(vcardBookParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
