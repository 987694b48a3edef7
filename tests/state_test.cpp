// The whole plug-in state through getStateInformation / setStateInformation:
// round trips, older blocks, hostile blocks and hosts saving on their own threads.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostileInputs.h"
#include "support/ProcessorHelpers.h"

#include <atomic>
#include <thread>

using namespace helpers;
using Slot = DRVLProcessor::Slot;

namespace
{
// Plain values per parameter id, set on the source processor and expected back within a relative
// tolerance of about 1e-5 after the round trip.
const std::pair<const char*, float> sessionValues[] = {
    { "type", 1.0f }, { "down", 0.25f }, { "up", 0.75f }, { "dry", 0.4f }, { "tone", 3000.0f },
    { "grit", 0.33f }, { "mix", 0.8f }, { "input", -7.5f }, { "output", 4.0f }, { "bypass", 1.0f },
};

// Runs one MIDI-learn cycle without a message loop: arm learning first, feed a single controller
// message on the given channel and controller, call the timer callback directly rather than
// waiting for a timer, then complete the learn for id.
void learn (MidiLearnManager& m, int channel, int controller, const char* id)
{
    m.startLearn();
    juce::MidiBuffer b;
    // The controller value 1 at sample offset 0 is not checked later; only the channel and
    // controller number are.
    b.addEvent (juce::MidiMessage::controllerEvent (channel, controller, 1), 0);
    m.processMidi (b);
    m.timerCallback();
    m.completeLearn (id);
}
} // namespace

// The source has both compare slots filled, two mappings and a program per slot. The target has
// its own edits and undo history in both slots, and the restore must replace all of these.
TEST (SessionState, EverythingComesBackAndTheUndoHistoryStartsEmpty)
{
    DRVLProcessor a;
    // Program 8 is chosen while slot A is active; the presetTag check at the end expects
    // "program:8" once A is selected again.
    a.setCurrentProgram (8);
    turn (a, "down", 0.1f);
    a.selectCompareSlot (Slot::b);          // A is now the other slot
    a.setCurrentProgram (4);
    for (const auto& [id, v] : sessionValues)
        turn (a, id, v);
    learn (a.getMidiLearn(), 3, 21, "tone");
    learn (a.getMidiLearn(), 16, 0, "bypass");
    const auto block = stateOf (a);

    DRVLProcessor b;
    // Edits in both of b's slots give it undo history that the restore has to discard.
    turn (b, "grit", 0.9f);
    b.selectCompareSlot (Slot::b);
    turn (b, "mix", 0.1f);
    restore (b, block);

    for (const auto& [id, v] : sessionValues)
        EXPECT_NEAR (plain (b, id), v, std::abs (v) * 1e-5 + 1e-5) << id;
    EXPECT_EQ (b.getCurrentProgram(), 4);
    EXPECT_EQ (b.getActiveSlot(), Slot::b);
    EXPECT_EQ (b.getOtherSlot(), a.getOtherSlot());
    ASSERT_EQ (b.getMidiLearn().getMappings().size(), 2u);
    // Mappings keep their learning order: the second one learned (channel 16) sits at index 1.
    EXPECT_EQ (b.getMidiLearn().getMappings()[1].ch, 16);
    EXPECT_FALSE (b.getUndoHistory().canUndo());
    EXPECT_TRUE (b.getUndoHistory().getStacks().redo.empty());

    // The other slot's history is empty too: switching to A and undoing does nothing.
    b.selectCompareSlot (Slot::a);
    // Selecting A moves the saved other-slot values into the live parameters.
    EXPECT_EQ (values (b), a.getOtherSlot().values);
    EXPECT_FALSE (b.getUndoHistory().canUndo());
    EXPECT_EQ (b.presetTag(), "program:8");
}

TEST (SessionState, AHostRestoringOnItsOwnThreadHasTheHistoryClearedOnTheMessageThread)
{
    DRVLProcessor a;
    turn (a, "up", 0.3f);
    const auto block = stateOf (a);

    DRVLProcessor b;
    turn (b, "down", 0.1f);
    // The host thread is joined before the dispatch loop runs, so the restore has fully returned.
    // Anything it posted to the message thread runs during the 50 ms loop, and canUndo is checked
    // only after that.
    std::thread host ([&] { restore (b, block); });
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (b.getUndoHistory().canUndo());
    EXPECT_NEAR (plain (b, "up"), 0.3f, 1e-6);
    // a never turned "down", so the block carries a's untouched 0.6 and b's own 0.1 must be gone.
    EXPECT_NEAR (plain (b, "down"), 0.6f, 1e-6);
}

TEST (SessionState, ASavedStateWithBActiveRestoresBLiveAndAFromTheCompareElement)
{
    DRVLProcessor p;
    // Top-level PARAMs are the live slot, which is B here; COMPARE/OTHER holds slot A as short P/v
    // pairs together with its preset tag.
    const auto block = wrap ("<Dravel program=\"2\"><PARAM id=\"down\" value=\"0.2\"/><PARAM id=\"up\" value=\"0.9\"/>"
                             "<COMPARE active=\"B\"><OTHER preset=\"user:Warm\"><P id=\"down\" v=\"0.75\"/><P id=\"tone\" v=\"0.5\"/></OTHER></COMPARE>"
                             "</Dravel>");
    restore (p, block);
    EXPECT_EQ (p.getActiveSlot(), Slot::b);
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
    EXPECT_NEAR (plain (p, "up"), 0.9f, 1e-6);
    EXPECT_EQ (p.getCurrentProgram(), 2);

    p.selectCompareSlot (Slot::a);
    EXPECT_NEAR (plain (p, "down"), 0.75f, 1e-6);
    // tone is checked through the normalised getValue(), because its v of 0.5 is matched against
    // that and not against the plain value.
    EXPECT_NEAR (param (p, "tone").getValue(), 0.5f, 1e-6);
    EXPECT_NEAR (plain (p, "up"), 0.0f, 1e-6); // missing "P": the default
    EXPECT_EQ (p.presetTag(), "user:Warm");
}

// Before the restore, p has a learned mapping and B active. An old block lacks both, so the
// restore returns to slot A, empties the other slot and clears the mappings.
TEST (SessionState, BlocksFromBeforeCompareAndMidiLearnStillLoad)
{
    // The shape the first release wrote: parameters and "program" only.
    const auto block = wrap ("<Dravel program=\"3\"><PARAM id=\"type\" value=\"1.0\"/><PARAM id=\"down\" value=\"0.0\"/>"
                             "<PARAM id=\"up\" value=\"0.5\"/><PARAM id=\"dry\" value=\"1.0\"/><PARAM id=\"tone\" value=\"1200.0\"/>"
                             "<PARAM id=\"grit\" value=\"0.0\"/><PARAM id=\"mix\" value=\"1.0\"/><PARAM id=\"input\" value=\"-2.0\"/>"
                             "<PARAM id=\"output\" value=\"0.0\"/><PARAM id=\"bypass\" value=\"0.0\"/></Dravel>");
    DRVLProcessor p;
    learn (p.getMidiLearn(), 1, 1, "down");
    p.selectCompareSlot (Slot::b);
    restore (p, block);

    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_NEAR (plain (p, "up"), 0.5f, 1e-6);
    EXPECT_NEAR (plain (p, "input"), -2.0f, 1e-6);
    EXPECT_EQ (p.getActiveSlot(), Slot::a);
    EXPECT_FALSE (p.getOtherSlot().hasValues());
    EXPECT_TRUE (p.getMidiLearn().getMappings().empty());

    // And saves again in the full shape.
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("COMPARE"), nullptr);
    // COMPARE is written as the last child of the root.
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "COMPARE");
}

TEST (SessionState, HostileBlocksAreRefusedOrClampedAndNeverCrash)
{
    DRVLProcessor source;
    for (const auto& [id, v] : sessionValues)
        setPlain (source, id, v);
    learn (source.getMidiLearn(), 2, 2, "up");
    source.selectCompareSlot (Slot::b);
    // good comes from a processor with every session value, a mapping and B active, so each
    // section of the state appears in it.
    const auto good = stateOf (source);

    struct Hostile { juce::String name; juce::MemoryBlock block; bool mustRefuse; };
    std::vector<Hostile> blocks;
    // Truncated copies, all of which must be refused: empty, cut inside the two 32-bit header
    // words, one byte past them, half, and 12 bytes short of the end.
    for (size_t cut : { (size_t) 0, (size_t) 5, (size_t) 9, good.getSize() / 2, good.getSize() - 12 })
        blocks.push_back ({ "cut" + juce::String ((int) cut), juce::MemoryBlock (good.getData(), cut), true });
    juce::Random random (99);
    // 60 copies with two random single-bit flips each. The seed 99 gives the same blocks every
    // run. Some may still parse, so they only have to stay in range.
    for (int i = 0; i < 60; ++i)
    {
        auto flipped = good;
        for (int k = 0; k < 2; ++k)
            static_cast<char*> (flipped.getData())[random.nextInt ((int) flipped.getSize())] ^= (char) (1 << random.nextInt (8));
        blocks.push_back ({ "flip" + juce::String (i), flipped, false });
    }
    auto lengthLie = good;
    // stateBlock shows the second 32-bit word is the declared text length; here it claims far more
    // bytes than the block holds.
    static_cast<juce::uint32*> (lengthLie.getData())[1] = 0x7fffffff;
    blocks.push_back ({ "length-lie", lengthLie, false });
    // Exponents far past what a double can hold, both overflowing and underflowing.
    blocks.push_back ({ "long-exponents",
                        wrap ("<Dravel><PARAM id=\"down\" value=\"1e99999999999\"/><PARAM id=\"up\" value=\"-1e-99999999999\"/>"
                              "<COMPARE active=\"B\"><OTHER preset=\"\"><P id=\"down\" v=\"1e-2000038418579\"/></OTHER></COMPARE></Dravel>"),
                        false });
    blocks.push_back ({ "huge-values",
                        wrap ("<Dravel program=\"99999999999999999999\"><PARAM id=\"down\" value=\"1e300\"/>"
                              "<PARAM id=\"tone\" value=\"-1e300\"/><PARAM id=\"input\" value=\""
                              + juce::String::repeatedString ("9", 4000) + "\"/>"
                              "<MIDI_MAPPINGS><MAP cc=\"99999999999\" ch=\"-99999999999\" param=\"up\"/></MIDI_MAPPINGS>"
                              "<COMPARE active=\"" + juce::String::repeatedString ("B", 100000) + "\"><OTHER preset=\"program:99999999999\">"
                              "<P id=\"down\" v=\"1e300\"/></OTHER></COMPARE></Dravel>"),
                        false });
    blocks.push_back ({ "nan-inf",
                        wrap ("<Dravel><PARAM id=\"down\" value=\"nan\"/><PARAM id=\"up\" value=\"-inf\"/><PARAM id=\"mix\" value=\"inf\"/>"
                              "<COMPARE><OTHER><P id=\"down\" v=\"nan\"/><P id=\"up\" v=\"inf\"/></OTHER></COMPARE></Dravel>"),
                        false });
    blocks.push_back ({ "id-on-another-child",
                        wrap ("<Dravel><PARAM id=\"down\" value=\"0.2\"/><Foo id=\"down\" value=\"nan\"/>"
                              "<MIDI_MAPPINGS id=\"up\" value=\"inf\"/><PARAM id=\"down\" value=\"-inf\"/></Dravel>"),
                        false });
    // 200000 nested COMPAREs must be refused outright, even though the PARAM before them is valid.
    blocks.push_back ({ "nested", wrapRaw ("<Dravel><PARAM id=\"down\" value=\"0.1\"/>" + juce::String::repeatedString ("<COMPARE>", 200000)
                                           + juce::String::repeatedString ("</COMPARE>", 200000) + "</Dravel>"),
                        true });
    // A comment holding "<a>" and attribute values holding "/>" both look like tags to a plain
    // text scan. The nesting is still 100000 deep and must be refused.
    blocks.push_back ({ "nested-comment-trick", wrapRaw ("<Dravel><!-- <a> -->" + juce::String::repeatedString ("<a b=\"/>\">", 100000) + "</Dravel>"),
                        true });

    for (const auto& h : blocks)
    {
        DRVLProcessor p;
        turn (p, "dry", 0.33f);
        const auto before = values (p);
        restore (p, h.block);
        // Turning "dry" first makes the live values differ from defaults, so a block that merely
        // reset them would not pass as refused; refusal also needs the other slot to stay empty.
        const bool refused = values (p) == before && ! p.getOtherSlot().hasValues();
        if (h.mustRefuse)
            EXPECT_TRUE (refused) << h.name;
        // Whatever was accepted, every normalised value in both slots stays within 0 to 1, the
        // program stays in range, the derived settings stay finite, and the processor can still
        // save.
        for (auto v : values (p))
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << h.name;
        for (auto v : p.getOtherSlot().values)
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << h.name;
        EXPECT_TRUE (juce::isPositiveAndBelow (p.getCurrentProgram(), p.getNumPrograms())) << h.name;
        const auto s = p.readSettings();
        EXPECT_TRUE (std::isfinite (s.down) && std::isfinite (s.up) && std::isfinite (s.mix) && std::isfinite (s.tone)) << h.name;
        stateOf (p); // still saves
    }
}

// Slot A holds program 2. Slot B holds program 12, with program 6 one undo step back. A thread
// saves without pause while this thread switches slots and undoes and redoes, and every save must
// match one whole state.
TEST (SessionState, AHostSavingOnItsOwnThreadNeverSeesAHalfSwitchedOrHalfUndoneState)
{
    DRVLProcessor p;
    p.setCurrentProgram (2);                 // slot A: "Pedal / Sixties Fuzz Up"
    p.selectCompareSlot (Slot::b);
    p.setCurrentProgram (6);                 // slot B: "Clean / Synth Sub Layer", then
    p.setCurrentProgram (12);                // "Vocal / Low Lead Swap"; undo and redo flip between them

    // Each program's "down" and "tone" together identify it.
    struct Known { float down, tone; };
    const Known fuzz { 0.0f, 1200.0f }, synth { 0.7f, 400.0f }, swap { 1.0f, 8000.0f };
    // Returns 'A', '6' or 'C' for the program whose down and tone both match, or '?' otherwise.
    auto which = [&] (float down, float tone) {
        for (auto [k, name] : { std::pair { fuzz, 'A' }, std::pair { synth, '6' }, std::pair { swap, 'C' } })
            if (std::abs (down - k.down) < 1e-4f && std::abs (tone - k.tone) < 0.5f)
                return name;
        return '?';
    };

    std::atomic<bool> running { true };
    std::atomic<int> saves { 0 }, inconsistent { 0 };
    juce::String firstBad;
    std::thread host ([&] {
        while (running.load())
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            float down = -1, tone = -1, type = -1, otherDown = -1;
            juce::String active;
            for (auto* e : xml->getChildIterator())
            {
                if (e->hasTagName ("PARAM") && e->getStringAttribute ("id") == "down") down = (float) e->getDoubleAttribute ("value");
                if (e->hasTagName ("PARAM") && e->getStringAttribute ("id") == "tone") tone = (float) e->getDoubleAttribute ("value");
                if (e->hasTagName ("PARAM") && e->getStringAttribute ("id") == "type") type = (float) e->getDoubleAttribute ("value");
                if (e->hasTagName ("COMPARE"))
                {
                    active = e->getStringAttribute ("active");
                    if (auto* o = e->getChildByName ("OTHER"))
                        for (auto* q : o->getChildIterator())
                            if (q->getStringAttribute ("id") == "down")
                                otherDown = (float) q->getDoubleAttribute ("v");
                }
            }
            const char live = which (down, tone);
            // Only the fuzz program has type above 0.5, so a save that mixes fields from two
            // programs fails here even when down and tone match.
            const bool liveTypeMatches = (live == 'A') == (type > 0.5f);
            // Valid saves: either A is active with fuzz live, and the other slot's down is 0.7 or
            // 1.0 because B may be mid-undo, or B is active with synth or swap live, and the other
            // slot's down is fuzz's 0.0.
            const bool ok = liveTypeMatches
                         && ((active == "A" && live == 'A' && (std::abs (otherDown - 0.7f) < 1e-4f || std::abs (otherDown - 1.0f) < 1e-4f))
                             || (active == "B" && (live == '6' || live == 'C') && std::abs (otherDown - 0.0f) < 1e-6f));
            // Only the first bad save is kept as text. firstBad is written only on the host thread
            // and read after join.
            if (! ok && inconsistent++ == 0)
                firstBad = xml->toString();
            ++saves;
        }
    });

    // Waits for the first save, so the switching below overlaps saving from the start.
    while (saves.load() == 0)
        std::this_thread::yield();
    // Runs at least 300 rounds and keeps going until 300 saves have completed.
    for (int i = 0; i < 300 || saves.load() < 300; ++i)
    {
        p.selectCompareSlot (Slot::a);
        p.selectCompareSlot (Slot::b);
        // Undo in B goes back to synth; the redo at the end of the round returns to swap, so the
        // loop ends on swap, which is the 'C' expected after join.
        p.undo();
        p.selectCompareSlot (Slot::a);
        p.selectCompareSlot (Slot::b);
        p.redo();
    }
    running = false;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (inconsistent.load(), 0) << firstBad;
    EXPECT_EQ (which (plain (p, "down"), plain (p, "tone")), 'C');
}

// Each case must leave the live values and the program untouched, and the tree type stays
// "Dravel", so a root in another case is never adopted.
TEST (SessionState, CostlyBlocksAndForeignRootsAreIgnoredWithoutReadingThem)
{
    struct Case { const char* name; juce::String text; };
    const Case cases[] = {
        { "10000 attributes in one element", hostile::manyAttributes (10000) },
        { "3000 elements", hostile::manyElements (3000) },
        { "attributes repeated", "<Dravel><PARAM id=\"down\" value=\"0.25\" value=\"0.9\"/></Dravel>" },
        { "65 references in one value", hostile::manyReferences (65) },
        { "a root that differs in case", "<DRAVEL program=\"3\"><PARAM id=\"down\" value=\"0.25\"/></DRAVEL>" },
        { "a root that differs in case (2)", "<dravel program=\"3\"><PARAM id=\"down\" value=\"0.25\"/></dravel>" },
    };
    for (const auto& c : cases)
    {
        DRVLProcessor p;
        turn (p, "dry", 0.33f);
        const auto before = values (p);
        restore (p, wrapRaw (c.text));
        EXPECT_EQ (values (p), before) << c.name;
        EXPECT_EQ (p.getCurrentProgram(), 0) << c.name;
        EXPECT_EQ (p.getParameterTree().state.getType().toString(), "Dravel") << c.name;
    }

    // The same content within the limits is read.
    DRVLProcessor p;
    // 50 attributes is within the limit, so the same PARAM is read and down becomes 0.25.
    restore (p, wrapRaw (hostile::manyAttributes (50)));
    EXPECT_NEAR (plain (p, "down"), 0.25f, 1e-6);
}
