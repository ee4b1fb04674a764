// Free functions of the product platform.
#pragma once
#include "ZOR_Types.h"
