/*
 * Maps numbers and stored texts onto five fixed text scales, with one table supplying value, label
 * and stored form. Arbitrary numbers are rounded to the nearest step, whereas stored texts must
 * name a step exactly.
 */
#include "Appearance/TextScale.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {
struct Step {
    double value;
    const char* label;
    const char* stored;
};
constexpr std::array<Step, 5> steps{{
    {0.9, "Мелкий", "0.9"},
    {1.0, "Обычный", "1.0"},
    {1.15, "Крупный", "1.15"},
    {1.3, "Очень крупный", "1.3"},
    {1.5, "Огромный", "1.5"},
}};

// Exact comparison works because a decimal text such as "1.15" parses to the same double as the
// literal in the table.
const Step* stepOf(double value)
{
    for (const Step& step : steps)
        if (step.value == value)
            return &step;
    return nullptr;
}
} // namespace

// Repeats the values of the table above; the two must be changed together.
const std::array<TextScale, 5>& TextScale::allCases()
{
    static const std::array<TextScale, 5> all{
        TextScale{0.9}, TextScale{1.0}, TextScale{1.15}, TextScale{1.3}, TextScale{1.5}};
    return all;
}

TextScale TextScale::fromNearest(double value)
{
    // Without this check NaN would fail every comparison and stay at 0.9, and either infinity
    // would end at 1.5.
    if (!std::isfinite(value))
        return defaultValue();
    double best = steps[0].value;
    double bestDistance = std::abs(value - best);
    for (const Step& step : steps) {
        const double distance = std::abs(value - step.value);
        // Ascending order: "<=" lets the larger of two equally close steps win.
        if (distance <= bestDistance) {
            best = step.value;
            bestDistance = distance;
        }
    }
    return TextScale{best};
}

std::optional<TextScale> TextScale::fromStoredValue(const std::optional<QString>& text)
{
    if (!text || text->contains(QLatin1Char('x'), Qt::CaseInsensitive))
        return std::nullopt;
    // toDouble would skip surrounding blanks; a stored step is written without any.
    if (std::any_of(text->cbegin(), text->cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !stepOf(value))
        return std::nullopt;
    return TextScale{value};
}

QString TextScale::label() const
{
    const Step* step = stepOf(value);
    // A scale built by hand with another value shows as its plain number.
    return step ? QString::fromUtf8(step->label) : QString::number(value);
}

QString TextScale::storedValue() const
{
    const Step* step = stepOf(value);
    return step ? QString::fromLatin1(step->stored) : QString::number(value);
}

} // namespace qelt
