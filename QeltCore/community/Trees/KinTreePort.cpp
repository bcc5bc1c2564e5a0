#include "Trees/KinTreePort.h"

namespace qelt {

KinTreePort::~KinTreePort() = default;

} // namespace qelt
