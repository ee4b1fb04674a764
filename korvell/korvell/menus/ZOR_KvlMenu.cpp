/*
 * Turns console input into menu keys, lines, numbers and ids, and holds the confirm, call and
 * report steps that menus share. Keys go through ReadKey, which opens raw mode just for that read;
 * typed entries go through ReadEntry, on which GetString, GetNumber and GetId build. Confirm is a
 * GetString compared with YES, and RunAll places it between a count request and the call that
 * changes things. Failures are reported where they are found and come back as 0, so a caller only
 * has to stop.
 */
#include "menus/ZOR_KvlMenu.h"
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "console/ZOR_KorvellConsole.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_OneLine.h"

namespace {

// The length of one poll, not a time limit: the key scope polls again after each timeout until
// input comes.
constexpr int kPollMs = 100;

// The next key: from the raw terminal of the scope, else one input line.
int NextConsoleKey(ZOR_KorvellConsole::KeyScope* keys) {
    int c = ZOR_KorvellConsole::kSequence;
    if (!keys) ZOR_KorvellConsole::ReadLineKey(&c);
    else keys->ReadKey(&c, kPollMs);
    return c;
}

// Reads one line for a prompt; 0 when it is empty, too long or holds a NUL or CR.
int ReadEntry(std::string* text, uint32_t maxLen, const char* what) {
    // The prompt has no line end and the console reads standard input directly, not through stdio,
    // so without this the prompt could stay in the buffer while the user is awaited.
    fflush(stdout);
    std::string line;
    // The result can be ignored because the end of input leaves the line empty, which the next
    // test turns into 0.
    ZOR_KorvellConsole::ReadLine(&line, ZOR_KvlMenu::kLineSize);
    if (line.empty()) return 0;
    // maxLen counts like a buffer with its terminator: with 256, a line of 255 bytes passes and
    // one of 256 is refused. The read limit kLineSize must stay above every maxLen, or an overlong
    // line would be cut instead of refused.
    if (line.size() >= maxLen) {
        printf("\nThe %s is longer than %lu bytes.\n\n", what, static_cast<unsigned long>(maxLen - 1));
        return 0;
    }
    // ReadLine has already dropped one CR at the end of the line, so a line ended by CR LF passes
    // and just a CR left over is refused.
    if (line.find('\0') != std::string::npos || line.find('\r') != std::string::npos) {
        printf("\nThe %s holds a control character (NUL or CR).\n\n", what);
        return 0;
    }
    *text = line;
    return 1;
}

}  // namespace

int ZOR_KvlMenu::ReadKey(int* key, bool enterIsKey) {
    // Raw only while a key is read (lines are typed with the terminal's own
    // editing), from before the prompt shows until a key counts, so keys
    // typed at the prompt or passed over are never echoed.
    std::optional<ZOR_KorvellConsole::KeyScope> keys;
    if (ZOR_KorvellConsole::IsTerminal()) keys.emplace();
    printf("-> ");
    fflush(stdout);
    for (;;) {
        // Letters and kSequence match none of the tests below and go round again. The loop still
        // ends when input runs out, since that reads as ESC.
        int c = NextConsoleKey(keys ? &*keys : nullptr);
        if (c == ZOR_KorvellConsole::kEsc) {
            *key = kKeyEsc;
            printf("ESC\n\n");
            return 1;
        }
        if (enterIsKey && (c == '\r' || c == '\n')) {
            *key = kKeyEnter;
            return 1;
        }
        // The digit's value is its distance from '0', so '7' gives 7. The digit 0 gives the same
        // value as kKeyEnter, which is why both reprint a submenu.
        if (c >= '0' && c <= '9') {
            *key = c - '0';
            printf("%c\n\n", c);
            return 1;
        }
    }
}

int ZOR_KvlMenu::GetKey(int* key) {
    int result = ReadKey(key, true);
    fflush(stdout);
    return result;
}

int ZOR_KvlMenu::GetDigit(int* key) {
    int result = ReadKey(key, false);
    fflush(stdout);
    return result;
}

int ZOR_KvlMenu::GetString(const char* prompt, std::string* text, uint32_t maxLen) {
    text->clear();
    printf("%s\n\n", prompt ? prompt : "");
    printf("-> ");
    return ReadEntry(text, maxLen, "entry");
}

int ZOR_KvlMenu::GetNumber(const char* prompt, uint32_t* value) {
    *value = 0xFFFFFFFFu;
    if (prompt && *prompt) printf("%s\n\n", prompt);
    printf("-> ");
    std::string line;
    if (!ReadEntry(&line, kNumberSize, "number")) return 0;
    uint64_t number = 0;
    // Parsed with a 64-bit limit so that 4294967296 is reported as out of range rather than as
    // invalid. 4294967295 is accepted and equals the value left after a failure, so callers must
    // test the result, not the value.
    if (!ZOR_KvlFieldCheck::Decimal(line, UINT64_MAX, &number)) {
        printf("\nThe number is invalid - %s\n\n", line.c_str());
        return 0;
    }
    if (number > UINT32_MAX) {
        printf("\nThe number is out of range - %s\n\n", line.c_str());
        return 0;
    }
    *value = static_cast<uint32_t>(number);
    return 1;
}

int ZOR_KvlMenu::GetId(const char* prompt, const char* kind, uint32_t* id) {
    std::string line;
    if (prompt && *prompt) printf("%s\n\n", prompt);
    printf("-> ");
    if (!ReadEntry(&line, kNumberSize, "number")) return 0;
    std::string message;
    // The field check words the message; Refused prints it and supplies the 0.
    if (!ZOR_KvlFieldCheck::IdText(kind, line, id, &message)) return Refused(message);
    return 1;
}

int ZOR_KvlMenu::Refused(const std::string& message) {
    printf("\n%s\n\n", message.c_str());
    return 0;
}

int ZOR_KvlMenu::Confirm(const char* question) {
    std::string answer;
    if (!GetString(question, &answer, kNameSize)) return 0;
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a
    // non-ASCII byte can be. The whole word is needed, so "yes" passes and "y" aborts.
    for (char& c : answer) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (answer == "YES") return 1;
    printf("\nOperation aborted.\n\n");
    return 0;
}

void ZOR_KvlMenu::PrintNoConnection(const ZOR_KorvellInterface* connection) {
    // A refusal is the server's answer: its reason alone.
    std::string reason = connection ? connection->GetRefusalReason() : std::string();
    // An empty reason, or no connection at all, falls through to the general communication line.
    if (!reason.empty()) {
        printf("\n%s\n\n", ZOR_LineSafe(reason).c_str());
        return;
    }
    printf("Cannot communicate with the Korvell server.\n");
}

int ZOR_KvlMenu::Found(const ZOR_KorvellInterface* connection, int exists, const char* notFound) {
    if (exists > 0) return 1;
    if (exists < 0) PrintNoConnection(connection);
    else printf("%s", notFound);
    return 0;
}

// The count is asked first, so the user is not made to confirm an operation on an empty list. The
// two member pointers let one routine serve different kinds of item.
int ZOR_KvlMenu::RunAll(ZOR_KorvellInterface* connection, int (ZOR_KorvellInterface::*count)(uint32_t*),
                        const char* noneDefined, const char* question, int (ZOR_KorvellInterface::*call)(),
                        const char* done) {
    uint32_t items = 0;
    if (!(connection->*count)(&items)) {
        PrintNoConnection(connection);
        return 0;
    }
    if (items == 0) {
        printf("%s", noneDefined);
        return 0;
    }
    if (!Confirm(question)) return 0;
    if (!(connection->*call)()) {
        PrintNoConnection(connection);
        return 0;
    }
    printf("%s", done);
    return 1;
}
