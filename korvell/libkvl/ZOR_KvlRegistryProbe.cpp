/*
 * Forwards key lookups to one process-wide atomic function pointer; until one is set, or after a
 * null, the answer is 0.
 */
#include "ZOR_KvlRegistryProbe.h"
#include <atomic>

namespace {

int NoKeyExists(uint32_t, const char*) { return 0; }

std::atomic<ZOR_KvlRegistryProbe::KeyProbe> g_probe{&NoKeyExists};

}  // namespace

void ZOR_KvlRegistryProbe::SetKeyProbe(KeyProbe probe) { g_probe.store(probe ? probe : &NoKeyExists); }

int ZOR_KvlRegistryProbe::IsKeyExists(uint32_t root, const char* path) { return g_probe.load()(root, path); }
