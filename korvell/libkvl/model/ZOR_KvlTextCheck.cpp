/*
 * Tests text fields and builds the refusal messages, with Refuse as the common exit that sets an
 * optional message and returns 0. IdText rests on Decimal, and Name on HasControl; FolderPath
 * stands apart, as it rewrites its input and refuses nothing.
 */
#include "model/ZOR_KvlTextCheck.h"
#include <cctype>
#include "text/ZOR_ShownName.h"
#include "text/ZOR_Utf8.h"

bool ZOR_KvlTextCheck::HasControl(const std::string& text, bool lineBreaksAllowed) {
    // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 letters, are not negative and
    // taken for control characters.
    for (unsigned char c : text) {
        if (lineBreaksAllowed && (c == '\n' || c == '\r' || c == '\t')) continue;
        if (c < ' ' || c == 0x7F) return true;
    }
    return false;
}

int ZOR_KvlTextCheck::Refuse(std::string* message, const std::string& text) {
    if (message) *message = text;
    return 0;
}

std::string ZOR_KvlTextCheck::TooLong(const std::string& what, size_t limit) {
    return what + " is longer than " + std::to_string(limit) + " bytes.";
}

int ZOR_KvlTextCheck::Length(const char* label, const std::string& text, std::string* message) {
    if (text.size() <= kMaxName) return 1;
    return Refuse(message, TooLong(label, kMaxName));
}

// Leading zeros are accepted, so "007" gives 7. On failure value is left untouched.
bool ZOR_KvlTextCheck::Decimal(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c))) return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying. With the limit 4294967294 and v 429496729, digit 4 passes,
        // but digit 5 gives 429496728 on the right and is refused.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

int ZOR_KvlTextCheck::Name(const char* kind, const std::string& name, std::string* message) {
    std::string k = kind ? kind : "";
    if (name.empty()) return Refuse(message, k + " name is missing.");
    if (name.size() > kMaxName) return Refuse(message, TooLong(k + " name", kMaxName));
    if (HasControl(name, false)) return Refuse(message, k + " name must not contain control characters.");
    if (ZOR_Utf8Repair(name) != name) return Refuse(message, k + " name is not valid UTF-8.");
    return 1;
}

int ZOR_KvlTextCheck::IdText(const char* kind, const std::string& text, uint32_t* id, std::string* message) {
    uint64_t v = 0;
    // All bits set is no item's id.
    if (!Decimal(text, UINT32_MAX - 1, &v))
        return Refuse(message, std::string("Invalid ") + (kind ? kind : "") + " ID - " + ZOR_ShownName(text));
    *id = static_cast<uint32_t>(v);
    return 1;
}

// Rebuilds the path part by part: "/a//./b/" becomes "/a/b" and "./a/" becomes "a". A ".." part is
// kept.
std::string ZOR_KvlTextCheck::FolderPath(const std::string& path) {
    std::string folder;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (!folder.empty() || path[0] == '/') folder += '/';
        folder += part;
    }
    // A path of slashes and dots alone leaves no part: "//." gives "/", while "." gives an empty
    // text.
    if (folder.empty() && !path.empty() && path[0] == '/') return "/";
    return folder;
}
