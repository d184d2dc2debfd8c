// The codec library through its wrapper: G.711 as sox encodes it, G.726 sizes, and the wrapper's rules.

#include "AudioTestSupport.h"
#include "audio/Sorvent.h"
#include "core/FileUtil.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> EncodeAll(CSorvent& codec, const std::vector<uint8_t>& pcm, int slice)
{
    std::vector<uint8_t> out;
    for (size_t offset = 0; offset + slice <= pcm.size(); offset += static_cast<size_t>(slice)) {
        AC_CODEC_DATA job{};
        job.input = pcm.data() + offset;
        job.inputLength = slice;
        if (codec.Encode(&job) == 0) {
            return {};
        }
        out.insert(out.end(), job.output, job.output + job.outputLength);
    }
    return out;
}

struct G711Case {
    int32_t codec;
    const char* soxType;
};

// The library's G.711 is byte for byte what sox writes for the same samples, over the whole range.
TEST(Sorvent, G711MatchesSox)
{
    ZEM_REQUIRE_PROGRAM(sox, "sox");
    zemtest::TempDir dir;
    const std::string raw = dir.Path() + "/in.raw";
    // A loud sweep plus a quiet one: every segment of both laws, positive and negative.
    ASSERT_EQ(zemtest::RunProgram({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", raw, "synth",
                                   "1", "sine", "20-3900", "synth", "1", "sine", "amod", "0.3", "0.5", "vol",
                                   "0.999"}),
              0);
    const std::vector<uint8_t> pcm = audiotest::ReadBytes(raw);
    ASSERT_EQ(pcm.size(), 16000u);
    for (const G711Case c : {G711Case{34, "ul"}, G711Case{18, "ul"}, G711Case{33, "al"}, G711Case{17, "al"}}) {
        CSorvent codec;
        ASSERT_TRUE(codec.Open(c.codec, 64000, 8000, 1, 16)) << c.codec;
        const std::vector<uint8_t> ours = EncodeAll(codec, pcm, 320);
        const std::string reference = dir.Path() + "/ref." + c.soxType;
        ASSERT_EQ(zemtest::RunProgram({"sox", "-D", "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", raw,
                                       "-t", c.soxType, reference}),
                  0);
        EXPECT_EQ(ours, audiotest::ReadBytes(reference)) << c.codec;
    }
}

TEST(Sorvent, OutputSizesPerCodec)
{
    const std::vector<uint8_t> slice(320, 0x10);
    const struct {
        int32_t codec;
        int32_t bitRate;
        int32_t bits;
        size_t out;
    } cases[] = {
        {34, 64000, 16, 160}, {33, 64000, 16, 160}, {35, 16000, 16, 40}, {35, 24000, 16, 60},
        {35, 32000, 16, 80},  {35, 40000, 16, 100}, {19, 16000, 16, 40}, {1, 128000, 16, 320},
        {1, 64000, 8, 320},
    };
    for (const auto& c : cases) {
        CSorvent codec;
        ASSERT_TRUE(codec.Open(c.codec, c.bitRate, 8000, 1, c.bits)) << c.codec;
        EXPECT_EQ(EncodeAll(codec, slice, 320).size(), c.out) << c.codec << " at " << c.bitRate;
    }
    // Linear PCM goes out in network order.
    CSorvent pcm;
    ASSERT_TRUE(pcm.Open(1, 128000, 8000, 1, 16));
    const std::vector<uint8_t> sample = {0x34, 0x12, 0x78, 0x56};
    EXPECT_EQ(EncodeAll(pcm, sample, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST(Sorvent, WrapperRules)
{
    CSorvent never;
    EXPECT_EQ(never.Close(), 0);
    EXPECT_EQ(never.Close(), 0);
    AC_CODEC_DATA job{};
    EXPECT_EQ(never.Encode(&job), 0);

    CSorvent codec;
    ASSERT_TRUE(codec.Open(34, 64000, 8000, 1, 16));
    EXPECT_FALSE(codec.Open(33, 64000, 8000, 1, 16));  // one codec per wrapper, the first stays
    EXPECT_EQ(codec.GetCodec(), 34);
    EXPECT_EQ(codec.GetBitRate(), 64000);
    EXPECT_EQ(codec.Close(), 0);
    EXPECT_FALSE(codec.IsOpen());

    CSorvent unknown;  // no AAC in this library
    EXPECT_FALSE(unknown.Open(36, 32000, 8000, 1, 16));
    EXPECT_FALSE(unknown.IsOpen());
}

// A library that lacks only the decode call is refused, although decoding is never used.
TEST(Sorvent, LibraryWithoutDecodeIsRefused)
{
    SetSorventLibraryPath(ZEM_SORVENT_NODECODE);
    CSorvent codec;
    const bool opened = codec.Open(34, 64000, 8000, 1, 16);
    SetSorventLibraryPath("");
    EXPECT_FALSE(opened);
    SetSorventLibraryPath("/nonexistent/libsorvent.so");
    EXPECT_FALSE(codec.Open(34, 64000, 8000, 1, 16));
    SetSorventLibraryPath("");
    EXPECT_TRUE(codec.Open(34, 64000, 8000, 1, 16));
}

// A codec library that someone but this user or root could have changed, or a link, is not loaded and the log
// names the file and why; the same file as it was installed is.
TEST(Sorvent, ALibraryAnotherUserCouldChangeIsRefusedWithTheFileAndWhy)
{
    const std::string sound = AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), CSorvent::kLibraryName);
    for (const zemtest::UntrustedLibrary& c : zemtest::UntrustedLibraries(sound)) {
        SCOPED_TRACE(c.what);
        zemtest::TempDir dir;
        const std::string library = zemtest::InstallCopy(sound, dir.Path() + "/lib", CSorvent::kLibraryName);
        SetSorventLibraryPath(library);
        CSorvent codec;
        EXPECT_TRUE(codec.Open(34, 64000, 8000, 1, 16));
        codec.Close();
        c.make(library);
        const bool opened = codec.Open(34, 64000, 8000, 1, 16);
        SetSorventLibraryPath("");
        EXPECT_FALSE(opened);
        EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(), library + " is not used: " + c.why).size(), 1u);
    }
}

// A copy of the program's folder that is refused is not stood in for by whatever the loader finds by the name (here
// the sound copy another codec holds loaded already, which a load by name would give back).
TEST(Sorvent, ARefusedLibraryOfTheProgramsFolderHasNoStandIn)
{
    const std::string sound = AppendPath(CPathEnvironments::GetInstance().GetBaseFolder(), CSorvent::kLibraryName);
    zemtest::TempDir dir;
    SetSorventLibraryPath(zemtest::InstallCopy(sound, dir.Path() + "/lib", CSorvent::kLibraryName));
    CSorvent holder;
    ASSERT_TRUE(holder.Open(34, 64000, 8000, 1, 16));
    SetSorventLibraryPath("");
    const std::string program = CPathEnvironments::GetInstance().GetProgramPath();
    const std::string folder = dir.Path() + "/program";
    const std::string refused = zemtest::InstallCopy(sound, folder, CSorvent::kLibraryName, 0775);
    CPathEnvironments::GetInstance().Init(folder + "/zem");
    CSorvent codec;
    const bool opened = codec.Open(34, 64000, 8000, 1, 16);
    CPathEnvironments::GetInstance().Init(program);
    EXPECT_FALSE(opened);
    EXPECT_EQ(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                                 refused + " is not used: group or others may write it (mode 0775)")
                  .size(),
              1u);
}

}  // namespace
