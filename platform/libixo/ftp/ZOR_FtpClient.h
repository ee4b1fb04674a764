// FTP client: one control connection, login, binary type, and a passive data
// connection per transfer. Uploads and downloads files (with progress), uploads
// memory, deletes remote files, changes and reads the remote folder, and moves
// a configuration object to and from the server as an enciphered file.
// Replies are read as whole lines and whole multi-line replies; every argument
// sent is refused when it holds CR or LF. The replies still owed are counted:
// a failed transfer reads its final reply, a command first waits for a reply
// still owed, and while one is missing commands are refused rather than
// paired with the wrong answer. A download is whole only
// when the data connection ends at the announced size. Used by one thread at
// a time.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "ftp/ZOR_FtpProgress.h"
#include "ftp/ZOR_FtpReplyReader.h"

class ZOR_ConfigObj;
class ZOR_File;
class ZOR_PartFile;
class ZOR_TcpSock;

class ZOR_FtpClient : public ZOR_Object {
public:
    static constexpr uint16_t kDefaultPort = 21;
    static constexpr uint32_t kFilePiece = 20480;  // local file reads and writes
    static constexpr uint32_t kNetPiece = 4096;    // data connection reads and writes
    static constexpr size_t kMaxCommandLine = 4096;
    static constexpr size_t kMaxName = 255;  // host, user, password
    static constexpr size_t kMaxRemoteDir = 4095;
    static constexpr uint32_t kDataWaitSlice = 250;  // ms between stop checks on a silent data connection

    ZOR_FtpClient();
    ~ZOR_FtpClient() override;
    ZOR_FtpClient(const ZOR_FtpClient&) = delete;
    ZOR_FtpClient& operator=(const ZOR_FtpClient&) = delete;

    int Connect(const char* host, const char* user, const char* password);
    int Disconnect();
    int SetRemoteDir(const char* dir);
    int GetCurrentDir(char* buf, uint32_t size);
    int Delete(const char* remoteName);
    // bytes, percent and rate (kilobytes per second) may each be NULL.
    int GetFile(const char* localPath, const char* remoteName, uint64_t* bytes, uint32_t* percent, double* rate);
    int PutFile(const char* localPath, const char* remoteName, uint64_t* bytes, uint32_t* percent, double* rate);
    int PutFile(const void* buffer, uint64_t length, const char* remoteName);
    int GetConfig(const char* remoteName, const char* key, ZOR_ConfigObj* config);
    int PutConfig(const char* remoteName, const char* key, ZOR_ConfigObj* config);

    // The same transfers reporting to a progress object, which may also stop them.
    int GetFile(const char* localPath, const char* remoteName, ZOR_FtpProgress* progress);
    int PutFile(const char* localPath, const char* remoteName, ZOR_FtpProgress* progress);

    // How long each reply may take (ZOR_INFINITE, the default: no limit); it also
    // bounds each wait of a data connection.
    uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(uint32_t ms) { m_replyTimeout = ms; }
    // The server's control port (21 unless set).
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }
    int IsConnected() const { return m_connected; }

protected:
    // One whole reply: its text (line ends included) and its code.
    int ReadReply(std::string* reply, uint32_t* code);
    // Sends "word[ arg]\r\n"; with wait set reads the reply's code.
    int SendCommand(const char* word, const char* arg, uint32_t* code, int wait);
    // Sends and reads the reply's text as well.
    int SendCommand(const char* word, const char* arg, uint32_t* code, std::string* reply);
    int SetPassiveMode(uint16_t* port);
    // Exactly length bytes; a running transfer's stop request ends the wait.
    int ReadBuffer(ZOR_TcpSock* sock, void* buf, uint32_t length);
    // Up to length bytes, fewer when the data connection ends first (*got).
    int ReadData(ZOR_TcpSock* sock, void* buf, uint32_t length, uint32_t* got);
    // 1 when the data connection ends here; a further byte fails the transfer.
    int ReadDataEnd(ZOR_TcpSock* sock, const char* op, const char* remoteName, uint64_t size);
    int WriteBuffer(ZOR_TcpSock* sock, const void* buf, uint64_t length);
    // SIZE of a remote file, read as 64 bits.
    int GetRemoteSize(const char* remoteName, uint64_t* size);

private:
    // Passive mode and a connected data socket; the messages name the operation.
    int OpenDataConnection(const char* op, std::unique_ptr<ZOR_TcpSock>* data);
    bool KeepWaiting(uint32_t err, double idleMs) const;
    // RETR, accepted up to code 150; the messages name the operation.
    int BeginRetrieve(const char* op, const char* remoteName, const char* errorText);
    // Closes the data connection and reads the transfer's last reply.
    int FinalReply(std::unique_ptr<ZOR_TcpSock>* data, uint32_t* code);
    // A failed transfer: closes the data connection and reads the replies the
    // server still owes; always 0.
    int Abandon(std::unique_ptr<ZOR_TcpSock>* data);
    // ALLO then STOR; the messages name the operation.
    int BeginStore(const char* op, const char* remoteName, uint64_t length, const char* alloText, const char* storText);
    int UploadBuffer(const char* op, const void* buffer, uint64_t length, const char* remoteName, const char* alloText,
                     const char* failText);
    int ReceiveFile(ZOR_PartFile* file, ZOR_TcpSock* data, const char* remoteName, uint64_t size,
                    ZOR_FtpProgress* progress, double* rate);
    int SendFile(ZOR_File* file, ZOR_TcpSock* data, const char* remoteName, uint64_t size, ZOR_FtpProgress* progress,
                 uint64_t* sent, double* rate);
    int WaitForReply(std::chrono::steady_clock::time_point start, uint32_t* err);
    void DropLateReplies();
    // Reads the replies still owed, each within the reply time-out; 1 when none is.
    int CatchUp();
    void ReleaseControl();

    int m_connected = 0;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    std::string m_remoteDir;
    uint32_t m_replyTimeout;
    uint16_t m_port = kDefaultPort;
    std::unique_ptr<ZOR_TcpSock> m_control;
    ZOR_FtpReplyReader m_reader;
    uint32_t m_owed = 0;                    // replies the server still owes; commands wait until none is
    ZOR_FtpProgress* m_transfer = nullptr;  // the running transfer's, which may ask to stop
};
