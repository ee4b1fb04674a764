// The way back from what a text field showed to the bytes it stands for. A
// page writes a value through ZOR_KvlWebText::H, which shows each byte that
// is not valid UTF-8 and each control character as U+FFFD, and a text field
// holds no line break: a browser posts that image, not the stored bytes. A
// posted value that is the image of what the field showed stands for the
// stored value itself, so an unchanged form gives back every value byte for
// byte; anything else the user typed is taken as posted.
#pragma once
#include <string>
#include <vector>

class ZOR_KvlWebShownText {
public:
    // What a browser posts for stored shown as a text field's value.
    static std::string AsPosted(const std::string& stored);
    // stored when posted is its image, else posted.
    static std::string Back(const std::string& posted, const std::string& stored);
    // Each posted item that is the image of a stored item becomes that item
    // (repeated images in their order); kept marks them.
    static std::vector<std::string> BackList(const std::vector<std::string>& posted,
                                             const std::vector<std::string>& stored, std::vector<bool>* kept);
};
