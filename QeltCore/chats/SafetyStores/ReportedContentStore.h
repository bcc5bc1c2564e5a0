#pragma once
// What the user reported on this computer (message, status, post, comment or person
// keys, oldest first, at most maxKeys), so that it stays hidden after a restart. The
// keys belong to one user: another user's sign-in empties them, a sign-out keeps them.
// The file "reported.json" is read and written on the given worker; what the store
// is told before the file has been read is applied over it once it has. Main thread only.

#include "Chats/ReportTarget.h"
#include "SafetyStores/SafetyDiskFile.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SerialQueue;

class ReportedContentStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxKeys = 1000;
    static inline const QString fileName = QStringLiteral("reported.json");

    // Without a folder (or worker) the store keeps no file.
    ReportedContentStore(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk,
                         QObject* parent = nullptr);
    ~ReportedContentStore() override;

    const QStringList& keys() const { return m_keys; }
    const QSet<QString>& set() const { return m_set; }
    const std::optional<QString>& userId() const { return m_userId; }
    bool holds(const QString& key) const { return m_set.contains(key); }
    bool isHidden(ReportTargetType type, const QString& id) const { return holds(ReportKeys::key(type, id)); }

    // No user changes nothing; the same owner writes nothing; another one starts empty.
    void setUser(const std::optional<QString>& userId);
    void hide(const ReportTarget& target);
    // Forgets the owner and the keys and deletes the file.
    void wipe();

    // The file has been read and every write so far has reached the disk (tests).
    QCoro::Task<void> settleDisk();

Q_SIGNALS:
    void keysChanged(const QSet<QString>& keys);
    // The file has been read and what was told before it applied (tests).
    void fileRead();

private:
    QCoro::Task<void> readFile();
    void whenRead(std::function<void()> step);
    void apply(QStringList keys);
    void persist();

    SafetyDiskFile m_file;
    std::shared_ptr<SerialQueue> m_disk;
    QStringList m_keys;
    QSet<QString> m_set;
    std::optional<QString> m_userId;
    bool m_read = false;
    std::vector<std::function<void()>> m_early;
};

} // namespace qelt
