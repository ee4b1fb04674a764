/*
 * Loads the EXIF data of an image through libexif and answers queries about its tags. OpenFile
 * feeds the file to a loader, parses the collected bytes and keeps the result in m_data until
 * CloseFile. GetValue and BuildTagList work on that result and need a successful OpenFile first,
 * while GetTagValue opens, asks and closes in one call.
 */
#include "rules/ZOR_ExifReader.h"
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <memory>
#include "core/ZOR_Report.h"
#include "os/ZOR_File.h"

namespace {

struct LoaderUnref {
    void operator()(ExifLoader* loader) const { exif_loader_unref(loader); }
};

// Feeds the file to the loader block by block until it takes no more.
void FeedLoader(ExifLoader* loader, const char* path) {
    if (!loader || !path) return;
    ZOR_File file;
    uint32_t err = 0;
    if (!file.Open(path, ZOR_FILE_READ | ZOR_FILE_REGULAR, &err)) return;
    unsigned char block[ZOR_EXIF_READ_BLOCK];
    uint64_t fed = 0;
    // The 16 MiB bound equals 4096 full blocks and ends the scan of a large file in which the
    // loader finds nothing.
    while (fed < ZOR_EXIF_MAX_SCAN) {
        uint32_t got = 0;
        if (!file.Read(block, sizeof block, &got, &err) || got == 0) return;
        fed += got;
        if (!exif_loader_write(loader, block, got)) return;
    }
}

ExifData* Data(void* data) { return static_cast<ExifData*>(data); }

// The open data, or NULL with the report that no file is open.
ExifData* OpenData(void* data) {
    if (!data) ZOR_REPORT(ZOR_LEVEL_ERROR, "Call ZOR_ExifReader::OpenFile first.");
    return Data(data);
}

// Visits the entries of every IFD in order until visit returns false; false
// when it stopped there.
template <class Visit>
bool ForEachEntry(ExifData* data, Visit visit) {
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        ExifContent* content = data->ifd[ifd];
        if (!content) continue;
        for (unsigned int i = 0; i < content->count; ++i) {
            ExifEntry* entry = content->entries[i];
            if (entry && !visit(entry)) return false;
        }
    }
    return true;
}

}  // namespace

ZOR_ExifReader::ZOR_ExifReader() { m_valid = 1; }

ZOR_ExifReader::~ZOR_ExifReader() {
    if (m_data) CloseFile();
}

int ZOR_ExifReader::OpenFile(const char* path) {
    if (m_data) CloseFile();
    std::unique_ptr<ExifLoader, LoaderUnref> loader(exif_loader_new());
    if (!loader) return 0;
    FeedLoader(loader.get(), path);
    // buf points into the loader's own memory, so the loader must live until the data is parsed.
    const unsigned char* buf = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader.get(), &buf, &size);
    if (!buf || !size) return 0;
    // The file's own tags: libexif adds none and drops none.
    ExifData* data = exif_data_new();
    if (!data) return 0;
    // The load itself acts on this option, so it has to be cleared first.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, buf, size);
    // exif_data_load_data returns no status; one entry in any IFD is what counts as success.
    bool any = false;
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd)
        if (data->ifd[ifd] && data->ifd[ifd]->count) any = true;
    if (!any) {
        exif_data_unref(data);
        return 0;
    }
    m_data = data;
    return 1;
}

int ZOR_ExifReader::CloseFile() {
    if (m_data) exif_data_unref(Data(m_data));
    m_data = nullptr;
    return 1;
}

int ZOR_ExifReader::GetValue(uint32_t tag, char* buf, uint32_t size) {
    if (buf && size) buf[0] = '\0';
    ExifData* data = OpenData(m_data);
    if (!data) return 0;
    // The visitor returns false to stop at the matching entry, so false from ForEachEntry means
    // found. A null buf still gets the right answer.
    return !ForEachEntry(data, [&](ExifEntry* entry) {
        if (entry->tag != tag) return true;
        if (buf && size > 1 && !exif_entry_get_value(entry, buf, size)) buf[0] = '\0';
        return false;
    });
}

// buf is emptied here because GetValue is not reached when the open fails. No file is open
// afterwards in either case.
int ZOR_ExifReader::GetTagValue(const char* path, uint32_t tag, char* buf, uint32_t size) {
    if (buf && size) buf[0] = '\0';
    if (!OpenFile(path)) return 0;
    int found = GetValue(tag, buf, size);
    CloseFile();
    return found;
}

int ZOR_ExifReader::BuildTagList(ZOR_List<uint32_t>* exclude, ZOR_List<uint32_t>* out) {
    if (out) out->Clear();
    if (!exclude || !out) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ExifReader::BuildTagList: invalid tag lists");
        return 0;
    }
    ExifData* data = OpenData(m_data);
    if (!data) return 0;
    const bool whole = ForEachEntry(data, [&](ExifEntry* entry) {
        uint32_t tag = entry->tag;
        // A tag can occur in several IFDs; the last test keeps the first entry only and relies on
        // the id set below.
        if (exclude->FindById(tag) || exclude->FindByValue(tag) || out->FindById(tag)) return true;
        char text[256];
        if (!exif_entry_get_value(entry, text, sizeof text)) text[0] = '\0';
        int added = text[0] ? out->AddItemToTail(tag, text) : out->AddItemToTail(tag, tag);
        if (!added) return false;
        out->tail->id = tag;
        return true;
    });
    // A failed add ends the walk early, and out keeps the items added so far.
    if (!whole) return 0;
    return out->Count() > 0;
}
