// The thirteen factory presets as programs, and the preset tags.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "Presets.h"
#include "support/ProcessorHelpers.h"

#include <thread>

using namespace helpers;

namespace
{
// Every sound parameter of each program, in its own units:
// type, down, up, dry, tone, grit, mix, input, output.
struct Expected { const char* name; float type, down, up, dry, tone, grit, mix, input, output; };
// Indexed by program number and in menu order. Values are in each parameter's own units.
const Expected programs[] = {
    { "Init",                              0, 0.6f, 0.0f, 1.0f, 1200, 0.0f, 1, 0, 0 },
    { "Pedal / Fake Bass Riff",            1, 0.8f, 0.0f, 0.6f, 1200, 0.0f, 1, 0, 0 },
    { "Pedal / Sixties Fuzz Up",           1, 0.0f, 0.7f, 1.0f, 1200, 0.7f, 1, 0, 0 },
    { "Pedal / Octave Lead",               1, 0.0f, 0.5f, 1.0f, 1200, 0.0f, 1, 0, 0 },
    { "Pedal / Analog Sub Bass",           1, 0.7f, 0.0f, 1.0f, 1200, 0.0f, 1, 0, 0 },
    { "Pedal / Two Octaves Down",          1, 1.0f, 0.0f, 0.7f, 1200, 0.0f, 1, 0, 0 },
    { "Clean / Synth Sub Layer",           0, 0.7f, 0.0f, 1.0f, 400,  0.0f, 1, 0, 0 },
    { "Clean / Organ Stack",               0, 0.5f, 0.5f, 1.0f, 1200, 0.0f, 1, 0, 0 },
    { "Clean / Polyphonic Starting Point", 0, 0.7f, 0.0f, 0.5f, 1200, 0.0f, 1, 0, 0 },
    { "Clean / Octave Up Sparkle",         0, 0.0f, 0.5f, 1.0f, 1200, 0.0f, 1, 0, 0 },
    { "Clean / Octave Down Only",          0, 1.0f, 0.0f, 0.0f, 1200, 0.0f, 1, 0, 0 },
    { "Vocal / Octave Vocal Twin",         0, 0.4f, 0.0f, 1.0f, 8000, 0.0f, 1, 0, 0 },
    { "Vocal / Low Lead Swap",             0, 1.0f, 0.0f, 0.4f, 8000, 0.0f, 1, 0, 0 },
};

// Compares normalised values, converting each expected plain value through the parameter's own
// range. That lets an exact float comparison hold.
void expectProgram (DRVLProcessor& p, const Expected& e, const juce::String& context)
{
    const std::pair<const char*, float> want[] = {
        { "type", e.type }, { "down", e.down }, { "up", e.up }, { "dry", e.dry }, { "tone", e.tone },
        { "grit", e.grit }, { "mix", e.mix }, { "input", e.input }, { "output", e.output },
    };
    for (const auto& [id, v] : want)
    {
        auto& r = param (p, id);
        // EXPECT_FLOAT_EQ allows only a few units in the last place, so a preset that lands close
        // but not exactly on its value fails.
        EXPECT_FLOAT_EQ (r.getValue(), r.convertTo0to1 (v)) << context << " " << id;
    }
}

/** Counts every value change the host hears about. */
struct HostEar : juce::AudioProcessorListener
{
    // Counts only parameter value changes.
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // General processor changes are ignored, so they do not count as value changes.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

// Index 13 is past the last program and has an empty name. A category is the text before " / ",
// and Init has none. The menu order is the program order.
TEST (FactoryPresets, ThirteenProgramsWithTheirNamesCategoriesAndMenuOrder)
{
    DRVLProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.getProgramName (i), programs[i].name);
    EXPECT_EQ (p.getProgramName (13), "");

    const auto& all = DRVLPresets::all();
    EXPECT_EQ (DRVLPresets::categoryOf (all[0]), "");
    EXPECT_EQ (DRVLPresets::categoryOf (all[1]), "Pedal");
    EXPECT_EQ (DRVLPresets::categoryOf (all[6]), "Clean");
    EXPECT_EQ (DRVLPresets::categoryOf (all[12]), "Vocal");
    const std::vector<int> order { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    EXPECT_EQ (DRVLPresets::menuOrder(), order);
}

// All 169 from/to pairs are tried. Each must give exactly its own nine sound values, with nothing
// left over from the program before, while bypass stays on.
TEST (FactoryPresets, EveryPresetAfterEveryOtherGivesExactlyItsOwnSettings)
{
    DRVLProcessor p;
    turn (p, "bypass", 1.0f);
    for (int from = 0; from < 13; ++from)
        for (int to = 0; to < 13; ++to)
        {
            p.setCurrentProgram (from);
            p.setCurrentProgram (to);
            expectProgram (p, programs[to], juce::String (from) + " -> " + juce::String (to));
            EXPECT_EQ (plain (p, "bypass"), 1.0f);
            EXPECT_EQ (p.getCurrentProgram(), to);
            EXPECT_EQ (p.presetTag(), "program:" + juce::String (to));
        }
}

// Applying the program already in place must send listeners no parameter change.
TEST (FactoryPresets, ApplyingTheCurrentPresetAgainTellsTheHostNothing)
{
    DRVLProcessor p;
    p.setCurrentProgram (11);
    HostEar ear;
    p.addListener (&ear);
    p.setCurrentProgram (11);
    p.removeListener (&ear);
    EXPECT_EQ (ear.changes, 0);
}

// A program change clears the user preset name. Undoing it restores both the values and the name.
TEST (FactoryPresets, AProgramChangeIsOneUndoStepThatBringsBackTheUserPresetName)
{
    DRVLProcessor p;
    turn (p, "tone", 5000.0f);
    p.setUserPresetName ("Mine");
    const auto before = values (p);

    p.setCurrentProgram (6);
    EXPECT_EQ (p.getUserPresetName(), "");
    // Two undo entries: one from the tone gesture, one from the program change.
    EXPECT_EQ (p.getUndoHistory().getStacks().undo.size(), 2u); // the gesture, then the program change

    p.undo();
    EXPECT_EQ (values (p), before);
    EXPECT_EQ (p.presetTag(), "user:Mine");
}

// A program change from a thread other than the message thread still applies its values but
// records no undo step.
TEST (FactoryPresets, AProgramChangeFromAHostThreadRecordsNoUndoStep)
{
    DRVLProcessor p;
    std::thread host ([&] { p.setCurrentProgram (4); });
    host.join();
    expectProgram (p, programs[4], "host thread");
    EXPECT_TRUE (p.getUndoHistory().getStacks().undo.empty());
}

// Reset gives Init's values, keeps bypass, tags program 0 and can be undone.
TEST (FactoryPresets, ResetToDefaultsIsInitAsAnUndoableStep)
{
    DRVLProcessor p;
    p.setCurrentProgram (2);
    turn (p, "bypass", 1.0f);
    const auto before = values (p);
    p.resetToDefaults();
    expectProgram (p, programs[0], "reset");
    EXPECT_EQ (plain (p, "bypass"), 1.0f);
    EXPECT_EQ (p.presetTag(), "program:0");
    p.undo();
    EXPECT_EQ (values (p), before);
}

TEST (PresetTags, AreReadAsTheyAreWrittenAndBadOnesAreSafe)
{
    struct Case { const char* tag; int program; const char* userName; };
    // A "program:" tag reads a leading integer, allowing leading spaces and '+' and ignoring
    // trailing text. Anything outside 0 to 12, or unreadable, gives program 0. A "user:" tag takes
    // the whole rest as the name and keeps program 9. Empty, differently cased or unknown prefixes
    // change nothing.
    const Case cases[] = {
        { "program:7", 7, "" },           { "program: 12", 12, "" },      { "program:+3", 3, "" },
        { "program:5 and more", 5, "" },  { "program:99", 0, "" },        { "program:-2", 0, "" },
        { "program:", 0, "" },            { "program:x", 0, "" },         { "program:99999999999999999999", 0, "" },
        { "program:-99999999999999999999", 0, "" },
        { "user:Bass Thing", 9, "Bass Thing" }, { "user:a user:b", 9, "a user:b" },
        { "", 9, "Start" },               { "Program:3", 9, "Start" },    { "preset:3", 9, "Start" },
    };
    for (const auto& c : cases)
    {
        DRVLProcessor p;
        p.setCurrentProgram (9);
        p.setUserPresetName ("Start");
        const auto before = values (p);
        p.applyPresetTag (c.tag);
        EXPECT_EQ (p.getCurrentProgram(), c.program) << c.tag;
        EXPECT_EQ (p.getUserPresetName(), c.userName) << c.tag;
        // Applying a tag only sets the program index and name. It never applies any settings.
        EXPECT_EQ (values (p), before) << c.tag;
    }
}
