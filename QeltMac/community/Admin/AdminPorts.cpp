/*
 * Gives the abstract ports' destructors their definitions, all defaulted, outside the header.
 */
#include "Admin/AdminPorts.h"

namespace qelt {

AnnouncementsPort::~AnnouncementsPort() = default;
ModerationPort::~ModerationPort() = default;
AdminReportsPort::~AdminReportsPort() = default;
AdminConsolePort::~AdminConsolePort() = default;

} // namespace qelt
