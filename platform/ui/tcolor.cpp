#include "platform/ui/tcolor.h"
