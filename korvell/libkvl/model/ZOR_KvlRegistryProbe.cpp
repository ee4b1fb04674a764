/*
 * Forwards each key query to a replaceable function pointer, which is atomic, so it can be swapped
 * during queries, and is never null.
 */
#include "model/ZOR_KvlRegistryProbe.h"
#include <atomic>
#include "host/ZOR_Registry.h"

namespace {

int StoreKeyExists(uint32_t root, const char* path) { return ZOR_Registry::IsKeyExists(root, path); }

std::atomic<ZOR_KvlRegistryProbe::KeyProbe> g_probe{&StoreKeyExists};

}  // namespace

void ZOR_KvlRegistryProbe::SetKeyProbe(KeyProbe probe) { g_probe.store(probe ? probe : &StoreKeyExists); }

int ZOR_KvlRegistryProbe::IsKeyExists(uint32_t root, const char* path) { return g_probe.load()(root, path); }
