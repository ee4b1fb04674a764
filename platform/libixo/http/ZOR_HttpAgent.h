// One HTTP request whose bytes have all arrived: its thread parses the body,
// hands the request to the server (or answers 400 to a bad one), sends the
// answer and closes the connection. An answer that must wait goes back to
// the server with its connection (parked), and a later agent sends it.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include "core/ZOR_Sync.h"
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_Types.h"
#include "http/ZOR_HttpConnection.h"

class ZOR_HttpResource;
class ZOR_HttpServer;

class ZOR_HttpAgent : public ZOR_ThreadObj {
public:
    // Bodies from this size on have their memory given back to the system
    // when the request ends, with what the parsed request held.
    static constexpr uint32_t kTrimAfter = 1u << 20;

    // Takes the connection, whose state is ready or bad.
    ZOR_HttpAgent(ZOR_HttpServer* server, std::unique_ptr<ZOR_HttpConnection> connection);
    ~ZOR_HttpAgent() override;

    int SetId(uint32_t id) {
        m_id = id;
        return 1;
    }
    uint32_t GetId() const { return m_id; }
    // Lets the thread go on to the socket.
    int Start() { return m_go.Set(); }
    // 0 once the thread has closed its connection.
    int IsWorking() const { return m_working.load(); }
    void SetDone();

    uint32_t ThreadFunc() override;

private:
    // true when the connection was answered here; false when it was parked.
    bool Serve();
    // Has the server handle the request (resume: see ZOR_HttpResource); the same.
    bool Handle(uint64_t resume);
    void Park(std::unique_ptr<ZOR_HttpResource> answer);
    void Linger();
    // Waits for data until the deadline (steady clock, ms); 1 when readable.
    int WaitUntil(uint64_t deadline);
    int SendBare(const char* status);
    void CloseConnection();

    uint32_t m_id = ZOR_INVALID_ID;
    ZOR_Event m_go{0, 0};
    std::mutex m_lock;  // the destructor's shutdown against the thread's close
    std::unique_ptr<ZOR_HttpConnection> m_connection;
    ZOR_HttpServer* m_server;
    std::atomic<int> m_working{1};
};
