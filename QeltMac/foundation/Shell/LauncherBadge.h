#pragma once
// The unread count on the program's launcher icon: the Unity launcher entry signal
// on the session bus, which the docks and task managers that show counts follow.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace qelt {

// The launcher's unread badge.
class LauncherBadgePort {
public:
    virtual ~LauncherBadgePort() = default;
    // A count below 1 removes the badge.
    virtual void setCount(qint64 count) = 0;
};

// "" below 1, the count up to 999, "999+" above.
QString dockBadgeText(qint64 count);

class LauncherBadge final : public LauncherBadgePort {
public:
    // The desktop entry's file name, "qelt.desktop".
    explicit LauncherBadge(QString desktopFile);
    void setCount(qint64 count) override;

    // The signal's properties for a count.
    static QVariantMap properties(qint64 count);
    QString appURI() const { return QStringLiteral("application://") + m_desktopFile; }

private:
    QString m_desktopFile;
};

} // namespace qelt
