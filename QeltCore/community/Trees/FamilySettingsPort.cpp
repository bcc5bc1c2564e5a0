/*
 * Gives the abstract port's destructor its one out-of-line definition.
 */
#include "Trees/FamilySettingsPort.h"

namespace qelt {

FamilySettingsPort::~FamilySettingsPort() = default;

} // namespace qelt
