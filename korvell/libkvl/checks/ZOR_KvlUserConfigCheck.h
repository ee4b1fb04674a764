// The check of a whole user configuration that replaces the stored one:
// settings, monitors, periodic jobs and actions, each by its own field
// check, and no two items of one name or one id. A check gives 1 for a good
// configuration; 0 with a message that names the item, the field and the value.
#pragma once
#include <string>
#include "model/ZOR_KvlConfigParts.h"

class ZOR_KvlUserConfigCheck {
public:
    // Every field of config, beside stored (may be NULL). What stored holds
    // unchanged passes: it was taken before (an older file's values load and
    // go back as they are).
    static int UserConfig(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message);
    // No two monitors, periodic jobs or actions of one name or one id.
    static int UniqueItems(const ZOR_KvlConfigParts& config, std::string* message);
};
