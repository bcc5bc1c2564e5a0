#pragma once
// The contact cards of vCard files a chat shows, resolved once and kept for one owner
// (the open chat's sign-in). A check that finds the owner gone wipes every card, so
// nothing read under one sign-in is shown under another; failures are never kept, so
// the next resolution reads again. Main thread only.

#include "Chats/ContactCard110.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class MediaFiles;
class SerialQueue;

class ContactCardPresentation110 final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxCards = 256;

    using Check = std::function<bool()>;
    using Reader = std::function<QCoro::Task<std::optional<ContactCard110>>()>;

    // An empty owner serves nobody.
    ContactCardPresentation110(QString owner, Check isCurrent, QObject* parent = nullptr);

    const QString& owner() const { return m_owner; }
    const QHash<QString, ContactCard110>& cards() const { return m_cards; }
    // Keys in the order their cards were stored, oldest first.
    const QStringList& order() const { return m_order; }

    // What the admission says while the owner holds; otherwise false, and every card is dropped.
    bool allows(const Check& admission);
    // The stored card; never reads.
    std::optional<ContactCard110> card(const QString& key, const Check& admission);
    // The stored card, else the reader's, stored under the key unless the cache was
    // destroyed, or the owner or the admission stopped holding, while it read.
    QCoro::Task<std::optional<ContactCard110>> resolve(QString key, Check admission, Reader read);

    // Where the cards fetched from the server pass: "mac-contact110" in the temporary folder.
    static QString downloadFolder();
    // The reader of the card at a server address: fetched anew into `folder`, at most
    // ContactCard110::maxBytes, read and deleted at once; the media files' cache is neither
    // asked nor filled. A refused address, a failed or larger download or a file that holds
    // no card give none.
    static Reader mediaFileReader(MediaFiles& files, QString url, QString folder = downloadFolder());
    // The reader of the card in a file on this computer (an attachment not uploaded yet),
    // read on `worker`; nothing is fetched.
    static Reader localFileReader(QString path, SerialQueue& worker);

private:
    void wipe();

    QString m_owner;
    Check m_isCurrent;
    QHash<QString, ContactCard110> m_cards;
    QStringList m_order;
};

} // namespace qelt
