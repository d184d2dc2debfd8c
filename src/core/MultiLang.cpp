#include "core/MultiLang.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* kLangCodeTexts[] = {"", "ENG", "KOR", "JAP", "GER", "FRA", "SPA", "ITA", "CHI", "POL"};

std::string LangUnescape(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            char next = line[i + 1];
            const char* replacement = next == 'n' ? "\n" : next == 'r' ? "\r" : next == 't' ? "\t"
                                                                : next == '\\' ? "\\" : nullptr;
            if (replacement) {
                out += replacement;
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

std::vector<std::string> LangParseFile(std::string content)
{
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content.erase(0, 3);
    }
    if (!IsValidUtf8(content)) {
        content = AnsiToUtf8(content);
    }
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string_view line(content.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        texts.push_back(LangUnescape(line));
        start = end + 1;
    }
    return texts;
}

}  // namespace

CMultiLang& CMultiLang::GetInstance()
{
    static CMultiLang instance;
    return instance;
}

std::string CMultiLang::GetText(int number) const
{
    if (number < 0) {
        return {};
    }
    std::shared_lock guard(m_lock);
    for (const auto& table : m_tables) {
        if (size_t(number) < table.size()) {
            return table[size_t(number)];
        }
    }
    return {};
}

int CMultiLang::LoadTextFile(const std::string& folder, const std::string& filePrefix, int table, int languageCode)
{
    if (table != kMainTable && table != kFallbackTable) {
        return 0;
    }
    const std::string base = folder.empty() ? CPathEnvironments::GetInstance().GetBaseFolder() : folder;
    const int candidates[] = {languageCode, LanguageCodeFromLangId(GetSystemLanguageId()), kLanguageEnglish};
    for (int code : candidates) {
        std::string codeText = GetLanguageCodeText(code);
        if (codeText.empty()) {
            continue;
        }
        std::string path = AppendPath(base, filePrefix + "_" + codeText + ".txt");
        std::string content;
        std::string why;
        const SmallFileRead read = ReadSmallFile(path, content, kMaxSettingsFileSize, true, nullptr, &why);
        if (read != SmallFileRead::Read) {
            if (read != SmallFileRead::Missing) {
                WriteLogLevel(ZEM_LOG_SITE("CMultiLang::LoadTextFile"), 1,
                              "ERROR - The language file '%s' is not read: %s.\r\n", path.c_str(), why.c_str());
            }
            continue;
        }
        std::vector<std::string> texts = LangParseFile(std::move(content));
        std::unique_lock guard(m_lock);
        m_tables[table] = std::move(texts);
        if (table == kMainTable) {
            m_language = code;
        }
        return code;
    }
    WriteLogLevel(ZEM_LOG_SITE("CMultiLang::LoadTextFile"), 1, "ERROR - No language file '%s' in '%s'.\r\n",
                  filePrefix.c_str(), base.c_str());
    return 0;
}

void CMultiLang::RemoveAll()
{
    std::unique_lock guard(m_lock);
    m_tables[kMainTable].clear();
    m_tables[kFallbackTable].clear();
    m_language = 0;
}

int CMultiLang::GetLanguage() const
{
    std::shared_lock guard(m_lock);
    return m_language;
}

int CMultiLang::GetCount(int table) const
{
    if (table != kMainTable && table != kFallbackTable) {
        return 0;
    }
    std::shared_lock guard(m_lock);
    return int(m_tables[table].size());
}

std::string CMultiLang::GetLanguageCodeText(int languageCode)
{
    if (languageCode < kLanguageEnglish || languageCode > kLanguagePolish) {
        return {};
    }
    return kLangCodeTexts[languageCode];
}

int CMultiLang::GetSystemLanguageId()
{
    static constexpr struct {
        const char* prefix;
        int langId;
    } kLanguages[] = {{"ko", 1042}, {"ja", 1041}, {"de", 1031}, {"fr", 1036}, {"it", 1040},
                      {"es", 3082}, {"zh", 2052}, {"pl", 1045}, {"en", 1033}};
    const char* value = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(variable);
        if (value && *value) {
            break;
        }
    }
    std::string language = value ? value : "";
    language = LowerText(language.substr(0, language.find_first_of("_.@")));
    for (const auto& entry : kLanguages) {
        if (language == entry.prefix) {
            return entry.langId;
        }
    }
    return 1033;
}

int CMultiLang::LanguageCodeFromLangId(int langId)
{
    switch (langId) {
    case 1031: return kLanguageGerman;
    case 1036: return kLanguageFrench;
    case 1040: return kLanguageItalian;
    case 1041: return kLanguageJapanese;
    case 1042: return kLanguageKorean;
    case 1045: return kLanguagePolish;
    case 2052:
    case 4100: return kLanguageChinese;
    case 3082: return kLanguageSpanish;
    default: return kLanguageEnglish;
    }
}
