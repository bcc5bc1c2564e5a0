#pragma once
// The text scale of the application: five fixed steps, stored as their text.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

struct TextScale {
    // The preference key of the stored text scale.
    static inline const QString storageKey = QStringLiteral("text_scale");

    double value = 1.0;

    static const std::array<double, 5>& values();
    static const QStringList& labels();
    static const std::array<TextScale, 5>& all();
    // 1.0.
    static TextScale defaultValue() { return TextScale{1.0}; }
    // The step closest to the value; on a tie the larger step, and for a value that is
    // no number or infinite 1.5.
    static TextScale fromNearest(double value);
    // The step at the index, clamped to 0...4.
    static TextScale fromIndex(int index);
    // The step of a stored text: blanks at both ends trimmed, then a whole C-locale
    // number (no "x", so no hexadecimal form) that is exactly one of the steps.
    static std::optional<TextScale> fromStoredValue(const std::optional<QString>& text);

    // A value that is no step counts as the normal one, 1.0.
    int index() const;
    QString label() const;
    QString storedValue() const;

    friend bool operator==(const TextScale&, const TextScale&) = default;
};

} // namespace qelt
