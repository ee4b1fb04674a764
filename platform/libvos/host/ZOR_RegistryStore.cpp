/*
 * Maps a path of key names to nested folders below a root's folder and keeps a key's values as
 * text lines in one file inside its folder. The public calls that touch the store check validity,
 * take the root's file lock, walk the path with Resolve or FindChild, and then read or rewrite the
 * key file as a whole. Changing a value is thus a read, an edit in memory and a replacement under
 * the exclusive lock, so two writers cannot lose each other's change. Names match without case, so
 * a lookup lists folders and compares decoded names instead of building the path directly.
 */
#include "host/ZOR_RegistryStore.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_FdGuard.h"
#include "host/ZOR_HostFile.h"
#include "host/ZOR_RegPath.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_FileLock.h"
#include "os/ZOR_NewFile.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_Hex.h"
#include "text/ZOR_StringStor.h"

namespace {

// The leading dot keeps this file's name apart from subkeys: IsKeyFolder skips dotted names, and
// EncodeName escapes a leading dot.
constexpr const char* kKeyFile = ".key";
// Must be the first line of a key file exactly; ReadKeyFile treats a file with another first line
// as holding no values.
constexpr const char* kKeyHeader = "KVLREG 1";

// The value of that name (without case), or end.
std::vector<tagZOR_REG_VALUE>::iterator FindValue(tagZOR_REG_KEY_DATA& data, const std::string& name) {
    return std::find_if(data.values.begin(), data.values.end(),
                        [&](const tagZOR_REG_VALUE& v) { return ZOR_RegNameEqual(v.name, name); });
}

// Any errno not listed, even 0, becomes access denied, so a failed call cannot come back as
// ZOR_REG_OK.
uint32_t ErrnoToRegError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return ZOR_REG_NOT_FOUND;
    case ENAMETOOLONG:
    case EINVAL: return ZOR_REG_INVALID_PARAM;
    default: return ZOR_REG_ACCESS_DENIED;
    }
}

std::string ToHex(const std::vector<unsigned char>& data) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        // High digit first: byte 0x4F gives 4 and then 15, written as "4f".
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

// Reverses ToHex: "4f" gives 4 << 4 | 15 = 79. Empty text succeeds with no bytes, so a value
// without data survives a round trip. On a bad digit, out may already hold the bytes before it, so
// use it only when the result is 1.
int FromHex(const std::string& text, std::vector<unsigned char>* out) {
    if (text.size() % 2) return 0;
    out->clear();
    out->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = ZOR_HexDigitValue(text[i]), lo = ZOR_HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return 0;
        out->push_back((unsigned char)(hi << 4 | lo));
    }
    return 1;
}

// Dotted folders are not keys, and plain files such as ".key" and ".lock" fail the type test.
int IsKeyFolder(const tagZOR_DIR_ENTRY& e) { return e.type == ZOR_ENTRY_DIR && !e.name.empty() && e.name[0] != '.'; }

}  // namespace

ZOR_RegistryStore::ZOR_RegistryStore(uint32_t root) : m_root(root) {
    // An unknown root returns before m_valid is set, and the public calls then answer
    // ZOR_REG_INVALID_PARAM.
    if (root >= ZOR_REG_ROOT_COUNT) return;
    m_rootDir = ZOR_JoinPath(GetStoreFolder(), ZOR_GetRegRootName(root));
    // Per-user keys get a folder named by the effective user id, for example "1000" below the
    // root's folder, and with it a lock file of their own.
    if (root == ZOR_HKCU) m_rootDir = ZOR_JoinPath(m_rootDir, std::to_string(geteuid()));
    m_valid = 1;
}

std::string ZOR_RegistryStore::GetStoreFolder() { return ZOR_HostPath("var/lib/korvell/registry"); }

// Makes a key name usable as one folder name. A '/' would split the path, and a leading '.' would
// hide the key from IsKeyFolder or form "..". So "a/b" becomes "a%2Fb" and ".net" becomes
// "%2Enet".
std::string ZOR_RegistryStore::EncodeName(const std::string& name) {
    std::string enc = ZOR_EncodeToken(name);  // '%' is always escaped, so the rules below reverse cleanly
    std::string out;
    for (char c : enc) out += (c == '/') ? std::string("%2F") : std::string(1, c);
    if (!out.empty() && out[0] == '.') out = "%2E" + out.substr(1);
    return out;
}

std::string ZOR_RegistryStore::DecodeName(const std::string& fileName) { return ZOR_DecodeToken(fileName); }

uint32_t ZOR_RegistryStore::FindChild(const std::string& dir, const std::string& name, std::string* childDir,
                                      std::string* realName) {
    std::vector<tagZOR_DIR_ENTRY> entries;
    // A folder that exists but cannot be listed is reported as access denied, so that Create does
    // not take it for a missing key and try to make the child.
    if (!ZOR_ListDirectory(dir, entries))
        return ZOR_IsPathExists(dir.c_str()) ? ZOR_REG_ACCESS_DENIED : ZOR_REG_NOT_FOUND;
    for (const auto& e : entries) {
        if (!IsKeyFolder(e)) continue;
        std::string decoded = DecodeName(e.name);
        if (!ZOR_RegNameEqual(decoded, name)) continue;
        if (childDir) *childDir = ZOR_JoinPath(dir, e.name);
        if (realName) *realName = decoded;
        return ZOR_REG_OK;
    }
    return ZOR_REG_NOT_FOUND;
}

// Follows one component at a time from the root folder; an empty path yields the root folder
// itself. The outputs are set only after the last component is found, so a failure leaves the
// caller's variables as they were.
uint32_t ZOR_RegistryStore::Resolve(const std::vector<std::string>& parts, std::string* dir,
                                    std::vector<std::string>* realNames) {
    std::string current = m_rootDir;
    std::vector<std::string> names;
    for (const auto& part : parts) {
        std::string child, real;
        uint32_t rc = FindChild(current, part, &child, &real);
        if (rc != ZOR_REG_OK) return rc;
        current = child;
        names.push_back(real);
    }
    if (dir) *dir = current;
    if (realNames) *realNames = names;
    return ZOR_REG_OK;
}

// Resets the time and values first, so a missing or unrecognised file leaves an empty key along
// with the result 0. Lines that do not parse are skipped and the rest still load. The subkey lists
// are not touched.
int ZOR_RegistryStore::ReadKeyFile(const std::string& dir, tagZOR_REG_KEY_DATA* data) {
    data->lastWrite = 0;
    data->values.clear();
    std::string text;
    if (!ZOR_ReadTextFile(ZOR_JoinPath(dir, kKeyFile), &text)) return 0;
    std::vector<std::string> lines = ZOR_SplitLines(text);
    if (lines.empty() || lines[0] != kKeyHeader) return 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> w = ZOR_SplitWords(lines[i]);
        if (w.size() == 2 && w[0] == "time") {
            data->lastWrite = time_t(strtoll(w[1].c_str(), nullptr, 10));
            continue;
        }
        // The ':' before name and data keeps each a word of its own when it is empty. The default
        // value with no data and type 1 is "value : 1 :", still four words; without the colons the
        // split would lose two of them.
        if (w.size() != 4 || w[0] != "value" || w[1].empty() || w[1][0] != ':' || w[3].empty() || w[3][0] != ':')
            continue;
        tagZOR_REG_VALUE v;
        v.name = ZOR_DecodeToken(w[1].substr(1));
        v.type = uint32_t(strtoul(w[2].c_str(), nullptr, 10));
        if (!FromHex(w[3].substr(1), &v.data)) continue;
        data->values.push_back(std::move(v));
    }
    return 1;
}

// Writes the time and values only, since subkeys exist as folders. A value "Path" of type 1 with
// bytes 0x41 0x42 becomes "value :Path 1 :4142". The caller must hold the exclusive lock.
uint32_t ZOR_RegistryStore::WriteKeyFile(const std::string& dir, const tagZOR_REG_KEY_DATA& data) {
    std::string text = std::string(kKeyHeader) + "\ntime " + std::to_string((long long)data.lastWrite) + "\n";
    for (const auto& v : data.values)
        text += "value :" + ZOR_EncodeToken(v.name) + " " + std::to_string(v.type) + " :" + ToHex(v.data) + "\n";
    std::string finalPath = ZOR_JoinPath(dir, kKeyFile);
    // A new file of its own, never one another user put in the folder.
    ZOR_NewFile file(finalPath, "");
    // The chain stops at the first failing step, so incomplete text is not committed. errno is
    // read before the file object is destroyed, so its cleanup cannot alter the code.
    if (!file.Create(0644) || !file.Write(text.data(), text.size()) || !file.Commit()) return ErrnoToRegError(errno);
    return ZOR_REG_OK;
}

uint32_t ZOR_RegistryStore::ReadKeyDir(const std::string& dir, tagZOR_REG_KEY_DATA* data) {
    ReadKeyFile(dir, data);  // a key without its file (a root never written) is empty
    data->subkeys.clear();
    data->subkeyData.clear();
    std::vector<tagZOR_DIR_ENTRY> entries;
    // A folder that does not exist counts as an empty key here, not as an error.
    if (!ZOR_ListDirectory(dir, entries)) return ZOR_IsPathExists(dir.c_str()) ? ZOR_REG_ACCESS_DENIED : ZOR_REG_OK;
    for (const auto& e : entries) {
        if (!IsKeyFolder(e)) continue;
        tagZOR_REG_KEY_DATA sub;
        // The subkey's whole file is parsed just for its time, so the cost of opening a key grows
        // with the values stored in its direct subkeys.
        ReadKeyFile(ZOR_JoinPath(dir, e.name), &sub);
        data->subkeys.push_back({DecodeName(e.name), sub.lastWrite});
    }
    // Directory order is arbitrary, and callers enumerate by index, so the order is fixed here.
    std::sort(data->subkeys.begin(), data->subkeys.end(),
              [](const tagZOR_REG_SUBKEY& a, const tagZOR_REG_SUBKEY& b) { return ZOR_RegNameLess(a.name, b.name); });
    return ZOR_REG_OK;
}

// Stamps the key with the current time and keeps its values. A folder that had no key file gets
// one. Runs under the caller's exclusive lock.
uint32_t ZOR_RegistryStore::TouchKey(const std::string& dir) {
    tagZOR_REG_KEY_DATA data;
    ReadKeyFile(dir, &data);
    data.lastWrite = ZOR_GetTime();
    return WriteKeyFile(dir, data);
}

// Must come before the lock is taken, because the lock file lies inside this folder. The per-user
// root is created closed to other users (0700), the others readable by them (0755).
uint32_t ZOR_RegistryStore::PrepareRoot() {
    uint32_t mode = m_root == ZOR_HKCU ? 0700 : 0755;
    uint32_t err = 0;
    if (!ZOR_IsPathExists(m_rootDir.c_str()) && !ZOR_CreateDirectoryTree(m_rootDir, mode, &err))
        return ZOR_REG_ACCESS_DENIED;
    return ZOR_REG_OK;
}

uint32_t ZOR_RegistryStore::Read(const std::vector<std::string>& parts, std::vector<std::string>* realNames,
                                 tagZOR_REG_KEY_DATA* data) {
    if (!m_valid) return ZOR_REG_INVALID_PARAM;
    // Reading does not create the root folder: an unwritten root opens as an empty key, and a path
    // below it is not found.
    if (!ZOR_IsPathExists(m_rootDir.c_str())) {
        if (!parts.empty()) return ZOR_REG_NOT_FOUND;
        if (realNames) realNames->clear();
        if (data) *data = tagZOR_REG_KEY_DATA();
        return ZOR_REG_OK;
    }
    ZOR_FileLock lock(LockPath(), false, false);  // no lock file yet: nothing was ever written
    if (!lock.IsValid() && lock.GetErrno() != ENOENT) return ErrnoToRegError(lock.GetErrno());
    std::string dir;
    uint32_t rc = Resolve(parts, &dir, realNames);
    if (rc != ZOR_REG_OK) return rc;
    // With data null the call only checks that the key exists and fetches its stored names.
    if (!data) return ZOR_REG_OK;
    return ReadKeyDir(dir, data);
}

// Existing components are reused and only missing ones made: for A\B with A present, just B is
// created and A gets a new time. Folders made before a failure stay, and a repeated call finds
// them and goes on from there.
uint32_t ZOR_RegistryStore::Create(const std::vector<std::string>& parts, std::vector<std::string>* realNames) {
    if (!m_valid) return ZOR_REG_INVALID_PARAM;
    uint32_t rc = PrepareRoot();
    if (rc != ZOR_REG_OK) return rc;
    ZOR_FileLock lock(LockPath(), true, true);
    if (!lock.IsValid()) return ErrnoToRegError(lock.GetErrno());
    std::string current = m_rootDir;
    std::vector<std::string> names;
    for (const auto& part : parts) {
        std::string child, real;
        rc = FindChild(current, part, &child, &real);
        if (rc == ZOR_REG_NOT_FOUND) {
            child = ZOR_JoinPath(current, EncodeName(part));
            // A new key keeps the caller's spelling, while an existing one reports the stored
            // case.
            real = part;
            if (mkdir(child.c_str(), 0755) != 0) return ErrnoToRegError(errno);
            tagZOR_REG_KEY_DATA fresh;
            fresh.lastWrite = ZOR_GetTime();
            if ((rc = WriteKeyFile(child, fresh)) != ZOR_REG_OK) return rc;
            if ((rc = TouchKey(current)) != ZOR_REG_OK) return rc;
        } else if (rc != ZOR_REG_OK) {
            return rc;
        }
        current = child;
        names.push_back(real);
    }
    if (realNames) *realNames = names;
    return ZOR_REG_OK;
}

// The key itself must exist; only the root folder is made when missing.
uint32_t ZOR_RegistryStore::SetValue(const std::vector<std::string>& parts, const tagZOR_REG_VALUE& value) {
    if (!m_valid) return ZOR_REG_INVALID_PARAM;
    uint32_t rc = PrepareRoot();
    if (rc != ZOR_REG_OK) return rc;
    ZOR_FileLock lock(LockPath(), true, true);
    if (!lock.IsValid()) return ErrnoToRegError(lock.GetErrno());
    std::string dir;
    if ((rc = Resolve(parts, &dir, nullptr)) != ZOR_REG_OK) return rc;
    tagZOR_REG_KEY_DATA data;
    ReadKeyFile(dir, &data);
    auto it = FindValue(data, value.name);
    if (it == data.values.end()) {
        data.values.push_back(value);
    } else {
        // The stored name and position are kept, so setting "PATH" over "Path" leaves "Path" in
        // its old place.
        it->type = value.type;
        it->data = value.data;
    }
    data.lastWrite = ZOR_GetTime();
    return WriteKeyFile(dir, data);
}

// The lock lives until this returns, so change runs wholly under it and can use the key file
// helpers without locking. A root not yet written is not found rather than created.
uint32_t ZOR_RegistryStore::ChangeKey(const std::vector<std::string>& parts,
                                      const std::function<uint32_t(const std::string& dir)>& change) {
    if (!ZOR_IsPathExists(m_rootDir.c_str())) return ZOR_REG_NOT_FOUND;
    ZOR_FileLock lock(LockPath(), true, true);
    if (!lock.IsValid()) return ErrnoToRegError(lock.GetErrno());
    std::string dir;
    uint32_t rc = Resolve(parts, &dir, nullptr);
    if (rc != ZOR_REG_OK) return rc;
    return change(dir);
}

uint32_t ZOR_RegistryStore::DeleteValue(const std::vector<std::string>& parts, const std::string& name) {
    if (!m_valid) return ZOR_REG_INVALID_PARAM;
    return ChangeKey(parts, [&](const std::string& dir) {
        tagZOR_REG_KEY_DATA data;
        ReadKeyFile(dir, &data);
        auto it = FindValue(data, name);
        // Nothing is written for a missing value, so the key's time does not move.
        if (it == data.values.end()) return ZOR_REG_NOT_FOUND;
        data.values.erase(it);
        data.lastWrite = ZOR_GetTime();
        return WriteKeyFile(dir, data);
    });
}

uint32_t ZOR_RegistryStore::DeleteKey(const std::vector<std::string>& parts) {
    if (!m_valid) return ZOR_REG_INVALID_PARAM;
    if (parts.empty()) return ZOR_REG_ACCESS_DENIED;
    return ChangeKey(parts, [&](const std::string& dir) {
        std::vector<tagZOR_DIR_ENTRY> entries;
        if (!ZOR_ListDirectory(dir, entries)) return ErrnoToRegError(errno);
        // The whole listing is checked for subkeys before the first unlink, so a refused delete
        // has removed nothing.
        for (const auto& e : entries)
            if (IsKeyFolder(e)) return ZOR_REG_ACCESS_DENIED;
        for (const auto& e : entries) {
            if (e.type == ZOR_ENTRY_DIR) continue;
            if (unlink(ZOR_JoinPath(dir, e.name).c_str()) != 0) return ErrnoToRegError(errno);
        }
        // rmdir needs an empty folder, so the files, ".key" included, go first.
        if (rmdir(dir.c_str()) != 0) return ErrnoToRegError(errno);
        // The parent lost a subkey, so its time changes too. It exists because the root was
        // refused above.
        return TouchKey(ZOR_GetDirName(dir));
    });
}
