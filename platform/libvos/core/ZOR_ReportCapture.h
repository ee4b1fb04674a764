// Keeps the texts that this thread reports at or above a level while the
// object lives, besides handing them to the sink as always: a server learns
// why the request it serves failed without each failure naming it twice.
// Captures nest; the innermost one of the thread takes the texts.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_ReportCapture {
public:
    // Texts kept at most; past it a text of a higher level takes the place of the first lower one.
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxReason = 1000;

    explicit ZOR_ReportCapture(uint32_t level);
    ~ZOR_ReportCapture();
    ZOR_ReportCapture(const ZOR_ReportCapture&) = delete;
    ZOR_ReportCapture& operator=(const ZOR_ReportCapture&) = delete;

    struct Entry {
        uint32_t level;
        std::string text;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    // Why what was done while it lived failed: the texts of the highest level
    // kept, in order, each once, without their reporter; one that ends
    // without a full stop is set apart from the next by "; ". At most
    // maxBytes long, of whole texts.
    std::string Reason(size_t maxBytes = kMaxReason) const;

    // For the reporter: whether this thread keeps a text of the level, and keeping it.
    static bool Wants(uint32_t level);
    static void Keep(uint32_t level, const char* text);

private:
    uint32_t m_level;
    ZOR_ReportCapture* m_outer;
    std::vector<Entry> m_entries;
};
