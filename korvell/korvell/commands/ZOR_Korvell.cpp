#include "commands/ZOR_Korvell.h"

// The product type is not known until the product configuration is loaded.
ZOR_Korvell::ZOR_Korvell() : m_config(ZOR_INVALID_ID), m_userConfig(&m_config), m_params("Params") { m_valid = 1; }

// Members go in reverse order: Params, the user configuration, the product configuration.
ZOR_Korvell::~ZOR_Korvell() = default;
