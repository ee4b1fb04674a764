// One console menu of the interactive mode, and the console input that every
// menu uses: menu keys, picker keys, lines of text and numbers. Run shows the
// menu and runs its items over the one connection until the user picks
// another menu or leaves; it sets the next menu (0 to 4, or -1 to leave).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "core/ZOR_Object.h"

class ZOR_Korvell;
class ZOR_KorvellInterface;

class ZOR_KvlMenu : public ZOR_Object {
public:
    static constexpr int32_t kLeave = -1;
    static constexpr int32_t kRootMenu = 0;
    static constexpr int kKeyEsc = -1;
    static constexpr int kKeyEnter = 0;
    static constexpr uint32_t kLineSize = 8192;
    static constexpr uint32_t kNameSize = 256;   // names, answers and action values
    static constexpr uint32_t kPathSize = 4096;  // directories and file names
    static constexpr uint32_t kNumberSize = 32;

    ZOR_KvlMenu() { m_valid = 1; }
    ~ZOR_KvlMenu() override = default;
    ZOR_KvlMenu(const ZOR_KvlMenu&) = delete;
    ZOR_KvlMenu& operator=(const ZOR_KvlMenu&) = delete;

    virtual int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) = 0;

    // A menu key: -1 ESC, 0 Enter or the digit 0, 1 to 9 the digits. Other
    // keys (letters, arrow and function keys) are passed over. Always 1.
    int GetKey(int* key);
    // A picker key: as GetKey, without Enter. Always 1.
    int GetDigit(int* key);
    // 1 with a line shorter than maxLen; 0 for an empty line, and after a
    // message for a longer line or one holding a NUL or CR (buffer then empty).
    int GetString(const char* prompt, std::string* text, uint32_t maxLen);
    // 1 with the number the line gives; 0 for an empty line, and after a
    // message for a line of 32 or more characters, one that is not a decimal
    // number or a number above 32 bits (value then all bits set).
    int GetNumber(const char* prompt, uint32_t* value);
    // An id typed at a prompt: a decimal number only; 0 for an empty line and
    // after the invalid-id message (kind names the item: "action").
    int GetId(const char* prompt, const char* kind, uint32_t* id);
    // Asks question; 1 only for the answer YES in any case. Another answer
    // prints "Operation aborted."; an empty one ends silently.
    int Confirm(const char* question);

protected:
    // The loop of a submenu: prints text, runs item(key) for keys 1 to 9
    // (item returns 0 for a key that names no item), reprints on Enter or 0,
    // and returns to the root menu on ESC.
    template <class Item>
    int RunSubmenu(void (*show)(), Item item, int32_t* next) {
        show();
        for (;;) {
            int key = kKeyEnter;
            GetKey(&key);
            if (key == kKeyEsc) {
                *next = kRootMenu;
                return 1;
            }
            if (key == kKeyEnter) show();
            else item(key);
        }
    }

    // The loop of a submenu whose keys 1 to N run items[key - 1] with the connection.
    template <class Menu, size_t N>
    int RunItems(Menu* menu, void (*show)(), int (Menu::*const (&items)[N])(ZOR_KorvellInterface*),
                 ZOR_KorvellInterface* connection, int32_t* next) {
        auto item = [&](int key) {
            if (key >= 1 && static_cast<size_t>(key) <= N) {
                int (Menu::*const run)(ZOR_KorvellInterface*) = items[key - 1];
                (menu->*run)(connection);
            }
            fflush(stdout);
        };
        return RunSubmenu(show, item, next);
    }

    // An "All" item: count, none-defined line, confirmation, the call and its line.
    int RunAll(ZOR_KorvellInterface* connection, int (ZOR_KorvellInterface::*count)(uint32_t*), const char* noneDefined,
               const char* question, int (ZOR_KorvellInterface::*call)(), const char* done);
    // "Cannot communicate with the Korvell server." and the reason of the connection's last refused call.
    static void PrintNoConnection(const ZOR_KorvellInterface* connection);
    // A value the field check refused: its message, and 0.
    static int Refused(const std::string& message);
    // 1 when an exists request (-1 failed, 0 no, 1 yes) found the item; else
    // after the communication line or notFound.
    static int Found(const ZOR_KorvellInterface* connection, int exists, const char* notFound);
    template <size_t N>
    static void PrintLines(const char* const (&lines)[N]) {
        for (const char* line : lines) fputs(line, stdout);
    }

private:
    int ReadKey(int* key, bool enterIsKey);
};
