#include "platform/link_port.h"
