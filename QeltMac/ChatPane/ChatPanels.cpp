/*
 * Stores the info-column flag and announces real changes only.
 */
#include "ChatPane/ChatPanels.h"

namespace qelt {

void ChatPanels::setInfoOpen(bool open)
{
    if (m_infoOpen == open)
        return;
    m_infoOpen = open;
    Q_EMIT infoOpenChanged(open);
}

} // namespace qelt
