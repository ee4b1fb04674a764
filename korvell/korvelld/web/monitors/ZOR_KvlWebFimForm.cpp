/*
 * Draws the file monitor's settings rows and reads them back. Read collects the posted values in a
 * Fields object, each of them optional, and wraps it in a function that later writes them to the
 * edited monitor. Lists are compared with what the monitor holds now, so that entries the user
 * left alone keep their stored form.
 */
#include "web/monitors/ZOR_KvlWebFimForm.h"
#include <cctype>
#include <optional>
#include <vector>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "web/ZOR_KvlWebMonitorForm.h"
#include "web/ZOR_KvlWebMonitorSetup.h"

using Form = ZOR_KvlWebMonitorForm;
using Setup = ZOR_KvlWebMonitorSetup;

namespace {

constexpr size_t kExtensionMax = 255;

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// Entries without a key are left out, since a string cannot be built from a null pointer.
std::vector<std::string> Dirs(ZOR_KvlMonitorFim* m) {
    std::vector<std::string> dirs;
    for (auto* it = m->GetInputs()->head; it; it = it->next)
        if (it->GetKey()) dirs.push_back(it->GetKey());
    return dirs;
}

// What the form posted of the file monitor's own fields.
struct Fields {
    // An empty optional means the form brought no value and the monitor keeps its own. For a list
    // this differs from an empty vector, which clears it.
    std::optional<uint32_t> fileTypes;
    std::optional<uint32_t> signature;
    std::optional<uint32_t> maxChange;
    std::optional<int> useMaxChange;
    std::optional<std::vector<std::string>> dirs;
    std::optional<std::vector<std::string>> excludes;
    std::optional<std::vector<std::string>> extensions;

    void Apply(ZOR_KvlMonitorFim* m) const {
        // A list is replaced as a whole: without the Clear, removed directories would stay and the
        // others would be added again.
        if (dirs) {
            m->GetInputs()->Clear();
            for (const auto& dir : *dirs) m->AddDir(dir.c_str());
        }
        if (excludes) {
            m->GetExcludeDirs()->Clear();
            for (const auto& dir : *excludes) m->AddExcludeDir(dir.c_str());
        }
        if (fileTypes) m->SetFileTypesMode(*fileTypes);
        if (extensions) {
            m->GetExtensions()->Clear();
            for (const auto& ext : *extensions) m->AddExtension(ext.c_str());
        }
        if (signature) m->SetSignatureType(*signature);
        if (maxChange) m->SetMaxChange(*maxChange);
        if (useMaxChange) m->SetUseMaxChange(*useMaxChange);
    }
};

}  // namespace

void ZOR_KvlWebFimForm::AddRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    Setup::AddChangeTypes(page, m);
    page->AddString("<tr><td>Monitor Directories:</td><td>");
    Setup::AddListFields(page, "mdirs", Dirs(m), ';');
    page->AddString("</td></tr>");
    page->AddString("<tr><td>Exclude Directories:</td><td>");
    Setup::AddListFields(page, "edirs", Setup::FieldNames(m->GetExcludeDirs()), ';');
    page->AddString("</td></tr>");
    Setup::AddPerfSelect(page, m->GetPerfMode(), false);
    page->AddString(
        "<tr><td>Monitor File Types:</td><td><select name='mftypes' id='mftypes' class='mselect' "
        "onChange=\"monitorFileTypesChanged();\">");
    const char* modes[] = {"Monitor System Files", "Monitor All Types of Files",
                           "Monitor Files with Specified Extensions"};
    // The index is the mode's stored number as well as its place in modes, so the order of the
    // texts must not change. Read accepts the same 0 to 2.
    for (uint32_t i = 0; i < 3; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), m->GetFileTypesMode() == i ? " selected" : "",
                        modes[i]);
    page->AddString("</select></td></tr>");
    page->AddString("<tr id='extensions_row'><td>List of Extensions:</td><td>");
    // The blank is also the separator Read uses to split the extensions; the two have to agree.
    Setup::AddListFields(page, "extensions", Setup::FieldNames(m->GetExtensions()), ' ');
    page->AddString("</td></tr>");
    page->AddString("<tr><td>Signature Type:</td><td><select name='sig_type' class='mselect'>");
    // Read lists the accepted values separately as 0, 1 and 2, so a signature type added to this
    // range needs its value there too.
    for (uint32_t i = ZOR_SIGNATURE_SHA256; i <= ZOR_SIGNATURE_MD5; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), m->GetSignatureType() == i ? " selected" : "",
                        ZOR_GetSignatureName(i));
    page->AddString("</select></td></tr>");
    page->AddString(
        "<tr><td>Change Limit:</td><td><input type='checkbox' name='use_max_change' value='1'%s>"
        "Use Change Limit <input class='mnumber' type=text name='max_change' maxlength=10 value='%lu'>"
        "</td></tr>",
        m->GetUseMaxChange() ? " checked='checked'" : "", L(m->GetMaxChange()));
}

// Every fault returns before apply is set, so a form with one wrong field changes nothing. The
// monitor given here only supplies the current lists; the changes go to the one passed to the
// function.
bool ZOR_KvlWebFimForm::Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    Fields f;
    if (!Form::ReadDirs(form, "mdirs", Dirs(m), &f.dirs, "Invalid directory", error)) return false;
    if (!Form::ReadDirs(form, "edirs", Form::Names(m->GetExcludeDirs()), &f.excludes, "Invalid excluded directory",
                        error))
        return false;
    if (!Form::ReadChoice(form, "mftypes", {0, 1, 2}, &f.fileTypes, "Invalid file types mode", error)) return false;
    if (std::optional<std::string> text = Form::ReadList(form, "extensions", ' ')) {
        std::vector<bool> kept;
        // kept runs parallel to exts and marks the items that stand for a stored extension.
        std::vector<std::string> exts = Form::BackItems(*text, Form::Names(m->GetExtensions()), ' ', &kept);
        for (size_t i = 0; i < exts.size(); ++i) {
            // Stored extensions skip both the length test and the upper-casing, so an unchanged
            // form cannot alter or refuse them. With "Txt" stored, posting "Txt log" gives "Txt"
            // and "LOG".
            if (kept[i]) continue;
            if (exts[i].size() > kExtensionMax) return Form::Fault(error, "Invalid extension", exts[i].c_str());
            for (char& c : exts[i]) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        f.extensions = std::move(exts);
    }
    if (!Form::ReadChoice(form, "sig_type", {0, 1, 2}, &f.signature, "Invalid signature type", error)) return false;
    // The change limit row: its box and its number travel together. Any
    // number the monitor may hold is read; which of them may be in use the
    // field check decides.
    if (const char* text = form->GetField("max_change")) {
        // A browser posts nothing for a cleared checkbox, so the number field tells that the row
        // was in the form, and a missing box then means off.
        const char* use = form->GetField("use_max_change");
        int used = use && std::string(use) == "1" ? 1 : 0;
        uint32_t limit = 0;
        bool number = Form::ParseNumber(text, &limit);
        // An empty number is accepted only with the box off, and the old limit then stays. Text
        // that is no number is refused even with the box off. "500" with the box off stores 500
        // and turns the limit off.
        if (!number && (*text || used)) return Form::Fault(error, "Invalid change limit", text);
        if (number) f.maxChange = limit;
        f.useMaxChange = used;
    }
    *apply = [f](ZOR_KvlMonitor* edited) { f.Apply(static_cast<ZOR_KvlMonitorFim*>(edited)); };
    return true;
}
