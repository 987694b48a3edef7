// dravel-preset: saving settings given on the command line, and checking files.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "PresetTool.h"
#include "support/ProcessorHelpers.h"

#include <sstream>

namespace
{
// Each test gets a unique temporary path, created as a folder in SetUp and deleted recursively
// afterwards.
struct PresetToolTest : ::testing::Test
{
    juce::TemporaryFile dirHolder;
    juce::File dir;

    void SetUp() override { ASSERT_TRUE ((dir = dirHolder.getFile()).createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    struct Run { int status; juce::String out, err; };
    // Runs the tool as a command line would, capturing standard output and standard error in
    // strings, and returns them with the exit status.
    Run run (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        const int status = presettool::run (args, out, err);
        return { status, out.str(), err.str() };
    }
};
} // namespace

TEST_F (PresetToolTest, SavesAProgramWithChangesThatLoadsBackAsGiven)
{
    const auto target = dir.getChildFile ("Growl.xml");
    // The preset is named without its category prefix. The values carry units ("3k", "-6 dB"), and
    // the .xml target is replaced by .dravelpreset.
    const auto r = run ({ "save", "--preset", "Sixties Fuzz Up", "--set", "tone=3k", "--set", "input=-6 dB",
                          target.getFullPathName() });
    ASSERT_EQ (r.status, 0) << r.err;
    const auto written = dir.getChildFile ("Growl.dravelpreset");
    // Standard output names the full path actually written.
    EXPECT_TRUE (r.out.contains (written.getFullPathName()));

    DRVLProcessor p;
    ASSERT_TRUE (DRVLPresetFile::load (p, written).ok);
    EXPECT_NEAR (helpers::plain (p, "tone"), 3000.0f, 0.5f);
    EXPECT_NEAR (helpers::plain (p, "input"), -6.0f, 1e-4f);
    // The grit of 0.7 and program 2 come from the named factory preset, not from the --set
    // options.
    EXPECT_NEAR (helpers::plain (p, "grit"), 0.7f, 1e-6f);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.presetTag(), "user:Growl");
}

TEST_F (PresetToolTest, ChecksEachFileWithItsSentenceAndStatusTwoOnAnyRefusal)
{
    // The Good preset is made by the tool itself, from defaults.
    ASSERT_EQ (run ({ "save", dir.getChildFile ("Good").getFullPathName() }).status, 0);
    const auto good = dir.getChildFile ("Good.dravelpreset");
    const auto bad = dir.getChildFile ("Bad.dravelpreset");
    // This file has no closing root, so it is damaged.
    bad.replaceWithText ("<Dravel><PARAM id=\"down\" value=\"0.5\"/>");

    const auto ok = run ({ "check", good.getFullPathName() });
    EXPECT_EQ (ok.status, 0);
    EXPECT_EQ (ok.out.trim(), "\"Good.dravelpreset\" is a Pennock Dravel preset.");

    // Checking a good file and a bad one exits with status 2. Each file still gets its own line on
    // standard output.
    const auto refused = run ({ "check", good.getFullPathName(), bad.getFullPathName() });
    EXPECT_EQ (refused.status, 2);
    EXPECT_TRUE (refused.out.contains ("\"Bad.dravelpreset\" is damaged or incomplete, so it was not loaded."));
}

TEST_F (PresetToolTest, BadArgumentsAreRefusedWithStatusTwoAndWriteNothing)
{
    const auto target = dir.getChildFile ("x.dravelpreset").getFullPathName();
    struct Case { juce::StringArray args; const char* says; };
    // Each bad command line must exit with status 2 and say the quoted words on either stream.
    // Arguments are counted from 1, with the command first, so the long path is argument 2.
    const Case cases[] = {
        { {}, "usage" },
        { { "mangle", target }, "unknown command \"mangle\"" },
        { { "save" }, "save expects one FILE" },
        { { "save", target, "other" }, "save expects one FILE" },
        { { "save", "--preset", "Nope", target }, "unknown preset \"Nope\"" },
        { { "save", "--set", "down=lots", target }, "is not a number for down" },
        { { "save", "--set", "down", target }, "--set needs ID=VALUE" },
        { { "save", "--preset-file", dir.getChildFile ("none.dravelpreset").getFullPathName(), target }, "could not be found." },
        { { "save", "--loud", target }, "unknown option" },
        { { "check" }, "at least one FILE" },
        { { "check", "a/" + juce::String::repeatedString ("./", 20000) + "x.dravelpreset" }, "argument 2 is longer than 4096 bytes" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.status, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE ((r.out + r.err).contains (c.says)) << c.args.joinIntoString (" ") << "\n" << r.err;
    }
    // No case, not even a partly valid save, may leave a file or folder behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
