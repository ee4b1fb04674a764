#include "web/ZOR_KvlWebMonitorForm.h"
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include "config/ZOR_ConfigObj.h"
#include "http/ZOR_HttpRequest.h"
#include "model/ZOR_KvlFieldCheck.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebText.h"

namespace {

constexpr size_t kExtensionMax = 255;
constexpr uint32_t kShownValue = 64;

std::vector<std::string> Split(const char* text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text; *p; ++p) {
        if (*p != sep) {
            part += *p;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// A decimal number of 32 bits, nothing else.
bool ParseNumber(const char* text, uint32_t* value) {
    if (!text || !*text) return false;
    unsigned long long n = 0;
    for (const char* p = text; *p; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        n = n * 10 + static_cast<unsigned>(*p - '0');
        if (n > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<uint32_t>(n);
    return true;
}

bool Fault(std::string* error, const char* what, const char* value) {
    *error = std::string(what) + " - " + ZOR_KvlWebText::Short(value, kShownValue);
    return false;
}

// A posted choice among the values the form offers; absent is fine.
bool ReadChoice(ZOR_ConfigObj* form, const char* name, std::initializer_list<uint32_t> allowed,
                std::optional<uint32_t>* out, const char* what, std::string* error) {
    const char* text = form->GetField(name);
    if (!text) return true;
    uint32_t value = 0;
    bool ok = ParseNumber(text, &value);
    bool known = false;
    for (uint32_t a : allowed) known = known || a == value;
    if (!ok || !known) return Fault(error, what, text);
    *out = value;
    return true;
}

// A list as the form shows it: the texts of "name", "name_1", "name_2", ...
// (while they are posted), joined by sep, or without one where a field
// goes on with the item of the field before; absent when "name" is.
std::optional<std::string> ReadList(ZOR_ConfigObj* form, const char* name, char sep) {
    const char* first = form->GetField(name);
    if (!first) return std::nullopt;
    std::string text = first;
    for (uint32_t i = 1;; ++i) {
        std::string field = std::string(name) + "_" + std::to_string(i);
        const char* more = form->GetField(field.c_str());
        if (!more) break;
        if (!*more) continue;  // the room for one more item, left empty
        if (!form->GetField(ZOR_KvlWebMonitorForm::GoesOnField(field).c_str())) text += sep;
        text += more;
    }
    return text;
}

// ';'-separated folders; ";;" is a ';' of a folder's name, as the form shows it.
std::vector<std::string> SplitFolders(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';') {
            part += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == ';') {
            part += ';';
            ++i;
        } else {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::vector<std::string> Names(ZOR_ConfigObj* obj) {
    std::vector<std::string> names;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next)
        names.push_back(f->GetName() ? f->GetName() : "");
    return names;
}

std::vector<std::string> Dirs(ZOR_KvlMonitorFim* m) {
    std::vector<std::string> dirs;
    for (auto* it = m->GetInputs()->head; it; it = it->next)
        if (it->GetKey()) dirs.push_back(it->GetKey());
    return dirs;
}

// The list as posted, the stored items where the field showed them: the
// whole list when its text is what the form showed, else item by item. kept
// marks the items that come back as stored.
std::vector<std::string> BackItems(const std::string& text, const std::vector<std::string>& stored, char sep,
                                   std::vector<bool>* kept) {
    if (text == ZOR_KvlWebShownText::AsPosted(ZOR_KvlWebMonitorForm::ShownList(stored, sep))) {
        kept->assign(stored.size(), true);
        return stored;
    }
    std::vector<std::string> items = sep == ';' ? SplitFolders(text) : Split(text.c_str(), sep);
    return ZOR_KvlWebShownText::BackList(items, stored, kept);
}

// ';'-separated absolute folders.
bool ReadDirs(ZOR_ConfigObj* form, const char* name, const std::vector<std::string>& stored,
              std::optional<std::vector<std::string>>* out, const char* what, std::string* error) {
    std::optional<std::string> text = ReadList(form, name, ';');
    if (!text) return true;
    std::vector<bool> kept;
    std::vector<std::string> dirs = BackItems(*text, stored, ';', &kept);
    for (size_t i = 0; i < dirs.size(); ++i)
        if (!kept[i] && dirs[i][0] != '/') return Fault(error, what, dirs[i].c_str());
    *out = std::move(dirs);
    return true;
}

}  // namespace

std::string ZOR_KvlWebMonitorForm::ShownList(const std::vector<std::string>& items, char sep) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += sep;
        for (char c : items[i]) text.append(sep == ';' && c == ';' ? 2 : 1, c);
    }
    return text;
}

std::string ZOR_KvlWebMonitorForm::GoesOnField(const std::string& field) { return field + "_on"; }

uint32_t ZOR_KvlWebMonitorForm::GetFlags(ZOR_KvlMonitor* m) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(m->GetType());
    return kind ? kind->getFlags(m) : 0;
}

void ZOR_KvlWebMonitorForm::SetFlags(ZOR_KvlMonitor* m, uint32_t flags) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(m->GetType());
    if (kind) kind->setFlags(m, flags);
}

bool ZOR_KvlWebMonitorForm::CheckNul(ZOR_HttpRequest* request, std::string* error) {
    ZOR_ConfigObj* form = request->GetPostData();
    for (uint32_t i = 0; i < form->GetFieldCount(); ++i) {
        ZOR_Field* field = nullptr;
        if (!form->GetFieldByIndex(i, &field) || !field || !field->GetName()) continue;
        if (!request->HasNulInField(field->GetName())) continue;
        *error = "Form field " + ZOR_KvlWebText::Short(field->GetName(), kShownValue) +
                 " must not contain NUL characters.";
        return false;
    }
    return true;
}

bool ZOR_KvlWebMonitorForm::Read(ZOR_HttpRequest* request, ZOR_KvlMonitor* monitor, const tagKVL_WEB_MONITOR_KIND& kind,
                                 std::string* error) {
    if (!CheckNul(request, error)) return false;
    ZOR_ConfigObj* form = request->GetPostData();
    const char* enable = form->GetField("menable");
    m_enabled = enable && std::to_string(monitor->GetId()) == enable ? 1 : 0;
    if (!ReadChoice(form, "perf_mode", {0, 1, 2}, &m_perfMode, "Invalid performance mode", error)) return false;
    if (kind.read && !(this->*kind.read)(form, monitor, error)) return false;
    m_kind = &kind;
    return ReadFlags(form, kind, GetFlags(monitor), error);
}

bool ZOR_KvlWebMonitorForm::ReadDrv(ZOR_ConfigObj* form, ZOR_KvlMonitor* /*monitor*/, std::string* error) {
    return ReadChoice(form, "mode", {KVL_DRV_MODE_DRIVERS, KVL_DRV_MODE_SERVICES}, &m_mode, "Invalid monitor mode",
                      error);
}

bool ZOR_KvlWebMonitorForm::ReadFim(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    if (!ReadDirs(form, "mdirs", Dirs(m), &m_dirs, "Invalid directory", error)) return false;
    if (!ReadDirs(form, "edirs", Names(m->GetExcludeDirs()), &m_excludes, "Invalid excluded directory", error))
        return false;
    if (!ReadChoice(form, "mftypes", {0, 1, 2}, &m_fileTypes, "Invalid file types mode", error)) return false;
    if (std::optional<std::string> text = ReadList(form, "extensions", ' ')) {
        std::vector<bool> kept;
        std::vector<std::string> exts = BackItems(*text, Names(m->GetExtensions()), ' ', &kept);
        for (size_t i = 0; i < exts.size(); ++i) {
            if (kept[i]) continue;
            if (exts[i].size() > kExtensionMax) return Fault(error, "Invalid extension", exts[i].c_str());
            for (char& c : exts[i]) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        m_extensions = std::move(exts);
    }
    if (!ReadChoice(form, "sig_type", {0, 1, 2}, &m_signature, "Invalid signature type", error)) return false;
    // The change limit row: its box and its number travel together. Any
    // number the monitor may hold is read; which of them may be in use the
    // field check decides.
    if (const char* text = form->GetField("max_change")) {
        const char* use = form->GetField("use_max_change");
        int used = use && std::string(use) == "1" ? 1 : 0;
        uint32_t limit = 0;
        bool number = ParseNumber(text, &limit);
        if (!number && (*text || used)) return Fault(error, "Invalid change limit", text);
        if (number) m_maxChange = limit;
        m_useMaxChange = used;
    }
    return true;
}

bool ZOR_KvlWebMonitorForm::ReadReg(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error) {
    auto* keys = static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys();
    uint32_t i = 0;
    for (auto* it = keys->head; it; it = it->next, ++i) {
        Key key;
        std::string index = std::to_string(i);
        if (!ReadChoice(form, ("root_key_" + index).c_str(), {0, 1, 2, 3, 4}, &key.root, "Invalid registry root key",
                        error))
            return false;
        if (const char* path = form->GetField(("key_name_" + index).c_str())) {
            std::string back = ZOR_KvlWebShownText::Back(path, it->GetKey() ? it->GetKey() : "");
            if (!ZOR_KvlFieldCheck::RegistryKeyPath(back, error)) return false;
            key.path = back;
        }
        m_keys.push_back(key);
    }
    return true;
}

bool ZOR_KvlWebMonitorForm::ReadFlags(ZOR_ConfigObj* form, const tagKVL_WEB_MONITOR_KIND& kind, uint32_t stored,
                                      std::string* error) {
    uint32_t offered = 0;
    for (size_t i = 0; i < kind.changeTypeCount; ++i) offered |= kind.changeTypes[i].value;
    uint32_t ticked = 0;
    const char* text = form->GetField("change_types");  // absent: no box ticked
    for (const auto& part : Split(text ? text : "", ' ')) {
        uint32_t value = 0;
        bool known = false;
        if (ParseNumber(part.c_str(), &value))
            for (size_t i = 0; i < kind.changeTypeCount; ++i) known = known || kind.changeTypes[i].value == value;
        if (!known) return Fault(error, "Invalid change type", part.c_str());
        ticked |= value;
    }
    // The bits no box shows stay; a box ticked as it was shown keeps the bits it stood for.
    m_flags = stored & ~offered;
    for (size_t i = 0; i < kind.changeTypeCount; ++i) {
        uint32_t value = kind.changeTypes[i].value;
        if ((ticked & value) != value) continue;
        m_flags |= ShownTicked(stored, value) ? (stored & value) : value;
    }
    return true;
}

bool ZOR_KvlWebMonitorForm::ShownTicked(uint32_t flags, uint32_t value) {
    // The date box stands for two bits: ticked when either is set.
    return value == 12 ? (flags & 12) != 0 : (flags & value) == value;
}

void ZOR_KvlWebMonitorForm::Apply(ZOR_KvlMonitor* monitor) const {
    monitor->SetEnabled(m_enabled);
    if (m_perfMode) monitor->SetPerfMode(*m_perfMode);
    if (m_kind && m_kind->apply) (this->*m_kind->apply)(monitor);
    SetFlags(monitor, m_flags);
}

void ZOR_KvlWebMonitorForm::ApplyFim(ZOR_KvlMonitor* monitor) const {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    if (m_dirs) {
        m->GetInputs()->Clear();
        for (const auto& dir : *m_dirs) m->AddDir(dir.c_str());
    }
    if (m_excludes) {
        m->GetExcludeDirs()->Clear();
        for (const auto& dir : *m_excludes) m->AddExcludeDir(dir.c_str());
    }
    if (m_fileTypes) m->SetFileTypesMode(*m_fileTypes);
    if (m_extensions) {
        m->GetExtensions()->Clear();
        for (const auto& ext : *m_extensions) m->AddExtension(ext.c_str());
    }
    if (m_signature) m->SetSignatureType(*m_signature);
    if (m_maxChange) m->SetMaxChange(*m_maxChange);
    if (m_useMaxChange) m->SetUseMaxChange(*m_useMaxChange);
}

void ZOR_KvlWebMonitorForm::ApplyDrv(ZOR_KvlMonitor* monitor) const {
    if (m_mode) static_cast<ZOR_KvlMonitorDrv*>(monitor)->SetMode(*m_mode);
}

void ZOR_KvlWebMonitorForm::ApplyReg(ZOR_KvlMonitor* monitor) const {
    size_t i = 0;
    for (auto* it = static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys()->head; it && i < m_keys.size();
         it = it->next, ++i) {
        if (m_keys[i].root) it->item = *m_keys[i].root;
        if (m_keys[i].path) {
            it->key = *m_keys[i].path;
            it->hasKey = true;
        }
    }
}
