#pragma once
// The contact cards of vCard files the feed shows: a card read before comes at once,
// else none while it is read and `changed` once it is there or could not be read.
// The container holds the application's source and hands it to each feed in its options;
// without a source a vCard file shows as a file. Main thread.

#include "Chats/Attachment.h"
#include "Chats/ContactCard110.h"

#include <QtCore/QObject>

#include <optional>

namespace qelt {

class FeedContactCards : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<ContactCard110> card(const Attachment& attachment) = 0;
    // The last read of the attachment's file found no card.
    virtual bool failed(const Attachment&) const { return false; }

    // The card an attachment shows: the one its own fields give, else its vCard file's
    // once `cards` has read it.
    static std::optional<ContactCard110> of(const Attachment& attachment, FeedContactCards* cards);
    // Whether the attachment shows as a contact card (read or not yet): one with a card
    // of its own, or a vCard file while a source reads them.
    static bool shows(const Attachment& attachment, const FeedContactCards* cards);
    // `cards` could not read the attachment's card.
    static bool failedToRead(const Attachment& attachment, const FeedContactCards* cards);

Q_SIGNALS:
    // A card came, or a read failed.
    void changed();
};

} // namespace qelt
