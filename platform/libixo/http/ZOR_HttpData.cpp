/*
 * Fills a block of answer bytes either from a regular file read whole or from text already in
 * memory, and cuts its content type and disposition to bounded lengths. The fillers replace the
 * earlier bytes rather than add to them, and return 1 on success or 0 after reporting the cause.
 * The string list form only joins its pieces and passes them on to the text form.
 */
#include "http/ZOR_HttpData.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Report.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"

void ZOR_HttpData::SetContentType(const char* text) {
    m_contentType = text ? text : "";
    if (m_contentType.size() > 255) m_contentType.resize(255);
}

void ZOR_HttpData::SetContentDisposition(const char* text) {
    m_disposition = text ? text : "";
    if (m_disposition.size() > 4095) m_disposition.resize(4095);
}

int ZOR_HttpData::LoadFile(const char* path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO. The file
    // type is tested afterwards on the open descriptor, so the file tested is the file read.
    ZOR_FdGuard fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    // A failed open leaves the earlier data in place; a failure from here on leaves the buffer
    // empty.
    m_buffer.clear();
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot inquire file size from - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    if (st.st_size == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load zero-length file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", static_cast<long>(st.st_size) + 1);
        return 0;
    }
    try {
        m_buffer.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", static_cast<long>(st.st_size) + 1);
        return 0;
    }
    size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = read(fd.Get(), m_buffer.data() + done, m_buffer.size() - done);
        // A read of 0 means that the file became shorter after fstat; it counts as a failure,
        // otherwise the zero bytes of the unfilled rest would go out as data.
        if (n <= 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot read file - %s", ZOR_ShownName(path).c_str());
            m_buffer.clear();
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return 1;
}

int ZOR_HttpData::SetData(ZOR_StringList* list) {
    if (!list || (list->GetCount() == 0 && list->GetTotalLength() == 0)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpData::SetData: string list is empty");
        return 0;
    }
    return SetData(list->CopyStrings());
}

int ZOR_HttpData::SetData(const std::string& text) {
    try {
        m_buffer.assign(text.begin(), text.end());
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpData::SetData: Cannot alloc %ld bytes of memory",
                   static_cast<long>(text.size() + 1));
        return 0;
    }
    return 1;
}
