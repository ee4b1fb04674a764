/*
 * Walks the words once with the open option in current: a dash word finds or adds its field, and
 * the words after it are appended to that field's text.
 */
#include "config/ZOR_DashOptions.h"
#include <cstdio>
#include "config/ZOR_ConfigObj.h"

ZOR_DashOptions::Result ZOR_DashOptions::Parse(int argc, char** argv) {
    ZOR_Field* current = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        if (word[0] == '-') {
            const char* key = word + 1;
            if (!m_params->IsFieldExists(key)) m_params->AddField(key, "");
            current = nullptr;
            if (!m_params->GetFieldByName(key, &current) || !current) {
                printf("Internal error 1123.\n");
                return kFailed;
            }
            continue;
        }
        if (!current) return kBareWord;
        std::string value = current->GetValue();
        if (!value.empty()) value += ' ';
        value += word;
        // The joining blanks count too: 1023 characters pass, 1024 do not, and the field keeps its
        // earlier words.
        if (value.size() > kMaxValue) {
            m_tooLongKey = current->GetName() ? current->GetName() : "";
            return kTooLong;
        }
        current->SetValue(value.c_str());
    }
    return kParsed;
}
