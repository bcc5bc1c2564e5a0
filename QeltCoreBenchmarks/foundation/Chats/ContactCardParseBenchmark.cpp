// Reading the largest vCard that is read at all (65,536 bytes, 1,024 lines, eight phones,
// a quoted-printable name) against a bare UTF-8 decode and split into lines of the same
// bytes, in the same run: each iteration times both, and the median of the per-iteration
// ratios is the "ratio" counter (bound 3x).

#include "Chats/ContactCard110.h"

#include <benchmark/benchmark.h>

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

QByteArray largestCard()
{
    QByteArray out = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                     "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=90=D0=BD=D0=BD=D0=B0 =D0=9F=D0=B5=D1=82=D1=80="
                     "\r\n=D0=BE=D0=B2=D0=B0\r\nN:Петрова;Анна;;;\r\n";
    for (int i = 0; i < 8; ++i)
        out += "item" + QByteArray::number(i) + ".TEL;TYPE=CELL:tel:+7 900 000-00-0" + QByteArray::number(i) + "\r\n";
    const QByteArray end = "END:VCARD\r\n";
    // Notes fill the rest: 1,024 lines in all (the last one empty, after the final break)
    // and exactly 65,536 bytes.
    const int notes = 1'024 - 15;
    for (int i = 0; i < notes; ++i)
        out += "NOTE:заметка " + QByteArray::number(i) + "\r\n";
    const qsizetype missing = 65'536 - out.size() - end.size();
    if (missing > 0)
        out.insert(out.indexOf("NOTE:") + 5, QByteArray(missing, 'x'));
    out += end;
    return out;
}

void contactCardParse(benchmark::State& state)
{
    const QByteArray bytes = largestCard();
    if (bytes.size() != 65'536 || !ContactCard110::parse(bytes)) {
        state.SkipWithError("the card is not the largest readable one");
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        const QList<QStringView> lines = QStringView(text).split(u'\n');
        benchmark::DoNotOptimize(lines.size());
        const auto b = Clock::now();
        const std::optional<ContactCard110> card = ContactCard110::parse(bytes);
        benchmark::DoNotOptimize(card);
        const auto c = Clock::now();
        ratios.push_back(std::chrono::duration<double>(c - b).count() / std::chrono::duration<double>(b - a).count());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["bound"] = 3;
}

} // namespace

BENCHMARK(contactCardParse)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
