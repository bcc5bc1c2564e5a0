#include "OutboxFakes.h"
