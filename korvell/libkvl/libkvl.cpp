#include "libkvl.h"
