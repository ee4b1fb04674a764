// Free functions of the product library.
#pragma once
#include "ZOR_Types.h"
