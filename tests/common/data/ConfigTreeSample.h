// A configuration tree with every field kind, nested children, unnamed and
// empty names and awkward texts, for round-trip tests.
#pragma once
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"

// Builds a tree whose values sit where a reader or writer of configurations is likely to slip.
// Numbers reach past the signed range (4000000000 would turn into -294967296 as int32_t) or up to
// the uint64_t maximum, and a field with a null name stands beside one with an empty name. The
// string of every byte starts at 1, because a zero byte would cut it short when it serves as a C
// string name.
inline std::unique_ptr<ZOR_ConfigObj> MakeSampleTree() {
    auto root = std::make_unique<ZOR_ConfigObj>("IxoCfg");
    root->AddField("FileType", int32_t(2000));
    root->AddField("Name", "plain");
    root->AddField("Quoted 'name' \"x\"", "value with blanks, 'quotes' and \"more\"\n\r\t\x04 end");
    root->AddField("Port", uint16_t(9140));
    root->AddField("Count", uint32_t(4000000000u));
    root->AddField("Big", uint64_t(18446744073709551615ull));
    root->AddField("Negative", int32_t(-42));
    root->AddField("", "empty name");
    root->AddField("Empty", "");
    root->AddField(new ZOR_Field(ZOR_FIELD_STRING, nullptr, "no name"));
    std::string allBytes;
    for (int c = 1; c < 256; ++c) allBytes += char(c);
    root->AddField("All", allBytes);
    root->AddField(allBytes.c_str(), "name of every byte");
    ZOR_ConfigObj* monitors = root->AddConfigObj("Monitors");
    ZOR_ConfigObj* m = monitors->AddConfigObj("System Files");
    m->AddField("Id", uint32_t(1));
    m->AddConfigObj("Inputs")->AddField("C:\\Windows\\System32", "1");
    m->AddConfigObj("Empty child");
    monitors->AddConfigObj("")->AddField("x", uint16_t(0));
    root->AddField("After", "last");
    return root;
}
