/*
 * Holds one package's texts within their byte limits, whether they come from a scan through
 * SetTexts or from a saved state through Deserialize, and writes them out under the same field
 * names.
 */
#include "monitors/software/ZOR_KvlSft.h"
#include "config/ZOR_ConfigObj.h"
#include "text/ZOR_Utf8.h"

void ZOR_KvlSft::SetTexts(const std::string& name, const std::string& displayName, const std::string& uninstallString) {
    Name = ZOR_Utf8Cut(name, kMaxName);
    DisplayName = ZOR_Utf8Cut(displayName, kMaxName);
    UninstallString = ZOR_Utf8Cut(uninstallString, kMaxUninstallString);
}

int ZOR_KvlSft::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Id", Id);
    obj->AddField("Name", Name);
    obj->AddField("DisplayName", DisplayName);
    obj->AddField("UninstallString", UninstallString);
    return 1;
}

// A null object counts as nothing to read and gives 1, while Serialize gives 0 for it. Texts are
// cut again here because a saved state may hold longer ones than SetTexts would store.
int ZOR_KvlSft::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 1;
    obj->GetField("Id", &Id);
    std::string text;
    if (obj->GetField("Name", &text)) Name = ZOR_Utf8Cut(text, kMaxName);
    if (obj->GetField("DisplayName", &text)) DisplayName = ZOR_Utf8Cut(text, kMaxName);
    if (obj->GetField("UninstallString", &text)) UninstallString = ZOR_Utf8Cut(text, kMaxUninstallString);
    return 1;
}
