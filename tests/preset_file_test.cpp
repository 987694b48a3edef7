// User preset files: names, saving, the checks with their sentences, and loading.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "support/HostileInputs.h"
#include "support/ProcessorHelpers.h"

using namespace helpers;

namespace
{
class PresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("dravel-preset-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = dir.getChildFile (name);
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    static juce::String quoted (const juce::File& f) { return "\"" + f.getFileName() + "\""; }

    juce::File dir;
};

// A minimal well-formed preset with one valid setting, used as the valid baseline and cut into
// damaged variants below. Its program 42 does not exist, so a load of it falls back to program 0,
// as the mixed-file test shows.
const char* const downOnly = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Dravel program=\"42\" product=\"Dravel\">\n  <PARAM id=\"down\" value=\"0.25\"/>\n</Dravel>\n";
} // namespace

// From these cases, a suffix of up to 15 letters or digits counts as an extension and is replaced.
// A 16-character suffix, one with a hyphen or a bare trailing dot is kept as part of the name. An
// existing .dravelpreset is kept in any case.
TEST (PresetFileNames, GetThePresetExtensionWhereItBelongs)
{
    const auto d = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const std::pair<const char*, const char*> cases[] = {
        { "Bass.xml", "Bass.dravelpreset" },           { "Bass.DRAVELPRESET", "Bass.DRAVELPRESET" },
        { "Bass", "Bass.dravelpreset" },               { "Take.a-b", "Take.a-b.dravelpreset" },
        { "Song.v2", "Song.dravelpreset" },            { "Name.abcdefghijklmnop", "Name.abcdefghijklmnop.dravelpreset" },
        { "Name.abcdefghijklmno", "Name.dravelpreset" }, { "Trailing.", "Trailing..dravelpreset" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (DRVLPresetFile::withExtension (d.getChildFile (in)), d.getChildFile (out)) << in;
    // An empty File comes back empty instead of becoming a bare ".dravelpreset".
    EXPECT_EQ (DRVLPresetFile::withExtension (juce::File()), juce::File());
}

// The suggestion is the last '/'-separated part of the name, trimmed, with characters such as ':',
// '"' and '?' dropped. When nothing is left, it falls back to "My preset", as the empty and "Pedal
// /    " cases show.
TEST (PresetFileNames, SuggestTheTitleOfAPresetName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Pedal / Octave Lead", "Octave Lead" }, { "Init", "Init" }, { "  A / B / Deep Cut  ", "Deep Cut" },
        { "", "My preset" }, { "Pedal /    ", "My preset" }, { "What: a \"sound\"?", "What a sound" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (DRVLPresetFile::suggestedFileName (in), out) << in;
}

TEST (PresetFileNames, TheDefaultFolderIsUnderTheUsersDocuments)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile ("Quarlin/Dravel/Presets");
    EXPECT_EQ (DRVLPresetFile::defaultFolder(), expected);
}

// Before saving, the processor gets a learned MIDI mapping and a compare slot. The saved file must
// hold neither, while the session keeps the mapping.
TEST_F (PresetFileTest, SavingWritesTheSettingsWithoutMappingsAndNamesThePreset)
{
    DRVLProcessor p;
    p.setCurrentProgram (7);
    setPlain (p, "tone", 2500.0f);
    // Learning runs in this order: start, feed controller 3 on channel 1, let the timer pick it
    // up, then bind it to "down". That leaves exactly one mapping.
    p.getMidiLearn().startLearn();
    p.getMidiLearn().processMidi ([] { juce::MidiBuffer b; b.addEvent (juce::MidiMessage::controllerEvent (1, 3, 0), 0); return b; }());
    p.getMidiLearn().timerCallback();
    p.getMidiLearn().completeLearn ("down");
    // Switching to slot B creates compare state, which the file must not carry.
    p.selectCompareSlot (DRVLProcessor::Slot::b);

    // Asking for "Bass.xml" writes "Bass.dravelpreset", and result.file reports the path actually
    // written.
    const auto result = DRVLPresetFile::save (p, dir.getChildFile ("Bass.xml"));
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.message, "");
    EXPECT_EQ (result.file, dir.getChildFile ("Bass.dravelpreset"));
    // A successful save names the user preset after the file's base name, with no extension.
    EXPECT_EQ (p.getUserPresetName(), "Bass");

    const auto text = result.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Dravel"));
    // The root carries exactly these five attributes, in this order.
    const juce::StringArray attributes { "program", "product", "productName", "presetFormat", "presetName" };
    ASSERT_EQ (xml->getNumAttributes(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributes[i]);
    EXPECT_EQ (xml->getStringAttribute ("program"), "7");
    EXPECT_EQ (xml->getStringAttribute ("productName"), "Pennock Dravel");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Bass");
    // Ten child elements, the same count of PARAM entries the host state holds, and no mapping or
    // compare elements among them.
    EXPECT_EQ (xml->getNumChildElements(), 10);
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("COMPARE"), nullptr);
    EXPECT_EQ (p.getMidiLearn().getMappings().size(), 1u); // the session keeps them
}

// Seven sound settings saved from one instance must come back within 1e-3 in a fresh one.
TEST_F (PresetFileTest, ASavedPresetLoadsBackIntoAnotherInstance)
{
    DRVLProcessor a;
    const std::pair<const char*, float> sound[] = { { "type", 1 }, { "down", 0.3f }, { "up", 0.65f }, { "tone", 777 },
                                                    { "grit", 0.2f }, { "input", -4.5f }, { "output", 2 } };
    for (const auto& [id, v] : sound)
        setPlain (a, id, v);
    // A name without an extension is saved with .dravelpreset added, which is the file loaded
    // below.
    ASSERT_TRUE (DRVLPresetFile::save (a, dir.getChildFile ("Round")).ok);

    DRVLProcessor b;
    // Bypass is switched on in the target before loading, to show a load leaves it alone.
    turn (b, "bypass", 1.0f);
    const auto result = DRVLPresetFile::load (b, dir.getChildFile ("Round.dravelpreset"));
    ASSERT_TRUE (result.ok) << result.message;
    for (const auto& [id, v] : sound)
        EXPECT_NEAR (plain (b, id), v, 1e-3) << id;
    EXPECT_EQ (plain (b, "bypass"), 1.0f); // a session setting
    // After a load, the tag records the user preset by its file name.
    EXPECT_EQ (b.presetTag(), "user:Round");
}

TEST_F (PresetFileTest, ASaveThatCannotWriteSaysWhy)
{
    DRVLProcessor p;
    // A plain file stands where a folder is needed, so creating "sub" inside it must fail. The
    // message then names the full path of the folder that could not be created.
    const auto blocker = write ("plain.txt", "a file, not a folder");
    const auto result = DRVLPresetFile::save (p, blocker.getChildFile ("sub/Bass"));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "The folder " + blocker.getChildFile ("sub").getFullPathName() + " could not be created.");
    // An empty File is refused with its own sentence. Failed saves leave the user preset name
    // empty.
    EXPECT_EQ (DRVLPresetFile::save (p, juce::File()).message, "No file was chosen.");
    EXPECT_EQ (p.getUserPresetName(), "");
}

TEST_F (PresetFileTest, RefusalsAreOneSentenceThatNamesTheFile)
{
    const juce::String valid = downOnly;
    struct Case { const char* name; juce::String text; const char* message; };
    // "%N" stands for the quoted file name. The extension is checked before the content, so a
    // valid preset named .xml is refused. "cut" ends inside the PARAM element. "cut-after-param"
    // holds a whole PARAM but no closing root and is still refused. A value with units, a PARAM
    // without an id, and a blank value each count as no settings.
    const Case cases[] = {
        { "bass.xml", valid, "%N is not a Pennock Dravel preset. Pennock Dravel presets end in .dravelpreset." },
        { "empty.dravelpreset", "", "%N is empty, so it was not loaded." },
        { "cut.dravelpreset", valid.substring (0, valid.indexOf ("/>") - 3), "%N is damaged or incomplete, so it was not loaded." },
        { "cut-after-param.dravelpreset", valid.substring (0, valid.indexOf ("</Dravel>")), "%N is damaged or incomplete, so it was not loaded." },
        { "text.dravelpreset", "just some words", "%N is damaged or incomplete, so it was not loaded." },
        { "other.dravelpreset", "<Zonk productName=\"Zonk Delay\"><PARAM id=\"time\" value=\"1\"/></Zonk>",
          "%N is a preset for Zonk Delay, so it was not loaded." },
        { "other-product.dravelpreset", "<Dravel product=\"Wobble\"><PARAM id=\"down\" value=\"1\"/></Dravel>",
          "%N is a preset for Wobble, so it was not loaded." },
        { "other-root.dravelpreset", "<Something><PARAM id=\"down\" value=\"1\"/></Something>",
          "%N is not a Pennock Dravel preset, so it was not loaded." },
        { "units.dravelpreset", "<Dravel><PARAM id=\"input\" value=\"-3 dB\"/></Dravel>",
          "%N has no Pennock Dravel settings in it, so it was not loaded." },
        { "no-params.dravelpreset", "<Dravel program=\"1\"/>", "%N has no Pennock Dravel settings in it, so it was not loaded." },
        { "no-id.dravelpreset", "<Dravel><PARAM value=\"1\"/><PARAM id=\"down\" value=\" \"/></Dravel>",
          "%N has no Pennock Dravel settings in it, so it was not loaded." },
    };
    // Each case gets a fresh processor with "dry" moved off its default. A refusal must leave that
    // value alone rather than reset it.
    for (const auto& c : cases)
    {
        const auto f = write (c.name, c.text);
        DRVLProcessor p;
        setPlain (p, "dry", 0.33f);
        const auto before = values (p);
        const auto result = DRVLPresetFile::load (p, f);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, juce::String (c.message).replace ("%N", quoted (f))) << c.name;
        // A refusal still reports the file that was asked for.
        EXPECT_EQ (result.file, f);
        EXPECT_EQ (values (p), before) << c.name;
        EXPECT_EQ (p.getUserPresetName(), "") << c.name;
    }

    // check with a null processor only inspects the file. A missing file gets its own sentence.
    const auto missing = dir.getChildFile ("gone.dravelpreset");
    EXPECT_EQ (DRVLPresetFile::check (missing, nullptr).message, "\"gone.dravelpreset\" could not be found.");
}

// The size limit is inclusive: exactly 1048576 bytes passes, and one byte more is refused.
TEST_F (PresetFileTest, OneMebibyteIsTheLargestPreset)
{
    juce::String body (downOnly);
    // Padding with spaces after the root makes the file exactly the target size. It counts UTF-8
    // bytes, so the size check below is exact.
    const auto exact = write ("exact.dravelpreset", body + juce::String::repeatedString (" ", 1048576 - body.getNumBytesAsUTF8()));
    ASSERT_EQ (exact.getSize(), 1048576);
    EXPECT_TRUE (DRVLPresetFile::check (exact, nullptr).ok);

    const auto over = write ("over.dravelpreset", body + juce::String::repeatedString (" ", 1048577 - body.getNumBytesAsUTF8()));
    EXPECT_EQ (DRVLPresetFile::check (over, nullptr).message, "\"over.dravelpreset\" is too large to be a preset, so it was not loaded.");
}

// One usable setting is enough for a load to succeed. "down" with spaces around its number is read
// as 0.25. Entries with units or "nan", and parameters the file never names, take their defaults
// (input 0, mix 1, up 0, type 0). "1e999" for tone clamps to the range's top of 8000.
TEST_F (PresetFileTest, OneValidSettingAmongBadOnesIsEnoughAndTheBadOnesTakeTheirDefaults)
{
    const auto f = write ("mixed.dravelpreset", "<Dravel program=\"42\">"
                                                "<PARAM id=\"input\" value=\"-3 dB\"/><PARAM id=\"mix\" value=\"nan\"/>"
                                                "<PARAM id=\"tone\" value=\"1e999\"/><PARAM id=\"down\" value=\" 0.25 \"/>"
                                                "<PARAM id=\"bypass\" value=\"1\"/></Dravel>");
    DRVLProcessor p;
    // These values are moved off their defaults first, so the checks below prove that defaults are
    // restored, not merely kept.
    setPlain (p, "input", 6.0f);
    setPlain (p, "mix", 0.5f);
    setPlain (p, "up", 0.9f);
    p.setCurrentProgram (5);
    const auto result = DRVLPresetFile::load (p, f);
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_NEAR (plain (p, "down"), 0.25f, 1e-6);
    EXPECT_NEAR (plain (p, "input"), 0.0f, 1e-6);
    EXPECT_NEAR (plain (p, "mix"), 1.0f, 1e-6);
    EXPECT_NEAR (plain (p, "tone"), 8000.0f, 0.01);   // clamped to the range
    EXPECT_NEAR (plain (p, "up"), 0.0f, 1e-6);
    EXPECT_NEAR (plain (p, "type"), 0.0f, 1e-6);
    EXPECT_EQ (plain (p, "bypass"), 0.0f);            // never from a file
    EXPECT_EQ (p.getCurrentProgram(), 0);             // program 42 does not exist
    EXPECT_EQ (p.getUserPresetName(), "mixed");
}

// A load must be a single undo step and must touch neither MIDI mappings nor the compare slots.
TEST_F (PresetFileTest, ALoadIsOneUndoStepAndLeavesMappingsAndCompareAlone)
{
    DRVLProcessor p;
    turn (p, "grit", 0.4f);
    // Switching to B and back to A leaves a snapshot in the other slot. It is recorded here so it
    // can be compared after the load.
    p.selectCompareSlot (DRVLProcessor::Slot::b);
    p.selectCompareSlot (DRVLProcessor::Slot::a);
    const auto other = p.getOtherSlot();
    // Appending a mapping element to the state tree and restoring from it installs a mapping
    // without going through learning.
    p.getParameterTree().state.appendChild (juce::ValueTree::fromXml ("<MIDI_MAPPINGS><MAP cc=\"1\" ch=\"1\" param=\"up\"/></MIDI_MAPPINGS>"), nullptr);
    p.getMidiLearn().restoreFromState();
    const auto before = values (p);

    ASSERT_TRUE (DRVLPresetFile::load (p, write ("down.dravelpreset", downOnly)).ok);
    EXPECT_NEAR (plain (p, "grit"), 0.0f, 1e-6);
    EXPECT_EQ (p.getMidiLearn().getMappings().size(), 1u);
    EXPECT_EQ (p.getOtherSlot(), other);

    // One undo is enough to bring back every value, so the load recorded exactly one step.
    p.undo();
    EXPECT_EQ (values (p), before);
}

TEST_F (PresetFileTest, AnExponentTooLongForAnyNumberReadsAsTheValueItsSizeImplies)
{
    // A value with an endless exponent lands where a merely huge or tiny one does.
    auto loaded = [this] (const juce::String& down, const juce::String& up) {
        // Each call writes a file with the two values, loads it into a fresh processor and returns
        // every normalised value for comparison.
        const auto f = write ("exp.dravelpreset", "<Dravel product=\"Dravel\"><PARAM id=\"down\" value=\"" + down
                                                      + "\"/><PARAM id=\"up\" value=\"" + up + "\"/></Dravel>");
        DRVLProcessor p;
        EXPECT_TRUE (DRVLPresetFile::load (p, f).ok) << down;
        return values (p);
    };
    const auto nines = juce::String::repeatedString ("9", 30);
    // A thirteen-digit exponent for "down" must land where 1e300 does. A thirty-digit negative
    // exponent for a negative "up" must land where -1e-300 does.
    EXPECT_EQ (loaded ("0.6e2000038418579", "-1e-" + nines), loaded ("1e300", "-1e-300"));
    // A thirty-nine-digit positive exponent behaves like -1e300, and a tiny positive value like
    // zero.
    EXPECT_EQ (loaded ("-4e" + nines, "5e-" + nines), loaded ("-1e300", "0"));
}

// Every file here is built from a real saved preset or from hand-written extremes. Each load must
// either refuse, naming the file and changing nothing, or leave every normalised value within 0 to
// 1.
TEST_F (PresetFileTest, HostileFilesAreRefusedOrClampedAndNeverCrash)
{
    DRVLProcessor source;
    setPlain (source, "tone", 3333.0f);
    ASSERT_TRUE (DRVLPresetFile::save (source, dir.getChildFile ("good")).ok);
    juce::MemoryBlock good;
    ASSERT_TRUE (dir.getChildFile ("good.dravelpreset").loadFileAsData (good));

    struct Hostile { juce::String name; juce::MemoryBlock bytes; };
    std::vector<Hostile> files;
    // The cuts are at 1 byte, a third, a half and 12 bytes short of the end. Each one must be
    // refused.
    for (size_t cut : { (size_t) 1, good.getSize() / 3, good.getSize() / 2, good.getSize() - 12 })
        files.push_back ({ "cut" + juce::String ((int) cut), juce::MemoryBlock (good.getData(), cut) });
    // The fixed seed makes the 40 damaged copies the same on every run. A flip may or may not
    // break the file, so these are only held to the general rules.
    juce::Random random (1234);
    for (int i = 0; i < 40; ++i)
    {
        auto flipped = good;
        for (int k = 0; k < 3; ++k)
            static_cast<char*> (flipped.getData())[random.nextInt ((int) flipped.getSize())] ^= (char) (1 << random.nextInt (8));
        files.push_back ({ "flip" + juce::String (i), flipped });
    }
    // Copies the UTF-8 bytes without a terminating null, so the file holds exactly the text.
    auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    files.push_back ({ "huge-values", text ("<Dravel program=\"99999999999999999999999\"><PARAM id=\"down\" value=\""
                                            + juce::String::repeatedString ("9", 5000) + "\"/><PARAM id=\"input\" value=\"-1e300\"/></Dravel>") });
    files.push_back ({ "huge-attribute", text ("<Dravel><PARAM id=\"" + juce::String::repeatedString ("x", 500000)
                                               + "\" value=\"1\"/><PARAM id=\"up\" value=\"0.5\"/></Dravel>") });
    files.push_back ({ "nan-inf", text ("<Dravel><PARAM id=\"down\" value=\"NaN\"/><PARAM id=\"up\" value=\"inf\"/>"
                                        "<PARAM id=\"dry\" value=\"-.\"/><PARAM id=\"mix\" value=\"1e-99999\"/></Dravel>") });
    files.push_back ({ "long-exponents", text ("<Dravel><PARAM id=\"down\" value=\"0.600e2000038418579\"/>"
                                               "<PARAM id=\"up\" value=\"-1e-99999999999\"/></Dravel>") });
    // 200000 nested elements after a valid PARAM must still be refused.
    files.push_back ({ "nested", text ("<Dravel><PARAM id=\"down\" value=\"1\"/>" + juce::String::repeatedString ("<a>", 200000)
                                       + juce::String::repeatedString ("</a>", 200000) + "</Dravel>") });
    // Unclosed elements whose quoted attributes hold '>' must be refused too.
    files.push_back ({ "nested-unclosed", text ("<Dravel>" + juce::String::repeatedString ("<a x='>'>", 100000)) });

    for (const auto& h : files)
    {
        const auto f = dir.getChildFile (h.name + ".dravelpreset");
        ASSERT_TRUE (f.replaceWithData (h.bytes.getData(), h.bytes.getSize()));
        DRVLProcessor p;
        setPlain (p, "dry", 0.33f);
        const auto before = values (p);
        const auto result = DRVLPresetFile::load (p, f);
        // Only the cut and nested files must be refused. The rest may load, as long as their
        // values stay in range.
        const bool mustRefuse = h.name.startsWith ("cut") || h.name.startsWith ("nested");
        EXPECT_FALSE (mustRefuse && result.ok) << h.name;
        if (! result.ok)
        {
            EXPECT_TRUE (result.message.startsWith (quoted (f))) << h.name;
            EXPECT_EQ (values (p), before) << h.name;
        }
        // This holds on both paths: refused files keep their earlier values and loaded ones are
        // clamped.
        for (auto v : values (p))
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << h.name;
    }
}

// Files whose structure would be costly are refused with the damaged sentence. The values must
// stay as they were. The last case shows that the root name is matched case-sensitively.
TEST_F (PresetFileTest, CostlyFilesAreRefusedAsDamagedBeforeParsing)
{
    struct Case { const char* name; juce::String text; juce::String refusal; };
    const Case cases[] = {
        { "10000 attributes in one element", hostile::manyAttributes (10000), " is damaged or incomplete, so it was not loaded." },
        { "3000 elements", hostile::manyElements (3000), " is damaged or incomplete, so it was not loaded." },
        { "33 levels deep", hostile::deepNesting (32), " is damaged or incomplete, so it was not loaded." },
        { "65 references in one value", hostile::manyReferences (65), " is damaged or incomplete, so it was not loaded." },
        { "a root that differs in case", "<DRAVEL><PARAM id=\"down\" value=\"0.25\"/></DRAVEL>",
          " is not a Pennock Dravel preset, so it was not loaded." },
    };
    for (const auto& c : cases)
    {
        // The file name is the case name with spaces turned into hyphens.
        const auto f = write (juce::String (c.name).replaceCharacter (' ', '-') + ".dravelpreset", c.text);
        DRVLProcessor p;
        setPlain (p, "dry", 0.33f);
        const auto before = values (p);
        const auto result = DRVLPresetFile::load (p, f);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, quoted (f) + c.refusal) << c.name;
        EXPECT_EQ (values (p), before) << c.name;
    }
}
