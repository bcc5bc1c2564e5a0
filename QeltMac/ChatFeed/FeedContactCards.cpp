/*
 * Resolves an attachment to a contact card, from its own fields first and then from one shared
 * source. The source is held by a guarded pointer, so once destroyed it counts as absent.
 */
#include "ChatFeed/FeedContactCards.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {
QPointer<FeedContactCards> g_cards;
} // namespace

FeedContactCards* FeedContactCards::current()
{
    return g_cards.data();
}

void FeedContactCards::setCurrent(FeedContactCards* cards)
{
    g_cards = cards;
}

std::optional<ContactCard110> FeedContactCards::of(const Attachment& attachment)
{
    if (std::optional<ContactCard110> own = attachment.contactCard110())
        return own;
    if (!ContactCard110::isContact(attachment) || !g_cards)
        return std::nullopt;
    return g_cards->card(attachment);
}

bool FeedContactCards::shows(const Attachment& attachment)
{
    // True for an unread vCard too, while of still returns nothing for it.
    return attachment.contactCard110() || (ContactCard110::isContact(attachment) && g_cards);
}

bool FeedContactCards::failedToRead(const Attachment& attachment)
{
    return !attachment.contactCard110() && g_cards && g_cards->failed(attachment);
}

} // namespace qelt
