#pragma once
// What one family's tree settings page sees of its settings store: the preferences and the
// busy flag with their change signal, and the saves it starts, which return at once; a
// failed save arrives as the page's notice (the store has restored the saved values by
// then). The port's jobs end with it. Main thread only.

#include "Trees/FamilyPrefs.h"

#include <QtCore/QObject>

#include <memory>

namespace qelt {

class FamilySettingsStore;
class TaskOwner;

class FamilySettingsPort final : public QObject {
    Q_OBJECT
public:
    // The longest side a background picture is prepared to.
    static const int backgroundMaxSide;

    explicit FamilySettingsPort(std::shared_ptr<FamilySettingsStore> store);
    ~FamilySettingsPort() override;

    const FamilyPrefs& prefs() const;
    bool isBusy() const;

    void setVisibility(qint64 kolen);
    void clearBackground();
    // Only shown until committed.
    void previewLighten(double value);
    void commitLighten(double value);
    // The prepared picture at the path; the file goes once the upload has ended either way.
    void setBackground(const QString& path);

Q_SIGNALS:
    void prefsChanged();
    void isBusyChanged();
    void notice(const QString& text);

private:
    std::shared_ptr<FamilySettingsStore> m_store;
    std::unique_ptr<TaskOwner> m_tasks;
};

} // namespace qelt
