// Makes, finds and releases the agent (the server-side ZOR_VirtualKorvell) of
// each command connection, by the connection's client id. Called from the
// connections' own threads: an implementation serialises its agent list.
#pragma once
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_VirtualKorvell;

class ZOR_KorvellVirtualFactory : public ZOR_Object {
public:
    ~ZOR_KorvellVirtualFactory() override = default;

    // The agent of a new connection (kept by the factory), or NULL.
    virtual ZOR_VirtualKorvell* CreateAgent(uint32_t clientId) = 0;
    virtual ZOR_VirtualKorvell* GetAgent(uint32_t clientId) = 0;
    // Forgets and deletes the agent; 0 for an unknown id.
    virtual int DeleteAgent(uint32_t clientId) = 0;
};
