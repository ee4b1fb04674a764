// Reads the EXIF tags of an image through libexif. The file is read by our
// own step (read-only, regular files only, links not followed, never blocking,
// at most ZOR_EXIF_MAX_SCAN bytes); libexif checks the lengths inside the
// data, so a broken or hostile image gives no data, never a crash.
#pragma once
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

constexpr uint32_t ZOR_EXIF_READ_BLOCK = 4096;
constexpr uint64_t ZOR_EXIF_MAX_SCAN = 16u << 20;

class ZOR_ExifReader : public ZOR_Object {
public:
    ZOR_ExifReader();
    ~ZOR_ExifReader() override;
    ZOR_ExifReader(const ZOR_ExifReader&) = delete;
    ZOR_ExifReader& operator=(const ZOR_ExifReader&) = delete;

    // 1 when the file holds EXIF data (earlier data is released first).
    virtual int OpenFile(const char* path);
    virtual int CloseFile();
    // Text of the first entry with the tag, searching IFD 0, IFD 1, EXIF, GPS
    // and interoperability in that order; 0 when no IFD holds it.
    virtual int GetValue(uint32_t tag, char* buf, uint32_t size);
    virtual int GetTagValue(const char* path, uint32_t tag, char* buf, uint32_t size);
    // Every tag of the open file once (the text of its first entry as the
    // item's key), without those of the exclude list; 1 when any was added.
    virtual int BuildTagList(ZOR_List<uint32_t>* exclude, ZOR_List<uint32_t>* out);

private:
    void* m_data = nullptr;  // ExifData
};
