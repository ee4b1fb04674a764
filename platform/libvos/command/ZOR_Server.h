// A listening command server whose requests are routed by command name to
// member functions of an owner (normally the server itself).
#pragma once
#include "command/ZOR_CommandTable.h"
#include "command/ZOR_Message.h"
#include "command/ZOR_VirtualCmdServer.h"
#include "core/ZOR_Report.h"

template <class Owner>
class ZOR_Server : public ZOR_VirtualCmdServer {
public:
    using Handler = typename ZOR_CommandTable<Owner>::Handler;

    ZOR_Server(uint16_t port, uint32_t* err) : ZOR_VirtualCmdServer(port, err) {}
    ZOR_Server(const char* address, uint16_t port, uint32_t* err) : ZOR_VirtualCmdServer(address, port, err) {}
    ~ZOR_Server() override { Stop(); }

    // Registration happens before Lock starts the listener; the table is read-only afterwards.
    int RegisterCommand(const char* name, Handler handler) {
        if (!handler) {
            ZOR_GetReportFunction("ZOR_Server", __LINE__)(ZOR_LEVEL_ERROR, "Invalid callback function !!!");
            return 0;
        }
        return m_table.Add(name, handler);
    }

    int Dispatch(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) override {
        const char* command = request->GetCommand();
        Handler handler = m_table.Find(command);
        if (!handler || !m_owner) {
            ZOR_GetReportFunction("ZOR_Server", __LINE__)(ZOR_LEVEL_ERROR, "Invalid command - %s", command);
            return 0;
        }
        return (m_owner->*handler)(client, request, reply);
    }

    const ZOR_CommandTable<Owner>& GetCommandTable() const { return m_table; }

protected:
    void SetOwner(Owner* owner) { m_owner = owner; }

private:
    Owner* m_owner = nullptr;
    ZOR_CommandTable<Owner> m_table;
};
