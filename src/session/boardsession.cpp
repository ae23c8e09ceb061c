#include "boardsession.h"
