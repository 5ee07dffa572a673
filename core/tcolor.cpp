#include "core/tcolor.h"
