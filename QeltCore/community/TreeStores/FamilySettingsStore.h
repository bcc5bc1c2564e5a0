#pragma once
// The store behind one family's tree settings page: the family's preferences shown
// at once and saved through the kin tree store, restored from the stored ones when a
// save fails. Main thread only.

#include "Trees/FamilyPrefs.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

namespace qelt {

class KinTreeStore;

class FamilySettingsStore final : public QObject {
    Q_OBJECT
public:
    // Reads the family's preferences once, now. Without the kin tree store (its sign-in
    // ended) every save fails as not signed in.
    FamilySettingsStore(KinTreeStore& kinTree, QString familyId, QObject* parent = nullptr);

    const QString& familyId() const { return m_familyId; }
    const FamilyPrefs& prefs() const { return m_prefs; }
    bool isBusy() const { return m_isBusy; }

    QCoro::Task<void> save(FamilyPrefs prefs);
    QCoro::Task<void> setVisibility(qint64 kolen);
    QCoro::Task<void> clearBackground();
    // Only shown: the next save of this store carries it.
    void previewLighten(double value);
    QCoro::Task<void> commitLighten(double value);
    // Uploads the prepared picture, then saves its address.
    QCoro::Task<void> setBackground(QString filePath);

Q_SIGNALS:
    void prefsChanged();
    void isBusyChanged();

private:
    void setPrefs(const FamilyPrefs& prefs);
    void setBusy(bool busy);
    FamilyPrefs stored() const;

    QPointer<KinTreeStore> m_kin;
    QString m_familyId;
    FamilyPrefs m_prefs;
    bool m_isBusy = false;
};

} // namespace qelt
