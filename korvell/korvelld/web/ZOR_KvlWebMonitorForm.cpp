/*
 * Reads the posted settings of a monitor in two phases, so that a faulty form changes nothing.
 * Read checks the fields and keeps the results in the object; Apply writes them into the monitor
 * and must follow a Read that returned true. Lists pass through ReadList, which joins their
 * fields, and BackItems, which matches the text with the stored items. The flags are merged with
 * the stored ones, so bits without a box survive.
 */
#include "web/ZOR_KvlWebMonitorForm.h"
#include <bit>
#include <cctype>
#include <cstdlib>
#include "config/ZOR_ConfigObj.h"
#include "http/ZOR_HttpRequest.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebText.h"

namespace {

// Limits how much of a posted value or field name an error text repeats.
constexpr uint32_t kShownValue = 64;

std::vector<std::string> Split(const char* text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text; *p; ++p) {
        if (*p != sep) {
            part += *p;
            continue;
        }
        // Empty parts are dropped, so doubled, leading and trailing separators do no harm.
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// ';'-separated folders; ";;" is a ';' of a folder's name, as the form shows it.
std::vector<std::string> SplitFolders(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    // Pairs are taken from the left: "/a;;b;/c" gives "/a;b" and "/c", and "/a;;;/b" gives "/a;"
    // and "/b".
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

}  // namespace

bool ZOR_KvlWebMonitorForm::ParseNumber(const char* text, uint32_t* value) {
    if (!text || !*text) return false;
    unsigned long long n = 0;
    for (const char* p = text; *p; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        n = n * 10 + static_cast<unsigned>(*p - '0');
        // Testing after every digit keeps n within 32 bits before the next multiplication, so a
        // long run of digits cannot overflow it. "4294967295" passes and "4294967296" fails at its
        // last digit; value is written on success alone.
        if (n > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<uint32_t>(n);
    return true;
}

// Returns false so that a reader can report and leave in one statement.
bool ZOR_KvlWebMonitorForm::Fault(std::string* error, const char* what, const char* value) {
    *error = std::string(what) + " - " + ZOR_KvlWebText::Short(value, kShownValue);
    return false;
}

bool ZOR_KvlWebMonitorForm::ReadChoice(ZOR_ConfigObj* form, const char* name, std::initializer_list<uint32_t> allowed,
                                       std::optional<uint32_t>* out, const char* what, std::string* error) {
    const char* text = form->GetField(name);
    if (!text) return true;
    uint32_t value = 0;
    bool ok = ParseNumber(text, &value);
    bool known = false;
    for (uint32_t a : allowed) known = known || a == value;
    // Both tests are needed: a text such as "x" leaves value at 0, which may well be an allowed
    // choice.
    if (!ok || !known) return Fault(error, what, text);
    *out = value;
    return true;
}

// The texts of "name", "name_1", "name_2", ... (while they are posted),
// joined by sep, or without one where a field goes on with the item of the
// field before.
std::optional<std::string> ZOR_KvlWebMonitorForm::ReadList(ZOR_ConfigObj* form, const char* name, char sep) {
    const char* first = form->GetField(name);
    if (!first) return std::nullopt;
    std::string text = first;
    // Reading ends at the first number not posted, while an empty field is passed over. "/a", ""
    // and "/b" give "/a;/b"; if the third field's goes-on field is posted too, they give "/a/b".
    for (uint32_t i = 1;; ++i) {
        std::string field = std::string(name) + "_" + std::to_string(i);
        const char* more = form->GetField(field.c_str());
        if (!more) break;
        if (!*more) continue;  // the room for one more item, left empty
        if (!form->GetField(GoesOnField(field).c_str())) text += sep;
        text += more;
    }
    return text;
}

std::vector<std::string> ZOR_KvlWebMonitorForm::Names(ZOR_ConfigObj* obj) {
    std::vector<std::string> names;
    // A field without a name is listed as "", so positions in the result match those in obj.
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next)
        names.push_back(f->GetName() ? f->GetName() : "");
    return names;
}

// The whole list when its text is what the form showed, else item by item.
std::vector<std::string> ZOR_KvlWebMonitorForm::BackItems(const std::string& text,
                                                          const std::vector<std::string>& stored, char sep,
                                                          std::vector<bool>* kept) {
    // An untouched list skips the splitting, which would drop empty items and could not restore
    // bytes that the shown text had replaced.
    if (text == ZOR_KvlWebShownText::AsPosted(ShownList(stored, sep))) {
        kept->assign(stored.size(), true);
        return stored;
    }
    std::vector<std::string> items = sep == ';' ? SplitFolders(text) : Split(text.c_str(), sep);
    return ZOR_KvlWebShownText::BackList(items, stored, kept);
}

bool ZOR_KvlWebMonitorForm::ReadDirs(ZOR_ConfigObj* form, const char* name, const std::vector<std::string>& stored,
                                     std::optional<std::vector<std::string>>* out, const char* what,
                                     std::string* error) {
    std::optional<std::string> text = ReadList(form, name, ';');
    // An absent list leaves out without a value, which differs from a list posted empty.
    if (!text) return true;
    std::vector<bool> kept;
    std::vector<std::string> dirs = BackItems(*text, stored, ';', &kept);
    // The test for an absolute path applies to new or edited items; one that came back as stored
    // is accepted as it is.
    for (size_t i = 0; i < dirs.size(); ++i)
        if (!kept[i] && dirs[i][0] != '/') return Fault(error, what, dirs[i].c_str());
    *out = std::move(dirs);
    return true;
}

std::string ZOR_KvlWebMonitorForm::ShownList(const std::vector<std::string>& items, char sep) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += sep;
        // Doubling is what SplitFolders undoes: "/a;b" and "/c" are shown as "/a;;b;/c". With
        // another separator the items are joined unchanged.
        for (char c : items[i]) text.append(sep == ';' && c == ';' ? 2 : 1, c);
    }
    return text;
}

std::string ZOR_KvlWebMonitorForm::GoesOnField(const std::string& field) { return field + "_on"; }

// A type without a registered kind reads as no flags, and SetFlags leaves such a monitor alone.
uint32_t ZOR_KvlWebMonitorForm::GetFlags(ZOR_KvlMonitor* m) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(m->GetType());
    return kind ? kind->getFlags(m) : 0;
}

void ZOR_KvlWebMonitorForm::SetFlags(ZOR_KvlMonitor* m, uint32_t flags) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(m->GetType());
    if (kind) kind->setFlags(m, flags);
}

// Runs before the other readers, since they take values as C strings and would accept the part
// before the NUL as the whole.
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
    // The enable box posts the monitor's id as its value; an absent box or another id means
    // disabled.
    m_enabled = enable && std::to_string(monitor->GetId()) == enable ? 1 : 0;
    if (!ReadChoice(form, "perf_mode", {0, 1, 2}, &m_perfMode, "Invalid performance mode", error)) return false;
    // The kind's reader leaves its result in m_apply, to be run later by Apply. The flags come
    // last because they need no more than the stored flags and the boxes.
    if (kind.read && !kind.read(form, monitor, &m_apply, error)) return false;
    return ReadFlags(form, kind, GetFlags(monitor), error);
}

bool ZOR_KvlWebMonitorForm::ReadFlags(ZOR_ConfigObj* form, const tagKVL_WEB_MONITOR_KIND& kind, uint32_t stored,
                                      std::string* error) {
    uint32_t offered = 0;
    for (size_t i = 0; i < kind.changeTypeCount; ++i) offered |= kind.changeTypes[i].value;
    uint32_t ticked = 0;
    const char* text = form->GetField("change_types");  // absent: no box ticked
    // The ticked boxes arrive as numbers in one text, separated by spaces. Each must be a value
    // this kind offers, so a form cannot set a bit that has no box.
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
        // A box counts as ticked when all its bits were posted, be it by its own value or by other
        // boxes that cover them.
        if ((ticked & value) != value) continue;
        m_flags |= ShownTicked(stored, value) ? (stored & value) : value;
    }
    return true;
}

bool ZOR_KvlWebMonitorForm::ShownTicked(uint32_t flags, uint32_t value) {
    // A box of several bits is ticked when any of them is set.
    return std::has_single_bit(value) ? (flags & value) == value : (flags & value) != 0;
}

void ZOR_KvlWebMonitorForm::Apply(ZOR_KvlMonitor* monitor) const {
    monitor->SetEnabled(m_enabled);
    // The mode is written if it was posted, while the enabled state and the flags are written
    // every time.
    if (m_perfMode) monitor->SetPerfMode(*m_perfMode);
    if (m_apply) m_apply(monitor);
    // Written after the kind's own fields, so the merged flags stand even if those fields touch
    // them.
    SetFlags(monitor, m_flags);
}
