/*
 * Turns a text scale into its index, label and stored text and back, by lookup in one table of
 * five steps. Reading goes from a number, an index or a text to a step; writing goes through
 * index(), which finds the step's row.
 */
#include "Appearance/TextScale.h"

#include "Appearance/RGBAColor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qelt {

namespace {
struct Step {
    double value;
    const char* label;
    const char* stored;
};
// Ascending order matters: fromNearest() resolves ties by position, and index() falls back to
// position 1. values() and all() repeat these numbers, so a changed step must change there too.
constexpr std::array<Step, 5> steps{{
    {0.9, "Мелкий", "0.9"},
    {1.0, "Обычный", "1.0"},
    {1.15, "Крупный", "1.15"},
    {1.3, "Очень крупный", "1.3"},
    {1.5, "Огромный", "1.5"},
}};
} // namespace

const std::array<double, 5>& TextScale::values()
{
    static constexpr std::array<double, 5> all{0.9, 1.0, 1.15, 1.3, 1.5};
    return all;
}

const QStringList& TextScale::labels()
{
    static const QStringList all = [] {
        QStringList list;
        for (const Step& step : steps)
            list.append(QString::fromUtf8(step.label));
        return list;
    }();
    return all;
}

const std::array<TextScale, 5>& TextScale::all()
{
    static const std::array<TextScale, 5> all{
        TextScale{0.9}, TextScale{1.0}, TextScale{1.15}, TextScale{1.3}, TextScale{1.5}};
    return all;
}

TextScale TextScale::fromNearest(double value)
{
    // For 1.2 the distance falls from 0.3 to 0.2 to 0.05 at 1.15; 1.3 is 0.1 away, so 1.15 stays.
    double best = steps[0].value;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // Only a strictly closer best stays, so ties and NaN move on to the larger step.
        if (!(std::abs(best - value) < std::abs(steps[i].value - value)))
            best = steps[i].value;
    }
    return TextScale{best};
}

TextScale TextScale::fromIndex(int index) { return TextScale{steps[std::size_t(std::clamp(index, 0, 4))].value}; }

std::optional<TextScale> TextScale::fromStoredValue(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString kept = trimmedWhitespace(*text);
    if (kept.isEmpty() || kept.contains(QLatin1Char('x'), Qt::CaseInsensitive))
        return std::nullopt;
    QByteArray bytes = kept.toLatin1();
    // Non-Latin-1 characters became "?": no number either way.
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    // std::from_chars takes no leading plus, hence the skip above; a second sign, as in "+-1", is
    // refused here.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    // Exact comparison works because "1.15" parses to the same double as the literal; "1.150"
    // matches too, 1.2 matches nothing.
    for (const Step& step : steps)
        if (step.value == value)
            return TextScale{value};
    return std::nullopt;
}

int TextScale::index() const
{
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].value == value)
            return int(i);
    return 1;
}

QString TextScale::label() const { return QString::fromUtf8(steps[std::size_t(index())].label); }

QString TextScale::storedValue() const { return QString::fromLatin1(steps[std::size_t(index())].stored); }

} // namespace qelt
