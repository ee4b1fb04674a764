#include "libixo.h"
