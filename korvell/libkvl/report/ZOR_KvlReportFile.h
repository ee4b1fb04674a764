// One report saved as a file in one output format, the way the report-file
// actions and the client both save it: the file name is the one given, or
// "Korvell Report <stamp>.<ext>" in a folder (never the name of a file that is
// there already), with ".gz" added when the file is compressed. The writer
// finishes the file under a temporary name and renames it into place, so an
// existing file is replaced whole or left as it was.
#pragma once
#include <functional>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_KvlReport;
class ZOR_KvlReporter;

class ZOR_KvlReportFile {
public:
    // Waits while the export runs; 1 when it completed.
    using Waiter = std::function<int(ZOR_KvlReporter*)>;

    // File extension of an output type; nullptr for a type that is not a file format.
    static const char* GetExtension(uint32_t outputType);

    // The file for value: empty means the user's folder, a folder (NamesFolder)
    // gets a generated name, anything else is the file name itself. "" with
    // the reason in *error (the output type is not a file format, the folder
    // does not exist, no free generated name). A generated name carries stamp
    // (as Stamp gives it), else the time of the call.
    static std::string BuildPath(uint32_t outputType, const std::string& value, int compress, std::string* error,
                                 const std::string& stamp = "");
    // The date and time of now as generated names carry them ("25-Dec-2026 165138").
    static std::string Stamp();

    // 1 when value names a folder: it ends with "/" or is an existing folder.
    static int NamesFolder(const std::string& value);
    // At a run: value is not there and has no extension (a folder removed
    // since it was set up), so no file of that name is written.
    static bool IsGoneFolder(const std::string& value);
    // The folder that value writes into when that folder does not exist; "" when it does.
    static std::string MissingFolder(const std::string& value);

    // Why the file cannot be written where it is asked for ("" when nothing
    // stands in the way): the folder is missing or not writable, or the name
    // is a folder or another kind of file, or a folder on the way is a link
    // that another user planted in a folder others may write. For root, also
    // any folder on the way that is a symbolic link or that another user owns
    // or may write.
    static std::string CheckTarget(const std::string& path);

    // Writes the report to path (as BuildPath gave it) and prunes the older
    // report files of the folder. 1 on success; 0 with the reason in *error,
    // leaving any file that was at path unchanged.
    static int Save(ZOR_IxoConfig* productConfig, ZOR_IxoConfigUser* userConfig, ZOR_KvlReport* report,
                    uint32_t outputType, const std::string& path, int compress, const Waiter& wait, std::string* error);
};
