// The rules a stored user configuration keeps, one row each: what a route
// refuses (its check) and how a load mends a file that breaks it (the value
// set to its default, or the item disabled, each mend logged). The routes'
// check of a whole configuration and the load both read these rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "model/ZOR_KvlConfigParts.h"

class ZOR_IxoConfig;

struct tagKVL_STORED_RULE {
    const char* name;
    // 1 when config keeps the rule where it differs from stored (may be NULL);
    // else 0 with the reason.
    int (*check)(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message);
    // Mends each value of config that breaks the rule and logs it: the count mended.
    uint32_t (*mend)(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig* product);
};

class ZOR_KvlStoredRules {
public:
    static constexpr uint16_t kDefaultSmtpPort = 25;
    // A stored SMTP port: 0 is no port.
    static int StoredSmtpPort(uint16_t port, std::string* message);
    // A custom port while its flag is set: 0 is no port. label names it
    // ("control", "web access").
    static int CustomPort(int used, uint16_t port, const char* label, std::string* message);

    static const tagKVL_STORED_RULE* Rows(size_t* count);
    // Every row's check.
    static int Check(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message);
    // Every row's mend: the count mended.
    static uint32_t Mend(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig* product);
};
