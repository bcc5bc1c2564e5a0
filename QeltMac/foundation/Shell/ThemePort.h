#pragma once
// The colours in force as a view sees them: the palette, the chosen pair and the
// appearance setting, each announced as it changes, and the two choices a view makes.
// Main thread only.

#include "Appearance/Palette.h"
#include "Appearance/ThemeAppearance.h"
#include "Appearance/ThemePairs.h"

#include <QtCore/QObject>

#include <optional>

namespace qelt {

class ThemePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const Palette& palette() const = 0;
    virtual const ThemePair& pair() const = 0;
    virtual const Appearance& appearance() const = 0;
    // Moves when the server's list of themes may have changed.
    virtual int themeListRevision() const = 0;

    virtual void setAppearanceKind(ThemeMode mode) = 0;
    virtual void setSchedule(std::optional<DayTime> from, std::optional<DayTime> to) = 0;

Q_SIGNALS:
    void paletteChanged(const qelt::Palette& palette);
    void pairChanged(const qelt::ThemePair& pair);
    void appearanceChanged(const qelt::Appearance& appearance);
    void themeListRevisionChanged(int revision);
};

} // namespace qelt
