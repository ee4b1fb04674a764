// A text report saved whole: its lines go to a new file beside the
// report, which is then renamed over it, so that a reader never sees a part
// of it and two saves at once each leave a whole file.
#pragma once
#include <string>
#include <vector>

class ZOR_TextReportFile {
public:
    enum tagFAILURE { kNone, kCreate, kWrite };

    // 1 when path holds the lines, one a line; 0 otherwise, *failure telling
    // which step failed, and path as it was.
    static int Save(const std::string& path, const std::vector<std::string>& lines, tagFAILURE* failure);
};
