/*
 * Asks the running systemd over the system bus for its loaded units and reduces their active
 * states to the service state codes. Small owner types release the bus, reply and error on each
 * return path. Callers check IsAvailable first and use the map only when Read returns 1.
 */
#include "host/ZOR_SystemdState.h"
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <memory>
#include "host/ZOR_ServiceData.h"
#include "os/ZOR_Path.h"

namespace {

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};

// Frees the error's contents at scope exit; copying is barred so that they are not freed twice.
class BusError {
public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&m_error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    sd_bus_error* Get() { return &m_error; }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

}  // namespace

// The bus describes the live system, so its states do not apply when the host root is another
// folder.
int ZOR_SystemdState::IsAvailable() { return ZOR_GetHostRoot() == "/" && sd_booted() > 0 ? 1 : 0; }

uint32_t ZOR_SystemdState::StateOf(const std::string& activeState) {
    if (activeState == "active" || activeState == "reloading" || activeState == "refreshing")
        return ZOR_SERVICE_RUNNING;
    if (activeState == "activating") return ZOR_SERVICE_START_PENDING;
    if (activeState == "deactivating") return ZOR_SERVICE_STOP_PENDING;
    // Other states, such as "inactive" and "failed", count as stopped.
    return ZOR_SERVICE_STOPPED;
}

int ZOR_SystemdState::Read(std::map<std::string, uint32_t>* states) {
    if (!states) return 0;
    states->clear();
    sd_bus* rawBus = nullptr;
    if (sd_bus_open_system(&rawBus) < 0) return 0;
    std::unique_ptr<sd_bus, BusUnref> bus(rawBus);
    BusError error;
    sd_bus_message* rawReply = nullptr;
    if (sd_bus_call_method(bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "ListUnits", error.Get(), &rawReply, "") < 0)
        return 0;
    std::unique_ptr<sd_bus_message, MessageUnref> reply(rawReply);
    if (sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) return 0;
    for (;;) {
        const char *name = nullptr, *description = nullptr, *load = nullptr, *active = nullptr, *sub = nullptr,
                   *following = nullptr, *jobType = nullptr;
        const char *path = nullptr, *jobPath = nullptr;
        uint32_t jobId = 0;
        // The strings point into the reply and live only as long as it does; the map stores a copy
        // of the name. A result of 0 marks the end of the array.
        int r = sd_bus_message_read(reply.get(), "(ssssssouso)", &name, &description, &load, &active, &sub, &following,
                                    &path, &jobId, &jobType, &jobPath);
        // Units read so far stay in the map, so a result of 0 means it may be incomplete.
        if (r < 0) return 0;
        if (r == 0) break;
        if (name && active) (*states)[name] = StateOf(active);
    }
    return 1;
}
