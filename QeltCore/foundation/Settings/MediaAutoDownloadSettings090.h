#pragma once
// The user's auto-download policy, kept in the preferences: loaded once (any fault in
// the stored form loads the default policy whole, nothing is written back), changed one
// profile's rule at a time, stored before it is published. Main thread.

#include "Media/MediaAutoDownload090.h"

#include <QtCore/QObject>

namespace qelt {

class UserDefaults;

class MediaAutoDownloadSettings090 final : public QObject {
    Q_OBJECT
public:
    explicit MediaAutoDownloadSettings090(UserDefaults& defaults, QObject* parent = nullptr);

    const MediaAutoDownloadPolicy090& policy() const { return m_policy; }
    // An unsupported limit becomes 5; a rule equal to the current one changes nothing.
    void set(const MediaAutoDownloadRule090& rule, MediaAutoDownloadProfile090 profile);

Q_SIGNALS:
    void policyChanged(const qelt::MediaAutoDownloadPolicy090& policy);

private:
    UserDefaults& m_defaults;
    MediaAutoDownloadPolicy090 m_policy;
};

} // namespace qelt
