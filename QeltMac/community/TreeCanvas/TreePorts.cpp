/*
 * Gives the port's destructor an empty body, since it holds nothing to release.
 */
#include "TreeCanvas/TreePorts.h"

namespace qelt {

FormalTreePort::~FormalTreePort() = default;

} // namespace qelt
