#pragma once
// What one family's tree settings page sees of its settings: the preferences and the busy
// flag with their change signals, and the saves it starts, which return at once; a failed
// save arrives as the page's notice (the saved values are shown again by then). The
// settings model implements it over the family's settings store. Main thread only.

#include "Trees/FamilyPrefs.h"

#include <QtCore/QObject>

namespace qelt {

class FamilySettingsPort : public QObject {
    Q_OBJECT
public:
    // The longest side a background picture is prepared to.
    static constexpr int backgroundMaxSide = 1600;

    using QObject::QObject;
    ~FamilySettingsPort() override;

    virtual const FamilyPrefs& prefs() const = 0;
    virtual bool isBusy() const = 0;

    virtual void setVisibility(qint64 kolen) = 0;
    virtual void clearBackground() = 0;
    // Only shown until committed.
    virtual void previewLighten(double value) = 0;
    virtual void commitLighten(double value) = 0;
    // The prepared picture at the path; the file goes once the upload has ended either way.
    virtual void setBackground(const QString& path) = 0;

Q_SIGNALS:
    void prefsChanged();
    void isBusyChanged();
    void notice(const QString& text);
};

} // namespace qelt
