#include "monitors/files/ZOR_KvlFimDirCompare.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include "base/libixo.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimOwners.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_SubFolder.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"

namespace {

// Waits the pause on the stop event; true when it is set. Without a pause
// only tests it.
bool StopWait(ZOR_Event* stop, uint32_t ms) { return ms ? stop->Wait(ms) == ZOR_WAIT_OBJECT : stop->IsSet() != 0; }

// Files whose digests are computed together in full-speed mode.
constexpr size_t kDigestWindow = 1024;

std::string DateText(const tagZOR_DATE_TIME* dt) {
    char text[64] = {};
    ZOR_FormatDateTimeString(dt, text, sizeof text);
    return text;
}

bool IsEqualDateTime(const tagZOR_DATE_TIME& a, const tagZOR_DATE_TIME& b) {
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.time.hour == b.time.hour && a.time.minute == b.time.minute && a.time.second == b.time.second;
}

// Finds the learned names, asked for in learned order, in a listing (sorted
// by name): by walking both in step when the learned names are sorted the
// same way, else through an index by name.
class NameMatcher {
public:
    NameMatcher(const tagZOR_DIR_LIST& list, const tagKVL_FIM_ITEM* learned) : m_list(list) {
        for (const tagKVL_FIM_ITEM* a = learned; a && a->next; a = a->next)
            if (strcmp(a->name, a->next->name) >= 0) {
                m_sorted = false;
                break;
            }
        if (m_sorted) return;
        m_index.reserve(list.size());
        for (uint32_t i = 0; i < list.size(); ++i) m_index.emplace(list[i].name, i);
    }

    int Find(const char* name, const std::vector<char>& taken, uint32_t* pos) {
        if (m_sorted) {
            while (m_cursor < m_list.size() && m_list[m_cursor].name.compare(name) < 0) ++m_cursor;
            if (m_cursor == m_list.size() || m_list[m_cursor].name != name || taken[m_cursor]) return 0;
            *pos = m_cursor;
            return 1;
        }
        auto it = m_index.find(std::string_view(name));
        if (it == m_index.end() || taken[it->second]) return 0;
        *pos = it->second;
        return 1;
    }

private:
    const tagZOR_DIR_LIST& m_list;
    bool m_sorted = true;
    uint32_t m_cursor = 0;
    std::unordered_map<std::string_view, uint32_t> m_index;
};

// One Validate: the listing it compares with, what the monitor compares, the
// pauses, and where changes and unread files go.
struct Pass {
    ZOR_Directory* current;
    ZOR_Event* stop;
    uint32_t flags;  // the monitor's KVL_CHANGE_* bits
    uint32_t sigType;
    uint32_t itemPause;
    uint32_t blockPause;
    const ZOR_KVL_ADD_CHANGE& addChange;
    ZOR_KvlFimDigestPool* pool;  // may be null
    ZOR_ProcessLog* log;         // may be null
    bool permissionsKnown;
    ZOR_KvlFimOwners* owners;  // null: owners are not compared
    uint32_t* otherSignatures;
    size_t signatureLength;  // of the monitor's digests in hex
    std::string folder;      // the path of the object names' folder

    std::string Object(const char* name) const { return ZOR_SubFolder::Path(folder, name); }
    // Hands one change on; 0 (reported) when the report refuses it.
    int Add(uint32_t type, const char* description, const char* expected, const char* actual,
            const char* object) const {
        if (addChange(type, description, expected, actual, object)) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::Validate: cannot add change to the report");
        return 0;
    }
};

// How a step of the file comparison ends.
enum class Step { kNext, kStopped, kFailed };

// A matched item (file or folder) being compared; its object name is built
// only for a change.
struct ItemCheck {
    const Pass& pass;
    const tagKVL_FIM_ITEM& item;
    const tagZOR_DIR_ENTRY& entry;
    std::string object;

    const char* Object() {
        if (object.empty()) object = pass.Object(item.name);
        return object.c_str();
    }
    int Add(uint32_t type, const char* description, const char* expected, const char* actual) {
        return pass.Add(type, description, expected, actual, Object());
    }
    // The learned facts beyond the attribute word (read once); NULL when the state file has none.
    const tagZOR_ENTRY_FACTS* LearnedFacts() {
        if (factsRead == 0) factsRead = item.facts && ZOR_ParseEntryFacts(item.facts, &facts) ? 1 : -1;
        return factsRead > 0 ? &facts : nullptr;
    }

    int factsRead = 0;
    tagZOR_ENTRY_FACTS facts;
};

// The attribute word (without the permission bits when they were not
// learned) and, when they were learned, the kind, device number and
// security attributes.
int CompareAttributes(ItemCheck& check, const char* description) {
    const Pass& pass = check.pass;
    if (!(pass.flags & KVL_CHANGE_ATTRIBUTES)) return 1;
    const uint32_t mask = pass.permissionsKnown ? ~0u : ZOR_ATTR_FLAGS;
    const tagZOR_ENTRY_FACTS* learned = check.LearnedFacts();
    const tagZOR_ENTRY_FACTS now = ZOR_GetEntryFacts(check.entry);
    const bool changed = ((check.entry.attributes ^ check.item.attributes) & mask) != 0 ||
                         (learned && ZOR_IsAttributeFactsChanged(*learned, now));
    if (!changed) return 1;
    return check.Add(KVL_CHANGE_ATTRIBUTES, description,
                     ZOR_FormatAttributes(check.item.attributes, pass.permissionsKnown, learned).c_str(),
                     ZOR_FormatAttributes(check.entry.attributes, true, &now).c_str());
}

// By the learned owner ids; without them (older state files) by the names.
int CompareOwner(ItemCheck& check, const char* description) {
    const Pass& pass = check.pass;
    if (!(pass.flags & KVL_CHANGE_OWNER) || !pass.owners || !check.item.owner) return 1;
    const tagZOR_ENTRY_FACTS* learned = check.LearnedFacts();
    const tagZOR_DIR_ENTRY& e = check.entry;
    if (learned && !ZOR_KvlFimOwners::IsIdChanged(check.item.owner, learned->uid, learned->gid, e.uid, e.gid)) return 1;
    const std::string& owner = pass.owners->Text(e.uid, e.gid);
    if (!learned && !ZOR_KvlFimOwners::IsChanged(check.item.owner, owner)) return 1;
    return check.Add(KVL_CHANGE_OWNER, description, check.item.owner, owner.c_str());
}

// Compares the learned files with the listing's, in learned order: a window
// of learned files is matched and the digests it needs are made (together on
// the pool at full speed, else each when its file comes), then each file's
// changes are handed on. Marks the listing's files that a learned one matched.
class FileComparison {
public:
    FileComparison(const Pass& pass, tagKVL_FIM_ITEM* learned)
        : m_pass(pass),
          m_listing(*pass.current->GetFileList()),
          m_learned(learned),
          m_index(m_listing, learned),
          m_taken(m_listing.size(), 0),
          m_parallel(pass.pool && pass.itemPause == 0) {}

    Step Run() {
        for (tagKVL_FIM_ITEM* next = m_learned; next;) {
            next = MatchWindow(next);
            MakeDigests();
            for (const FileMatch& m : m_window) {
                const Step step = CompareFile(m);
                if (step != Step::kNext) return step;
            }
        }
        return Step::kNext;
    }

    // Whether a learned file matched the listing's file i.
    bool IsTaken(uint32_t i) const { return m_taken[i] != 0; }

private:
    // A learned file matched with its current entry; digest: -1 none needed,
    // -2 the listing's, else the index of one made here.
    struct FileMatch {
        tagKVL_FIM_ITEM* item;
        int found;
        uint32_t at;
        int digest;
    };

    // Matches the window of learned files that starts at next; returns the
    // file after it.
    tagKVL_FIM_ITEM* MatchWindow(tagKVL_FIM_ITEM* next) {
        m_window.clear();
        m_ownAt.clear();
        const size_t windowSize = m_parallel ? kDigestWindow : 1;
        for (; next && m_window.size() < windowSize; next = next->next) m_window.push_back(Match(next));
        return next;
    }

    // The listing's entry of a learned file, and the digest it needs: the
    // listing's, or one to make here.
    FileMatch Match(tagKVL_FIM_ITEM* item) {
        FileMatch m{item, 0, 0, -1};
        m.found = m_index.Find(item->name, m_taken, &m.at);
        if (!m.found) return m;
        m_taken[m.at] = 1;  // names are unique in a listing
        const tagZOR_DIR_ENTRY& e = m_listing[m.at];
        if ((m_pass.flags & KVL_CHANGE_CONTENTS) && e.size != 0 && e.size == item->size) {
            // A digest of another signature type is never compared with the monitor's.
            if (IsOtherSignatureType(item->signature)) {
                ++*m_pass.otherSignatures;
                return m;
            }
            const tagZOR_FILE_SIGNATURE* made = m_pass.current->GetFileSignature(m.at);
            if (made && made->state != ZOR_SIGNATURE_NONE) {
                m.digest = -2;
            } else {
                m.digest = static_cast<int>(m_ownAt.size());
                m_ownAt.push_back(m.at);
            }
        }
        return m;
    }

    // A learned digest of the length of another type's than the monitor's
    // ("NA" and anything else are compared as they are).
    bool IsOtherSignatureType(const char* signature) const {
        if (!signature) return false;
        const size_t length = strlen(signature);
        if (length == m_pass.signatureLength) return false;
        for (uint32_t type : {ZOR_DIGEST_SHA256, ZOR_DIGEST_SHA1, ZOR_DIGEST_MD5})
            if (length == 2 * static_cast<size_t>(ZOR_Digest::GetLength(type))) return true;
        return false;
    }

    // At full speed, the digests the window needs, all together.
    void MakeDigests() {
        m_own.assign(m_ownAt.size(), tagZOR_FILE_SIGNATURE{});
        if (m_parallel)
            m_pass.pool->ParallelFor(m_ownAt.size(), [&](size_t k) {
                m_pass.current->CalcFileSignature(m_listing[m_ownAt[k]], m_pass.sigType, m_pass.blockPause, m_pass.stop,
                                                  &m_own[k]);
            });
    }

    Step CompareFile(const FileMatch& m) {
        // Files not reached stay out of the "new" test, which is skipped anyway.
        if (StopWait(m_pass.stop, m_pass.itemPause)) return Step::kStopped;
        if (!m.found) return ReportMissing(*m.item) ? Step::kNext : Step::kFailed;
        ItemCheck file{m_pass, *m.item, m_listing[m.at], {}, 0, {}};
        if (m.digest != -1) {
            const Step step = CompareDigest(file, m);
            if (step != Step::kNext) return step;
        }
        const bool ok = CompareSize(file) && CompareAttributes(file, "File Attributes Changed") &&
                        CompareOwner(file, "File Ownership Changed") &&
                        CompareDate(file, KVL_CHANGE_CREATION_DATE, "File Creation Date Changed", file.item.creation,
                                    ZOR_GetCreationToCompare(file.LearnedFacts(), file.entry)) &&
                        CompareDate(file, KVL_CHANGE_MODIFICATION_DATE, "File Modification Date Changed",
                                    file.item.modification, file.entry.date.modification);
        return ok ? Step::kNext : Step::kFailed;
    }

    int ReportMissing(const tagKVL_FIM_ITEM& item) const {
        if (!(m_pass.flags & KVL_CHANGE_MISSING)) return 1;
        return m_pass.Add(KVL_CHANGE_MISSING, "File is Missing", nullptr, nullptr, m_pass.Object(item.name).c_str());
    }

    // The digest of a matched file: the listing's, one made for the window,
    // or, one file at a time, one made now.
    const tagZOR_FILE_SIGNATURE* Digest(const FileMatch& m, const tagZOR_DIR_ENTRY& e) {
        if (m.digest < 0) return m_pass.current->GetFileSignature(m.at);
        tagZOR_FILE_SIGNATURE& mine = m_own[static_cast<size_t>(m.digest)];
        if (!m_parallel) m_pass.current->CalcFileSignature(e, m_pass.sigType, m_pass.blockPause, m_pass.stop, &mine);
        return &mine;
    }

    Step CompareDigest(ItemCheck& file, const FileMatch& m) {
        const tagZOR_FILE_SIGNATURE* d = Digest(m, file.entry);
        const bool ok = d->state == ZOR_SIGNATURE_DONE;
        if (!ok && d->err == ZOR_ERR_CANCELED) return Step::kStopped;
        if (!ok) return NoteUnread(file, *d) ? Step::kNext : Step::kFailed;
        if (strcmp(file.item.signature ? file.item.signature : "", d->text.c_str()) == 0) return Step::kNext;
        const bool added = IsLinkStill(file) ? AddLinkChange(file, "File Contents Changed")
                                             : file.Add(KVL_CHANGE_CONTENTS, "File Contents Changed", nullptr, nullptr);
        return added ? Step::kNext : Step::kFailed;
    }

    // A digest that failed: a file that the learn could not read either
    // (learned "NA" at a non-zero size) is as learned; one it read is a change.
    int NoteUnread(ItemCheck& file, const tagZOR_FILE_SIGNATURE& d) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot calculate hash signature for file - %s",
                   ZOR_ShownName(file.Object()).c_str());
        if (file.item.signature && strcmp(file.item.signature, "NA") == 0) return 1;
        char text[256];
        ZOR_GetErrorDescr(d.err, text, sizeof text);
        return file.Add(KVL_CHANGE_CONTENTS, "File Cannot Be Read", nullptr, text);
    }

    // A learned link that is a link still: its contents are its target.
    static bool IsLinkStill(const ItemCheck& file) {
        return file.entry.isLink && (file.item.attributes & ZOR_ATTR_REPARSE_POINT);
    }

    // The learned target and the current one (a state file written before
    // targets were kept has no learned one).
    int AddLinkChange(ItemCheck& file, const char* description) const {
        const std::string learned = file.item.target ? ZOR_DecodeToken(file.item.target) : std::string();
        std::string now;
        m_pass.current->ReadLinkTarget(file.entry, &now);
        return file.Add(KVL_CHANGE_CONTENTS, description, learned.c_str(), now.c_str());
    }

    int CompareSize(ItemCheck& file) const {
        if (!(m_pass.flags & KVL_CHANGE_CONTENTS) || file.entry.size == file.item.size) return 1;
        if (IsLinkStill(file)) return AddLinkChange(file, "File Size and Contents Changed");
        char expected[64];
        char actual[64];
        snprintf(expected, sizeof expected, "%" PRIu64, file.item.size);
        snprintf(actual, sizeof actual, "%" PRIu64, file.entry.size);
        return file.Add(KVL_CHANGE_CONTENTS, "File Size and Contents Changed", expected, actual);
    }

    static int CompareDate(ItemCheck& file, uint32_t change, const char* description, const tagZOR_DATE_TIME& learned,
                           const tagZOR_DATE_TIME& now) {
        if (!(file.pass.flags & change) || IsEqualDateTime(now, learned)) return 1;
        return file.Add(change, description, DateText(&learned).c_str(), DateText(&now).c_str());
    }

    const Pass& m_pass;
    const tagZOR_DIR_LIST& m_listing;
    tagKVL_FIM_ITEM* m_learned;
    NameMatcher m_index;
    std::vector<char> m_taken;
    const bool m_parallel;
    // The window being compared, and the digests made for it.
    std::vector<FileMatch> m_window;
    std::vector<uint32_t> m_ownAt;  // file index of each digest made here
    std::vector<tagZOR_FILE_SIGNATURE> m_own;
};

}  // namespace

int ZOR_KvlFimDirCompare::Run(ZOR_Directory* current, const tagKVL_FIM_VALIDATE& context) {
    ZOR_KvlMonitorFim* monitor = context.monitor;
    ZOR_Event* stop = context.stop;
    const uint32_t itemPause = context.itemPause;
    if (!current || !monitor || !stop || !context.addChange) return 0;
    const Pass pass{.current = current,
                    .stop = stop,
                    .flags = monitor->GetMonitorFlags(),
                    .sigType = monitor->GetSignatureType(),
                    .itemPause = itemPause,
                    .blockPause = context.blockPause,
                    .addChange = context.addChange,
                    .pool = context.pool,
                    .log = context.log,
                    .permissionsKnown = m_permissionsKnown,
                    .owners = m_owners,
                    .otherSignatures = m_otherSignatures,
                    .signatureLength = 2 * static_cast<size_t>(ZOR_Digest::GetLength(monitor->GetSignatureType())),
                    .folder = current->GetFullPath()};
    const uint32_t flags = pass.flags;

    // 1. Learned subdirectories.
    tagZOR_DIR_LIST& dirs = *current->GetDirList();
    std::vector<char> dirTaken(dirs.size(), 0);
    {
        NameMatcher index(dirs, m_dirs);
        for (tagKVL_FIM_ITEM* item = m_dirs; item; item = item->next) {
            if (StopWait(stop, itemPause)) break;
            uint32_t at = 0;
            if (index.Find(item->name, dirTaken, &at)) {
                dirTaken[at] = 1;
                // A folder's permission bits, security attributes and owner; not its dates.
                ItemCheck dir{pass, *item, dirs[at], {}, 0, {}};
                if (!CompareAttributes(dir, "Directory Attributes Changed") ||
                    !CompareOwner(dir, "Directory Ownership Changed"))
                    return 0;
                continue;
            }
            if ((flags & KVL_CHANGE_MISSING) && !pass.Add(KVL_CHANGE_MISSING, "Directory is Missing", nullptr, nullptr,
                                                          pass.Object(item->name).c_str()))
                return 0;
        }
    }
    // 2. Subdirectories that are new.
    if (flags & KVL_CHANGE_NEW) {
        for (uint32_t i = 0; i < dirs.size(); ++i) {
            if (dirTaken[i]) continue;
            if (StopWait(stop, itemPause)) break;
            if (!pass.Add(KVL_CHANGE_NEW, "Unexpected Directory Detected", nullptr, nullptr,
                          pass.Object(dirs[i].name.c_str()).c_str()))
                return 0;
        }
    }
    // 3. Learned files.
    FileComparison learned(pass, m_files);
    const Step step = learned.Run();
    if (step == Step::kFailed) return 0;
    if (step == Step::kStopped) return 1;
    // 4. Files that are new.
    if (stop->IsSet()) return 1;
    if (flags & KVL_CHANGE_NEW) {
        tagZOR_DIR_LIST& files = *current->GetFileList();
        for (uint32_t i = 0; i < files.size(); ++i) {
            if (learned.IsTaken(i)) continue;
            if (!pass.Add(KVL_CHANGE_NEW, "Unexpected File Detected", nullptr, nullptr,
                          pass.Object(files[i].name.c_str()).c_str()))
                return 0;
        }
    }
    return 1;
}
