// One HTTP connection: its thread reads one request within the read
// time-outs, has it parsed, hands it to the server and closes the connection.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "ZOR_Sync.h"
#include "ZOR_ThreadObj.h"
#include "ZOR_Types.h"

class ZOR_HttpRequest;
class ZOR_HttpServer;
class ZOR_VirtualTcpSock;

class ZOR_HttpAgent : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kHeaderBufferSize = 10240;
    static constexpr uint32_t kBodyPieceSize = 10240;

    // Takes the socket.
    ZOR_HttpAgent(ZOR_HttpServer* server, ZOR_VirtualTcpSock* sock);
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

protected:
    // The header into buf (NUL-terminated); *headerLen includes CR LF CR LF.
    int ReadHttpHeader(char* buf, uint32_t size, uint32_t* received, uint32_t* headerLen);
    // Reads until total bytes of the request are in body.
    int ReadHttpPostData(std::vector<char>* body, uint32_t total, uint32_t* received);

private:
    int Serve();
    void Linger();
    int ReadRequest(ZOR_HttpRequest* request);
    // Waits for data until the deadline (steady clock, ms); 1 when readable.
    int WaitUntil(uint64_t deadline);
    int SendText(const char* text);
    void CloseSocket();

    uint32_t m_id = ZOR_INVALID_ID;
    ZOR_Event m_go{0, 0};
    std::mutex m_sockLock;  // the destructor's shutdown against the thread's close
    ZOR_VirtualTcpSock* m_sock;
    ZOR_HttpServer* m_server;
    std::atomic<int> m_working{1};
};
