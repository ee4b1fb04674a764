/*
 * Copies a protocol record to and from a configuration object under matching field names, with the
 * name passing through the length cut.
 */
#include "monitors/protocols/ZOR_KvlProtocol.h"
#include "config/ZOR_ConfigObj.h"
#include "text/ZOR_Utf8.h"

void ZOR_KvlProtocol::SetName(const std::string& name) { Name = ZOR_Utf8Cut(name, kMaxName); }

int ZOR_KvlProtocol::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Id", Id);
    obj->AddField("Name", Name);
    obj->AddField("ServiceFlags", ServiceFlags);
    obj->AddField("ProviderFlags", ProviderFlags);
    obj->AddField("Version", Version);
    obj->AddField("AddressFamily", AddressFamily);
    obj->AddField("SocketType", SocketType);
    obj->AddField("SecurityScheme", SecurityScheme);
    return 1;
}

// A null object counts as success and leaves the record untouched, while Serialize fails on it.
int ZOR_KvlProtocol::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 1;
    obj->GetField("Id", &Id);
    std::string name;
    // Goes through SetName, so a stored name longer than kMaxName is cut here too.
    if (obj->GetField("Name", &name)) SetName(name);
    obj->GetField("ServiceFlags", &ServiceFlags);
    obj->GetField("ProviderFlags", &ProviderFlags);
    obj->GetField("Version", &Version);
    obj->GetField("AddressFamily", &AddressFamily);
    obj->GetField("SocketType", &SocketType);
    obj->GetField("SecurityScheme", &SecurityScheme);
    return 1;
}
