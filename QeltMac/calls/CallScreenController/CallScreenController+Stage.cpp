// The view state the participant stage keeps in the screen's controller (the swapped
// picture-in-picture) and the messages it shows through the host.

#include "CallScreenController/CallScreenController.h"

namespace qelt {

void CallScreenController::setPipSwapped(bool swapped)
{
    if (swapped == m_pipSwapped)
        return;
    m_pipSwapped = swapped;
    Q_EMIT changed();
}

void CallScreenController::showMessage(const QString& text)
{
    if (m_host.showMessage)
        m_host.showMessage(text);
}

} // namespace qelt
