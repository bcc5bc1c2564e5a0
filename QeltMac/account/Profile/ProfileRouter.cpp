#include "Profile/ProfileRouter.h"

namespace qelt {

void ProfileRouter::setOpen(bool open)
{
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    Q_EMIT isOpenChanged(open);
}

} // namespace qelt
