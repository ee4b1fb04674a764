// The client's commands, each with a case that runs it and the text of its
// answer, and the refusals of those that take arguments: the walk of
// EveryClientCommandTest, and of every other test that runs each command.
// A case names its monitor "Files", its periodic job "Nightly"; "{tree}",
// "{out}" and "{smtp}" in its arguments are filled in (FilledArg).
#pragma once
#include <string>
#include <utility>
#include <vector>

// Describes one run of the command line client: what to call, what to type and what must come
// back. The first table is a single story told in order on one server, where later cases use the
// monitor, job, action and exported file that earlier ones made, so moving or removing a case can
// break those after it. The second table holds refused calls, some of which need "Files" and
// "Nightly" to exist already. Arguments pass through FilledArg before use, since the tables hold
// placeholders where a test's own folders and port belong.
struct CommandCase {
    // Unique within kClientCommandCases but not within kClientCommandRefusals, where add_monitor,
    // setup_periodic_job and others come twice with different mistakes, so a lookup by name works
    // for the first table alone.
    std::string command;            // the table's name, without the dash
    // Each element is one whole argument, blanks included, as in "Test Actions Management". A
    // placeholder may be just a part of it: export_monitor writes "{out}/files.xml" and
    // import_monitor reads it back, so both need the same folder for "{out}", and that folder must
    // hold no absent.xml.
    std::vector<std::string> args;  // "{tree}", "{out}" and "{smtp}" are filled in
    // Holds "YES" and its line end for learn, init and clear, and for the refused learn too; empty
    // for the rest.
    std::string input;              // standard input
    // A fragment, not the full answer: "Files - monitor exported to - " stops where the path would
    // begin, because that differs per run. Blanks count, as in the padded "Learning: Files" line.
    // Some texts depend on the state left by earlier cases: "1 Periodic Job:" needs "Nightly" to
    // be the sole job, and delete_all_periodic_jobs finds none because the case before it deleted
    // that job. The version number stands in both the v and the about case, so the two change
    // together.
    std::string expected;           // a text of its answer
    // 0 throughout the first table and 1 throughout the refusals. It has no default of its own,
    // but a braced case that leaves it out gets 0 and so expects success.
    int exitCode;
};

// In the order they run; the names of the monitor, job and action they share.
inline const std::vector<CommandCase> kClientCommandCases = {
    {"v", {}, "", "Korvell Command Line Utility v1.7.18", 0},
    {"help", {}, "", "Korvell Command Line Utility Usage:", 0},
    {"about", {}, "", "Version              1.7.18", 0},
    {"add_monitor", {"Files", "-type", "FIM", "-dir", "{tree}"}, "", "0 - FIM monitor added.", 0},
    {"monitors", {}, "", "Files", 0},
    {"export_monitor", {"Files", "-xml_file", "{out}/files.xml"}, "", "Files - monitor exported to - ", 0},
    {"import_monitor", {"{out}/files.xml"}, "", "Files - monitor updated.", 0},
    {"disable_monitor", {"Files"}, "", "Files - monitor disabled.", 0},
    {"enable_monitor", {"Files"}, "", "Files - monitor enabled.", 0},
    {"learn", {"Files"}, "YES\n", "Learning: Files                 ... Ok", 0},
    {"verify", {"Files"}, "", "Verifying: Files                 ... Ok", 0},
    {"add_periodic_job", {"Nightly"}, "", "Nightly - periodic job added.", 0},
    {"setup_periodic_job",
     {"Nightly", "-time_units", "hours", "-time_value", "6"},
     "",
     "Nightly - periodic job configured.",
     0},
    {"periodic_job_add_monitor",
     {"Nightly", "-monitor", "Files"},
     "",
     "Files - monitor added to the periodic job - Nightly",
     0},
    {"periodic_job_monitors", {"Nightly"}, "", "Nightly - periodic job monitors:\n\nFiles", 0},
    {"periodic_job_delete_monitor",
     {"Nightly", "-monitor", "Files"},
     "",
     "Files - monitor deleted from the periodic job - Nightly",
     0},
    {"periodic_job_delete_all_monitors", {"Nightly"}, "", "All monitors deleted from the periodic job - Nightly", 0},
    {"enable_periodic_job", {"Nightly"}, "", "Nightly - periodic job enabled.", 0},
    {"disable_periodic_job", {"Nightly"}, "", "Nightly - periodic job disabled.", 0},
    {"enable_all_periodic_jobs", {}, "", "All periodic job enabled.", 0},
    {"disable_all_periodic_jobs", {}, "", "All periodic job disabled.", 0},
    {"periodic_jobs", {}, "", "1 Periodic Job:", 0},
    {"delete_periodic_job", {"Nightly"}, "", "Nightly - periodic job deleted.", 0},
    {"delete_all_periodic_jobs", {}, "", "No periodic jobs defined in the Korvell configuration.", 0},
    {"add_action", {"-type", "REPORT-TEXT", "-value", "{out}"}, "", "Action added as - 0", 0},
    {"actions", {}, "", "0 Enabled REPORT-TEXT 1 ", 0},
    {"setup_action", {"0", "-type", "REPORT-CSV", "-value", "{out}"}, "", "Action 0 updated.", 0},
    {"disable_action", {"0"}, "", "Action 0 disabled.", 0},
    {"enable_action", {"0"}, "", "Action 0 enabled.", 0},
    {"disable_all_actions", {}, "", "All actions disabled.", 0},
    {"enable_all_actions", {}, "", "All actions enabled.", 0},
    {"delete_action", {"0"}, "", "Action 0 deleted.", 0},
    {"delete_all_actions", {}, "", "No actions defined in the Korvell configuration.", 0},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_port", "{smtp}", "-smtp_user", "mailer", "-smtp_password", "secret",
      "-smtp_source_address", "korvell@example.org", "-smtp_login", "0"},
     "",
     "SMTP Server configuration updated.",
     0},
    {"smtp_server", {}, "", "127.0.0.1", 0},
    {"test_smtp_server", {}, "", "Successfully connected to the specified SMTP server.", 0},
    {"test", {"Test Actions Management"}, "", "Test Actions Management          ... Ok", 0},
    {"delete_monitor", {"Files"}, "", "Files - monitor deleted.", 0},
    {"init", {}, "YES\n", "6 default monitors added.", 0},
    {"delete_all_monitors", {}, "", "System Files - monitor deleted.", 0},
    {"clear", {}, "YES\n", "Korvell product configuration cleared.", 0},
};

// What the client refuses, each command that takes arguments at least once.
// They run in this order on one server after the cases that leave what they
// meet: none changes it.
inline const std::vector<CommandCase> kClientCommandRefusals = {
    {"learn", {"Nope"}, "YES\n", "Invalid monitor name - Nope", 1},
    {"verify", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"add_monitor", {"Files", "-type", "FIM", "-dir", "{tree}"}, "", "Files - monitor already exists.", 1},
    {"add_monitor", {"Other", "-type", "FIM"}, "", "Monitor directory is missing.", 1},
    {"export_monitor",
     {"Nope", "-xml_file", "{out}/nope.xml"},
     "",
     "Cannot get monitor - Nope: Invalid monitor name - Nope",
     1},
    {"import_monitor", {"{out}/absent.xml"}, "", "Error loading XML file - ", 1},
    {"enable_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"disable_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"delete_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"add_periodic_job", {"Nightly"}, "", "Nightly - periodic job already exists.", 1},
    {"setup_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"setup_periodic_job",
     {"Nightly", "-time_units", "fortnights"},
     "",
     "Invalid periodic test time units - fortnights",
     1},
    {"periodic_job_add_monitor", {"Nightly", "-monitor", "Nope"}, "", "Nope - monitor does not exist.", 1},
    {"periodic_job_monitors", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"periodic_job_delete_monitor", {"Nope", "-monitor", "Files"}, "", "Nope - periodic job does not exist.", 1},
    {"periodic_job_delete_monitor", {"Nightly"}, "", "Monitor name is missing.", 1},
    {"periodic_job_delete_all_monitors", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"enable_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"disable_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"delete_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"add_action", {"-type", "PDF", "-value", "{out}"}, "", "Invalid action type name - PDF", 1},
    {"add_action", {"-type", "REPORT-TEXT"}, "", "Action value is missing.", 1},
    {"setup_action", {"7", "-type", "REPORT-CSV", "-value", "{out}"}, "", "Action 7 does not exist.", 1},
    {"enable_action", {"7"}, "", "Action 7 does not exist.", 1},
    {"disable_action", {"x"}, "", "Invalid action ID - x", 1},
    {"delete_action", {"7"}, "", "Action 7 does not exist.", 1},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_user", "mailer", "-smtp_password", "secret"},
     "",
     "E-Mail source address is missing.",
     1},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_user", "mailer", "-smtp_password", "secret", "-smtp_source_address",
      "korvell@example.org", "-smtp_connect", "STARTTLS"},
     "",
     "Invalid SMTP connect mode - STARTTLS",
     1},
    {"test", {"Nope"}, "", "Cannot access test - Nope", 1},
};

// arg with each key of values replaced by its value.
inline std::string FilledArg(std::string arg, const std::vector<std::pair<std::string, std::string>>& values) {
    // The search starts again at the front after each replacement, so a key that occurs twice is
    // filled in twice. For the same reason a value must not contain its own key, and a key must
    // not be empty, or the loop would not end. With "{out}" set to "/tmp/a", "{out}/files.xml"
    // becomes "/tmp/a/files.xml" and the next find ends the loop. Pairs are applied in order, so a
    // later key is also replaced inside text that an earlier value brought in.
    for (const auto& [key, value] : values)
        for (size_t at = arg.find(key); at != std::string::npos; at = arg.find(key)) arg.replace(at, key.size(), value);
    // The argument came in by value, so the shared tables keep their placeholders and can be
    // filled again with other folders. A placeholder without a pair in values stays as it is.
    return arg;
}
