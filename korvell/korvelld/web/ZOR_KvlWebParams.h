// The parameters of a web console request's URL: the query parsed into
// fields, and the numbers and ids read from them. A number is decimal and
// whole, never read from leading digits.
#pragma once
#include <string>
#include "core/ZOR_Types.h"
#include "http/ZOR_HttpServer.h"

class ZOR_ConfigObj;

class ZOR_KvlWebParams {
public:
    // The query's "name=value" pairs into params; a pair without a name or
    // value is skipped.
    static void ParseQuery(const std::string& query, ZOR_ConfigObj* params);
    // 0 and *present false when absent or not a decimal number.
    static uint32_t Number(tagZOR_HTTP_WEB_DATA* wd, const char* name, bool* present);
    // True with the id when it is a decimal number.
    static bool Id(tagZOR_HTTP_WEB_DATA* wd, const char* name, uint32_t* id);
    // The parameter as it came, "0" when absent.
    static std::string IdText(tagZOR_HTTP_WEB_DATA* wd, const char* name);
};
