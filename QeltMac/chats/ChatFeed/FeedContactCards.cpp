/*
 * Settles which contact card an attachment shows: its own fields win, then, for a vCard file, what
 * the source has read; with no source, just an attachment's own card counts, and no read can have
 * failed.
 */
#include "ChatFeed/FeedContactCards.h"

namespace qelt {

std::optional<ContactCard110> FeedContactCards::of(const Attachment& attachment, FeedContactCards* cards)
{
    if (std::optional<ContactCard110> own = attachment.contactCard110())
        return own;
    if (!ContactCard110::isContact(attachment) || !cards)
        return std::nullopt;
    return cards->card(attachment);
}

bool FeedContactCards::shows(const Attachment& attachment, const FeedContactCards* cards)
{
    return attachment.contactCard110() || (ContactCard110::isContact(attachment) && cards);
}

bool FeedContactCards::failedToRead(const Attachment& attachment, const FeedContactCards* cards)
{
    return !attachment.contactCard110() && cards && cards->failed(attachment);
}

} // namespace qelt
