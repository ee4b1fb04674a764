/*
 * Recognises text that a form merely sent back. A browser alters some control characters, so the
 * stored text is put through the same change and compared with the posted one; on a match the
 * stored original is used, and saving an untouched form loses nothing.
 */
#include "web/ZOR_KvlWebShownText.h"
#include <deque>
#include <map>
#include "text/ZOR_Utf8.h"

std::string ZOR_KvlWebShownText::AsPosted(const std::string& stored) {
    return ZOR_Utf8Map(stored, stored.size(), [&](std::string& out, size_t pos, size_t len) {
        unsigned char c = static_cast<unsigned char>(stored[pos]);
        // Line breaks vanish and other control characters but the tab become the replacement
        // character.
        if (len > 1 || (c >= 0x20 && c != 0x7F) || c == '\t') out.append(stored, pos, len);
        else if (c != '\n' && c != '\r') out += ZOR_UTF8_REPLACEMENT;
    });
}

std::string ZOR_KvlWebShownText::Back(const std::string& posted, const std::string& stored) {
    return posted == AsPosted(stored) ? stored : posted;
}

std::vector<std::string> ZOR_KvlWebShownText::BackList(const std::vector<std::string>& posted,
                                                       const std::vector<std::string>& stored,
                                                       std::vector<bool>* kept) {
    // Stored items that look alike once posted queue up in stored order, and each is given back
    // once. With "x\n" and "x" stored, three posted "x" yield "x\n", "x" and a new "x" that is not
    // marked as kept.
    std::map<std::string, std::deque<const std::string*>> byImage;
    for (const auto& item : stored) byImage[AsPosted(item)].push_back(&item);
    std::vector<std::string> items;
    kept->assign(posted.size(), false);
    for (size_t i = 0; i < posted.size(); ++i) {
        auto found = byImage.find(posted[i]);
        if (found == byImage.end() || found->second.empty()) {
            items.push_back(posted[i]);
            continue;
        }
        items.push_back(*found->second.front());
        found->second.pop_front();
        (*kept)[i] = true;
    }
    return items;
}
