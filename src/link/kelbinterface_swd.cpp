#include "kelbinterface.h"

#include "commands.h"
#include "utility.h"
