#pragma once
// The contact cards of vCard files the feed shows: a card read before comes at once,
// else none while it is read and `changed` once it is there or could not be read.
// Without a source a vCard file shows as a file. Main thread.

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

    // None by default.
    static FeedContactCards* current();
    static void setCurrent(FeedContactCards* cards);

    // The card an attachment shows: the one its own fields give, else its vCard file's
    // once the current source has read it.
    static std::optional<ContactCard110> of(const Attachment& attachment);
    // Whether the attachment shows as a contact card (read or not yet): one with a card
    // of its own, or a vCard file while a source reads them.
    static bool shows(const Attachment& attachment);
    // The current source could not read the attachment's card.
    static bool failedToRead(const Attachment& attachment);

Q_SIGNALS:
    // A card came, or a read failed.
    void changed();
};

} // namespace qelt
