#pragma once
// The text scale of the application: five fixed steps, stored as their text.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

struct TextScale {
    // The preference key of the stored text scale.
    static inline const QString storageKey = QStringLiteral("text_scale");

    double value = 1.0;

    static const std::array<TextScale, 5>& allCases();
    // 1.0.
    static TextScale defaultValue() { return TextScale{1.0}; }
    // The step closest to the value; on an exact tie the larger step.
    static TextScale fromNearest(double value);
    // The step of a stored text; none when the text is absent, holds an "x" in either
    // case or a blank anywhere, is no number or is not exactly one of the steps.
    static std::optional<TextScale> fromStoredValue(const std::optional<QString>& text);

    QString label() const;
    QString storedValue() const;

    friend bool operator==(const TextScale&, const TextScale&) = default;
};

} // namespace qelt
