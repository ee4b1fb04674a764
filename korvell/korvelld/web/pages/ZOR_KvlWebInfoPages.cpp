/*
 * Renders the console's information pages and writes the message log to a text file for download.
 * The pages share one pattern: open the page through the server object, add the HTML piece by
 * piece, then end it, with text escaped by T::H on its way in. The message console leads to the
 * save command through its Save button, and that command writes the log and answers with a link to
 * the file. Help links point to documents on the web server named by the server object, not to
 * files of this console.
 */
#include "web/pages/ZOR_KvlWebInfoPages.h"
#include <unistd.h>
#include <cstdio>
#include <vector>
#include "base/libixo.h"
#include "http/ZOR_HttpResource.h"
#include "log/ZOR_DebugLog.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_SizeText.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

// One link of the help page. The column decides in which of the two lists it appears, and the file
// is only the last part of the address.
struct HelpTopic {
    uint32_t column;
    const char* title;
    const char* file;
};

// The order within a column is the order on the page. Help draws columns 1 and 2 only, so a topic
// with another number would not be shown.
const HelpTopic kTopics[] = {
    {1, "Korvell Server Overview", "product_overview.html"},
    {1, "Initial Product Configuration", "initial_configuration.html"},
    {1, "Periodic Tests and Monitoring", "server_monitoring.html"},
    {1, "Reports and E-Mail Notifications", "reports_and_notifications.html"},
    {2, "Managing Server Monitors", "server_management.html"},
    {2, "Configuring Korvell Server", "server_configuration.html"},
    {2, "Updating Korvell Server", "product_update.html"},
};

// Levels other than info, warning and error get the idle icon, so the result is never null and can
// go straight into a %s.
const char* LevelIcon(uint32_t level) {
    switch (level) {
    case ZOR_LEVEL_INFO: return "resources/ready_16px.png";
    case ZOR_LEVEL_WARNING: return "resources/warning_16px.png";
    case ZOR_LEVEL_ERROR: return "resources/error_16px.png";
    default: return "resources/idle_16px.png";
    }
}

}  // namespace

// The name depends on the configured product type, so it is computed on each call. A product
// without a short name gives "_message_log.txt", and a name too long for the buffer is cut by
// snprintf.
std::string ZOR_KvlWebInfoPages::MessageLogName(ZOR_KvlWebSrv* srv) {
    const char* shortName =
        ZOR_GetProductSName(static_cast<ZOR_PRODUCT_TYPE>(srv->GetProductConfig()->GetProductType()));
    char name[ZOR_NAME_SIZE] = {};
    snprintf(name, sizeof name, "%s_message_log.txt", shortName ? shortName : "");
    return name;
}

// The first two numbers in statm are the total and the resident size, both counted in pages. The
// total is read only to get to the second number. With 2560 resident pages of 4096 bytes the
// result is 10485760.
uint64_t ZOR_KvlWebInfoPages::ProcessMemoryUsage() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long total = 0, resident = 0;
    int n = fscanf(f, "%llu %llu", &total, &resident);
    fclose(f);
    // Both numbers must have been read; otherwise resident would still be its initial 0 or stand
    // for nothing.
    if (n != 2) return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would turn into a huge factor after the cast, so only a
    // positive page size is used.
    return pageSize > 0 ? resident * static_cast<uint64_t>(pageSize) : 0;
}

std::string ZOR_KvlWebInfoPages::HelpAddress(const char* serverName, const char* directory, const char* file) {
    std::string address = std::string("http://") + (serverName ? serverName : "");
    if (directory && *directory) address += std::string("/") + directory;
    return address + "/" + file;
}

int ZOR_KvlWebInfoPages::About(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "About")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    ZOR_IxoConfig* config = srv->GetProductConfig();
    auto type = static_cast<ZOR_PRODUCT_TYPE>(config->GetProductType());
    const char* product = ZOR_GetProductName(type);
    // The family's site is the product configuration's web server, else this console.
    std::string site = std::string("http://") + srv->WebServerName(wd) + "/";
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='about'>");
    page->AddString("<tr><th>About Korvell Server</th></tr>");
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0>");
    page->AddString("<tr class='fr'><td>Product:</td><td>%s v%s</td></tr>", T::H(product ? product : "").c_str(),
                    srv->GetController()->GetServerVersion());
    std::string link = "<a class='nf' href='" + T::H(site) + "'>" + T::H(site) + "</a>";
    page->AddString("<tr><td>Web Site:</td><td>%s</td></tr>", link.c_str());
    // The compiler fills in both macros when it compiles this source file, so they give the time
    // of that step and not of linking or installing.
    page->AddString("<tr><td>Build Date:</td><td>%s %s</td></tr>", __DATE__, __TIME__);
    page->AddString("<tr><td>Build OS:</td><td>%s (%s)</td></tr>", "Linux 64-Bit", "Release");
    uint64_t memory = ProcessMemoryUsage();
    // Stays "NA" when ProcessMemoryUsage returns 0, its sign for an unknown value.
    char size[256] = "NA";
    if (memory) ZOR_FormatSize(memory, size, sizeof size);
    page->AddString("<tr class='lr'><td>Memory Usage:</td><td>%s</td></tr>", T::H(size).c_str());
    page->AddString("</td></tr></table>");
    page->AddString("</table>");
    page->AddString("<input type='button' value='Close' onClick=\"history.go(-1);\">");
    return srv->EndPage(wd);
}

// The headings and the messages are two separate tables, with the second inside its own div. The
// column widths therefore have to be given in both.
int ZOR_KvlWebInfoPages::MessageConsole(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Message Console")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Korvell Server Message Console</div>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='messages_header'>");
    page->AddString(
        "<tr><th style='padding: 0px;' width=28></th><th width='100'>Date</th><th width='80'>Time</th>"
        "<th>Message</th></tr>");
    page->AddString("</table>");
    page->AddString("<div class='messages'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='messages'>");
    // Copied under the log's lock, written to the page after it.
    std::vector<tagZOR_ERROR_DESCR> records;
    {
        ZOR_DebugLog* log = srv->GetController()->GetDebugLog();
        auto lock = log->LockMessages();
        // Walks from the tail backwards, so the last entry of the list becomes the first row. The
        // records are copied by value, because the list may change as soon as the lock is gone.
        for (auto* it = log->GetMessageList()->tail; it; it = it->prev) records.push_back(*it->item);
    }
    uint32_t count = static_cast<uint32_t>(records.size());
    for (uint32_t i = 0; i < count; ++i) {
        const auto& r = records[i];
        bool newest = i == 0;
        // Three records get "fr", "mr" and "lr". A single record is both first and last and gets
        // "fr", because that test comes first.
        const char* cls = newest ? "fr" : (i + 1 == count ? "lr" : "mr");
        // Only the first row carries widths. 28, 100 and 80 repeat those of the header table above
        // and must change together with them to keep the columns in line.
        page->AddString(
            "<tr class='%s'><td style='text-align: center;'%s><img align=top src='%s'></td>"
            "<td%s>%s</td><td%s>%s</td><td>%s</td></tr>",
            cls, newest ? " width=28" : "", LevelIcon(r.level), newest ? " width=100" : "", T::H(r.date).c_str(),
            newest ? " width=80" : "", T::H(r.time).c_str(), T::H(r.text).c_str());
    }
    page->AddString("</table>");
    page->AddString("</div>");
    page->AddString("<input type='button' value='Save' onClick=\"window.location = 'save_message_log?sid=%s';\">",
                    ZOR_KvlWebSrv::Sid(wd));
    page->AddString("<input type='button' value='Close' onClick=\"history.go(-1);\">");
    return srv->EndPage(wd);
}

// The file is written before any HTML, so the link appears only after a successful save. Each call
// uses the same name for as long as the product type stays the same.
int ZOR_KvlWebInfoPages::SaveMessageLog(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::string name = MessageLogName(srv);
    // The file is served with the session only (see the dispatcher).
    std::string link = "resources/" + name + "?sid=" + ZOR_KvlWebSrv::Sid(wd);
    // On disk the file lies directly in the httpd directory; the "resources/" prefix belongs to
    // the link only.
    std::string path = std::string(srv->GetProductConfig()->GetHttpdDir()) + "/" + name;
    if (!srv->GetController()->GetDebugLog()->SaveTextReport(path.c_str()))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot save message log file.");
    // The box escapes its text; the link is built here from safe parts.
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    // A page that is already open is used as it is; otherwise it is opened here with its own
    // title. The function returns 0 if that fails.
    if (!page->IsOpen() && !page->OpenPage("Message")) return 0;
    // The conversion is %lu, and the "px" after it is literal text.
    page->AddString("<center><div class='info_message' style='margin-top: %lupx;'>",
                    static_cast<unsigned long>(ZOR_KvlWebSrv::kBoxMargin));
    page->AddString("<p>Download the message log file: <a href='%s'>%s</a></p>", T::H(link).c_str(),
                    T::H(name).c_str());
    page->AddString("</div>");
    page->AddString("<input style='margin-top: 20px;' type='button' value='Close' onClick=\"history.go(-1);\">");
    page->AddString("</center>");
    return 1;
}

int ZOR_KvlWebInfoPages::Help(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Online Help")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    std::string server = srv->WebServerName(wd);
    std::string directory = srv->WebDirectory();
    page->AddString("<div class='caption' style='margin-top: 100px;'>Korvell Server Online Help</div>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='help'>");
    page->AddString("<tr>");
    // Goes through the whole topic table once per column and skips the topics of the other one, so
    // the table need not be sorted by column.
    for (uint32_t column = 1; column <= 2; ++column) {
        page->AddString("<td><ul class='help'>");
        for (const auto& topic : kTopics) {
            if (topic.column != column) continue;
            // An empty directory needs no special case here, since HelpAddress then leaves out
            // that part of the path.
            std::string address = HelpAddress(server.c_str(), directory.c_str(), topic.file);
            page->AddString(
                "<li><img align=top src='resources/bullet_16px.png'><a href='%s' target=\"_blank\">%s</a>"
                "</li>",
                T::H(address).c_str(), T::H(topic.title).c_str());
        }
        page->AddString("</ul></td>");
    }
    page->AddString("</tr>");
    page->AddString("</table>");
    page->AddString("<input type='button' value='Close' onClick=\"history.go(-1);\">");
    return srv->EndPage(wd);
}
