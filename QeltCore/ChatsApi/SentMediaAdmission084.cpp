/*
 * Runs the admit callback if one is set; an unset or throwing callback counts as a refusal.
 */
#include "ChatsApi/SentMediaAdmission084.h"

namespace qelt {

bool SentMediaAdmission084::publishPrepared(const Publish& action) const
{
    if (!admit)
        return false;
    try {
        return admit(action);
    } catch (...) {
        return false;
    }
}

} // namespace qelt
