#include "port/line_tables.h"
