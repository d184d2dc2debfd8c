#include "core/MultiLang.h"

#include "ScopedEnv.h"
#include "TestServices.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void LangWrite(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteDataToFile(path, text.data(), text.size()));
}

// The language environment of a test: nothing from the machine's own settings.
struct LangEnvironment {
    zemtest::ScopedEnv all{"LC_ALL", std::nullopt};
    zemtest::ScopedEnv messages{"LC_MESSAGES", std::nullopt};
    zemtest::ScopedEnv lang;
    explicit LangEnvironment(const char* value) : lang("LANG", std::string(value)) {}
};

}  // namespace

TEST(MultiLang, CurrentTableThenFallback)
{
    zemtest::TempDir dir;
    LangWrite(dir.Path() + "/ZEM_ENG.txt", "OK\nCancel\nYes\nNo\nRetry\n");
    // Korean in code page 949, as older files were kept, with CR LF and an empty entry.
    LangWrite(dir.Path() + "/ZEM_KOR.txt", Utf8ToAnsi("확인\r\n\r\n예\r\n"));
    LangEnvironment environment("C");

    CMultiLang texts;
    EXPECT_EQ(texts.LoadTextFile(dir.Path(), "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageKorean), 2);
    EXPECT_EQ(texts.LoadTextFile(dir.Path(), "ZEM", CMultiLang::kFallbackTable, CMultiLang::kLanguageEnglish), 1);
    EXPECT_EQ(texts.GetLanguage(), CMultiLang::kLanguageKorean);
    EXPECT_EQ(texts.GetCount(CMultiLang::kMainTable), 3);
    struct Case {
        int number;
        const char* text;
    } cases[] = {{0, "확인"}, {1, ""}, {2, "예"}, {3, "No"}, {4, "Retry"}, {5, ""}, {-1, ""}, {1000, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(texts.GetText(c.number), c.text) << c.number;
    }
    texts.RemoveAll();
    EXPECT_EQ(texts.GetText(0), "");
    EXPECT_EQ(texts.GetLanguage(), 0);
}

TEST(MultiLang, LanguageChoiceFallsBackToTheSystemThenEnglish)
{
    zemtest::TempDir dir;
    LangWrite(dir.Path() + "/ZEM_ENG.txt", "english");
    LangWrite(dir.Path() + "/ZEM_KOR.txt", "korean");
    LangWrite(dir.Path() + "/ZEM_GER.txt", "\xEF\xBB\xBFgerman\\nzweite Zeile\\t\\\\");
    struct Case {
        const char* lang;
        int asked;
        int loaded;
        const char* text;
    } cases[] = {
        {"C", CMultiLang::kLanguageGerman, 4, "german\nzweite Zeile\t\\"},
        {"ko_KR.UTF-8", CMultiLang::kLanguageJapanese, 2, "korean"},  // no Japanese file: the system's language
        {"ko_KR.UTF-8", CMultiLang::kLanguageAuto, 2, "korean"},
        {"de_DE.UTF-8", CMultiLang::kLanguageAuto, 4, "german\nzweite Zeile\t\\"},
        {"fr_FR.UTF-8", CMultiLang::kLanguageAuto, 1, "english"},  // no French file: English
        {"C", 42, 1, "english"},
    };
    for (const auto& c : cases) {
        LangEnvironment environment(c.lang);
        CMultiLang texts;
        EXPECT_EQ(texts.LoadTextFile(dir.Path(), "ZEM", CMultiLang::kMainTable, c.asked), c.loaded) << c.lang;
        EXPECT_EQ(texts.GetText(0), c.text) << c.lang;
    }
    LangEnvironment environment("C");
    CMultiLang texts;
    EXPECT_EQ(texts.LoadTextFile(dir.Path(), "QEL", CMultiLang::kMainTable, 2), 0);
    EXPECT_EQ(texts.GetLanguage(), 0);
    EXPECT_EQ(texts.LoadTextFile(dir.Path(), "ZEM", 7, 2), 0);  // no such table
}

TEST(MultiLang, ALanguageFileThatIsNoRegularFileIsRefusedAtOnceAndTheNextServes)
{
    zemtest::TempDir dir;
    LangWrite(dir.Path() + "/ZEM_ENG.txt", "english");
    // A FIFO without a writer (an open for reading would wait for ever) and a link to an endless device.
    ASSERT_EQ(mkfifo((dir.Path() + "/ZEM_KOR.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir.Path() + "/ZEM_GER.txt").c_str()), 0);
    LangEnvironment environment("C");
    for (const int asked : {CMultiLang::kLanguageKorean, CMultiLang::kLanguageGerman}) {
        const int result = zemtest::RunInChild(
            [&dir, asked] {
                CMultiLang texts;
                const int loaded = texts.LoadTextFile(dir.Path(), "ZEM", CMultiLang::kMainTable, asked);
                return loaded == CMultiLang::kLanguageEnglish && texts.GetText(0) == "english" ? 0 : 1;
            },
            20000, size_t{1} << 30);
        EXPECT_EQ(result, 0) << "language " << asked << (result < 0 ? ": still loading after 20 s" : "");
    }
    for (const char* name : {"/ZEM_KOR.txt", "/ZEM_GER.txt"}) {
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                     "The language file '" + dir.Path() + name + "' is not read: not a regular file")
                      .size(),
                  1u)
            << name;
    }
}

TEST(MultiLang, EmptyFolderMeansTheProgramFolder)
{
    zemtest::TempDir dir;
    CPathEnvironments::GetInstance().Init(dir.Path() + "/zem");
    LangWrite(dir.Path() + "/ZEM_ENG.txt", "from the program folder");
    LangEnvironment environment("C");
    CMultiLang texts;
    EXPECT_EQ(texts.LoadTextFile("", "ZEM", CMultiLang::kMainTable, 0), 1);
    EXPECT_EQ(texts.GetText(0), "from the program folder");
}

TEST(MultiLang, LanguageIdsAndCodes)
{
    struct IdCase {
        int langId;
        const char* code;
    } ids[] = {{1031, "GER"}, {1033, "ENG"}, {1036, "FRA"}, {1040, "ITA"}, {1041, "JAP"}, {1042, "KOR"},
               {1045, "POL"}, {2052, "CHI"}, {4100, "CHI"}, {3082, "SPA"}, {1049, "ENG"}, {0, "ENG"}};
    for (const auto& c : ids) {
        EXPECT_EQ(CMultiLang::GetLanguageCodeText(CMultiLang::LanguageCodeFromLangId(c.langId)), c.code) << c.langId;
    }
    EXPECT_EQ(CMultiLang::GetLanguageCodeText(0), "");
    EXPECT_EQ(CMultiLang::GetLanguageCodeText(10), "");

    struct EnvCase {
        const char* all;
        const char* messages;
        const char* lang;
        int langId;
    } envs[] = {
        {nullptr, nullptr, "ko_KR.UTF-8", 1042}, {nullptr, "ja_JP", "ko_KR.UTF-8", 1041},
        {"zh_CN.UTF-8", "ja_JP", "ko_KR", 2052}, {nullptr, nullptr, "pl_PL", 1045},
        {nullptr, nullptr, "es_ES@euro", 3082},         {nullptr, nullptr, "C", 1033},
        {nullptr, nullptr, nullptr, 1033},
    };
    for (const auto& c : envs) {
        auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        zemtest::ScopedEnv all("LC_ALL", value(c.all));
        zemtest::ScopedEnv messages("LC_MESSAGES", value(c.messages));
        zemtest::ScopedEnv lang("LANG", value(c.lang));
        EXPECT_EQ(CMultiLang::GetSystemLanguageId(), c.langId) << (c.lang ? c.lang : "none");
    }
}

TEST(MultiLang, SharedInstance)
{
    EXPECT_EQ(&CMultiLang::GetInstance(), &CMultiLang::GetInstance());
}
