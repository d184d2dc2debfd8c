#pragma once
// Numbered user-interface texts from the language files "<folder>/<name>_<code>.txt" ("ZEM_ENG.txt"): one text
// a line, line n (from 0) being text n. A file is UTF-8 (an older file in code page 949 is converted); the
// escapes \n, \r, \t and \\ stand for a line break, carriage return, tab and backslash.

#include <shared_mutex>
#include <string>
#include <vector>

class CMultiLang {
public:
    // The tables a file is loaded into.
    static constexpr int kMainTable = 0;
    static constexpr int kFallbackTable = 1;

    // Language codes.
    static constexpr int kLanguageAuto = 0;  // the system's language
    static constexpr int kLanguageEnglish = 1;
    static constexpr int kLanguageKorean = 2;
    static constexpr int kLanguageJapanese = 3;
    static constexpr int kLanguageGerman = 4;
    static constexpr int kLanguageFrench = 5;
    static constexpr int kLanguageSpanish = 6;
    static constexpr int kLanguageItalian = 7;
    static constexpr int kLanguageChinese = 8;
    static constexpr int kLanguagePolish = 9;

    // The program's texts, shared by every window.
    static CMultiLang& GetInstance();

    CMultiLang() = default;

    // Text n of the main table; past its end, text n of the fallback table; "" when n is negative or past both.
    // An empty entry of the main table stays empty.
    std::string GetText(int number) const;

    // Fills a table from the first language file that exists, trying the given code (0 skipped), then the
    // system's language, then English. The folder defaults to the program folder when empty. Returns the code
    // read, or 0 when no file exists (the table is then left as it was). Loading the main table sets the current
    // language.
    int LoadTextFile(const std::string& folder, const std::string& filePrefix, int table, int languageCode);

    // Empties both tables; the current language becomes 0.
    void RemoveAll();
    // The code of the language loaded into the main table, 0 when none.
    int GetLanguage() const;
    int GetCount(int table) const;

    // "ENG", "KOR" ... for the codes 1 to 9; "" otherwise.
    static std::string GetLanguageCodeText(int languageCode);
    // The system's language as a Windows language id (1042 Korean, 1033 English ...), from the language part
    // of LC_ALL, LC_MESSAGES or LANG.
    static int GetSystemLanguageId();
    // The language code of a language id: 1031 GER, 1036 FRA, 1040 ITA, 1041 JAP, 1042 KOR, 1045 POL,
    // 2052 and 4100 CHI, 3082 SPA, any other ENG.
    static int LanguageCodeFromLangId(int langId);

private:
    mutable std::shared_mutex m_lock;
    std::vector<std::string> m_tables[2];
    int m_language = 0;
};
