/*
 * Keeps one open flag for the whole process and signals it only when it really changes.
 */
#include "Profile/ProfileRouter.h"

namespace qelt {

ProfileRouter& ProfileRouter::shared()
{
    static auto* router = new ProfileRouter;
    return *router;
}

void ProfileRouter::setOpen(bool open)
{
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    Q_EMIT isOpenChanged(open);
}

} // namespace qelt
