// Undo and redo of user gestures, and the A/B compare slots with their own histories.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostileInputs.h"
#include "support/ProcessorHelpers.h"

#include <thread>

using namespace helpers;
using Slot = DRVLProcessor::Slot;

// One gesture is one undo step; "down" starts at its default of 0.6 here, so undo must bring back
// exactly 0.6 and redo the 0.2 the gesture left.
TEST (Undo, OneGestureIsUndoneAndRedone)
{
    DRVLProcessor p;
    turn (p, "down", 0.2f);
    p.undo();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    p.redo();
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
}

TEST (Undo, StepsAcrossSeveralGesturesComeBackInOrder)
{
    DRVLProcessor p;
    turn (p, "down", 0.2f);
    turn (p, "tone", 3000.0f);
    turn (p, "down", 0.9f);

    // Undo walks the steps newest first, so the first undo takes only the third gesture away and
    // "down" shows the 0.2 the first gesture left, while "tone" keeps the 3000 of the second.
    p.undo();
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
    EXPECT_NEAR (plain (p, "tone"), 3000.0f, 0.01);
    p.undo();
    EXPECT_NEAR (plain (p, "tone"), 1200.0f, 0.01);
    p.undo();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    // With all three steps undone the state equals the starting one, and the test expects
    // firstDifferentFromNow to report -1 for that.
    EXPECT_EQ (p.getUndoHistory().firstDifferentFromNow(), -1);

    // Two redos replay only the first two steps, so "down" is 0.2 again rather than the third
    // gesture's 0.9.
    p.redo();
    p.redo();
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
    EXPECT_NEAR (plain (p, "tone"), 3000.0f, 0.01);
}

TEST (Undo, GesturesThatChangeNothingAreSkipped)
{
    DRVLProcessor p;
    turn (p, "down", 0.2f);
    // Three presses and releases with no value change in between; were any recorded, the single
    // undo below would remove one of them and "down" would stay at 0.2.
    for (int i = 0; i < 3; ++i)
    {
        auto& d = param (p, "down");
        d.beginChangeGesture(); // a click on a knob without a drag
        d.endChangeGesture();
    }
    p.undo();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    // After the one real step is undone nothing is left, which shows the empty gestures added no
    // entries.
    EXPECT_FALSE (p.getUndoHistory().canUndo());
}

TEST (Undo, AChangeByHandAfterAnUndoDropsTheRedoFuture)
{
    DRVLProcessor p;
    turn (p, "down", 0.2f);
    p.undo();
    EXPECT_TRUE (p.getUndoHistory().canRedo());

    // setPlain changes "up" without a gesture, and the test expects any such change to clear the
    // redo future, since replaying onto a state changed by hand would overwrite that change.
    setPlain (p, "up", 0.5f); // automation, no gesture
    EXPECT_FALSE (p.getUndoHistory().canRedo());
    // Redo now has nothing to replay, so "down" stays at its default and the hand-set "up"
    // survives.
    p.redo();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    EXPECT_NEAR (plain (p, "up"), 0.5f, 1e-6);
    EXPECT_TRUE (p.getUndoHistory().getStacks().redo.empty());
}

TEST (Undo, KeepsTheNewest128Steps)
{
    DRVLProcessor p;
    // 129 gestures give 129 steps, one more than the 128 the history keeps, so the oldest step is
    // dropped.
    for (int i = 1; i <= 129; ++i)
        turn (p, "tone", 200.0f + 10.0f * (float) i);
    EXPECT_EQ (p.getUndoHistory().getStacks().undo.size(), 128u);

    // 200 undos are more than the 128 steps left and the extra calls must do nothing. Step i moves
    // "tone" from 200 + 10(i-1) to 200 + 10i, except step 1, which moves it from the 1200 default
    // to 210; with step 1 dropped the earliest state left is 210.
    for (int i = 0; i < 200; ++i)
        p.undo();
    // The step back to the default was the oldest and is gone.
    EXPECT_NEAR (plain (p, "tone"), 210.0f, 0.01);
}

TEST (Undo, GesturesFromOtherThreadsAndWhileSuppressedRecordNothing)
{
    DRVLProcessor p;
    // The gesture runs on a second thread, and the test expects gestures made off the test's own
    // thread to record nothing.
    std::thread host ([&] { turn (p, "down", 0.1f); });
    host.join();
    {
        // ScopedSuppress keeps the gesture inside its scope from recording, and the depth must be
        // back at 0 once it is destroyed.
        const drvl::UndoHistory::ScopedSuppress quiet (p.getUndoHistory());
        turn (p, "up", 0.4f);
    }
    EXPECT_TRUE (p.getUndoHistory().getStacks().undo.empty());
    EXPECT_EQ (p.getUndoHistory().getSuppressionDepth(), 0);
}

TEST (Undo, BypassIsPartOfEverySnapshot)
{
    DRVLProcessor p;
    // Bypass is part of every snapshot, so its gesture is undone like any other.
    turn (p, "bypass", 1.0f);
    p.undo();
    EXPECT_EQ (plain (p, "bypass"), 0.0f);
}

TEST (Undo, SnapshotsWithANaNNeverCompareEqual)
{
    // NaN never equals itself, so a snapshot holding one must compare unequal even to itself.
    drvl::Snapshot a { { 0.5f, std::numeric_limits<float>::quiet_NaN() }, "program:0" };
    EXPECT_NE (a, a);
    // Equality needs the same tag, the same length and the same values; each change below breaks
    // exactly one of the three.
    drvl::Snapshot b { { 0.5f, 0.25f }, "program:0" }, c = b;
    EXPECT_EQ (b, c);
    c.tag = "user:x";
    EXPECT_NE (b, c);
    c = b;
    c.values.push_back (0.0f);
    EXPECT_NE (b, c);
}

TEST (Undo, ASnapshotOfTheWrongLengthAppliesAsFarAsItReaches)
{
    DRVLProcessor p;
    const auto before = values (p);
    // A two-value snapshot sets only the first two parameters, and every later one keeps its
    // value.
    p.getUndoHistory().apply ({ { 1.0f, 0.1f }, "program:0" });
    const auto after = values (p);
    EXPECT_EQ (after[0], 1.0f);
    EXPECT_NEAR (after[1], 0.1f, 1e-7);
    for (size_t j = 2; j < before.size(); ++j)
        EXPECT_EQ (after[j], before[j]) << j;
    // A 40-value snapshot is longer than the parameter list; the values past the end are ignored,
    // and every parameter becomes 0 with the list length unchanged.
    p.getUndoHistory().apply ({ std::vector<float> (40, 0.0f), "program:0" });
    EXPECT_EQ (values (p), std::vector<float> (before.size(), 0.0f));
}

//==============================================================================
TEST (Compare, TheFirstSwitchToBKeepsTheSoundAndFillsA)
{
    DRVLProcessor p;
    turn (p, "down", 0.3f);
    const auto a = values (p);
    // The first switch to B takes the current sound as B's start and stores it as A, so the sound
    // does not change.
    p.selectCompareSlot (Slot::b);
    EXPECT_EQ (values (p), a);
    EXPECT_EQ (p.getActiveSlot(), Slot::b);
    EXPECT_EQ (p.getOtherSlot().values, a);
}

TEST (Compare, EachSlotComesBackExactlyWithItsPresetName)
{
    DRVLProcessor p;
    turn (p, "tone", 2345.0f);
    p.setUserPresetName ("Fat Sub");
    const auto a = values (p);

    p.selectCompareSlot (Slot::b);
    // Program 3 is loaded in B so that the two slots carry different preset tags.
    p.setCurrentProgram (3);
    turn (p, "grit", 0.25f);
    turn (p, "bypass", 1.0f);
    const auto b = values (p);

    // Back in A the values, the user preset tag and bypass off must all return, although bypass
    // was turned on in B.
    p.selectCompareSlot (Slot::a);
    EXPECT_EQ (values (p), a);
    EXPECT_EQ (p.presetTag(), "user:Fat Sub");
    EXPECT_EQ (plain (p, "bypass"), 0.0f);

    p.selectCompareSlot (Slot::b);
    EXPECT_EQ (values (p), b);
    EXPECT_EQ (p.presetTag(), "program:3");
    EXPECT_EQ (plain (p, "bypass"), 1.0f);
}

TEST (Compare, SwitchingRecordsNoStepAndEachSlotUndoesItsOwnChanges)
{
    DRVLProcessor p;
    turn (p, "down", 0.2f);
    p.selectCompareSlot (Slot::b);
    // Each slot has its own history: B's starts empty, and the switch itself adds no step.
    EXPECT_FALSE (p.getUndoHistory().canUndo()); // B's history starts empty
    turn (p, "up", 0.9f);

    p.undo();
    // Undo in B takes back only B's change to "up"; "down" keeps the 0.2 that B took over from A.
    EXPECT_NEAR (plain (p, "up"), 0.0f, 1e-6);
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);

    p.selectCompareSlot (Slot::a);
    // A's history still holds A's own step, so undo returns "down" to its 0.6 default.
    p.undo();
    EXPECT_NEAR (plain (p, "down"), 0.6f, 1e-6);
    p.redo();
    EXPECT_NEAR (plain (p, "down"), 0.2f, 1e-6);
}

TEST (Compare, AToBWhileAIsActiveCopiesSilentlyAndBCanUndoTheCopy)
{
    DRVLProcessor p;
    p.selectCompareSlot (Slot::b);
    turn (p, "up", 0.8f);
    const auto oldB = values (p);
    p.selectCompareSlot (Slot::a);
    turn (p, "dry", 0.3f);
    const auto a = values (p);

    // With A active, copyAToB leaves the sound alone and overwrites only the stored B values.
    p.copyAToB();
    EXPECT_EQ (values (p), a);
    EXPECT_EQ (p.getOtherSlot().values, a);

    p.selectCompareSlot (Slot::b);
    EXPECT_EQ (values (p), a);
    // The copy went into B's history, so undo in B restores the B sound from before it.
    p.undo();
    EXPECT_EQ (values (p), oldB);
}

TEST (Compare, AToBWhileBIsActiveIsOneUndoableStep)
{
    DRVLProcessor p;
    turn (p, "down", 0.1f);
    const auto a = values (p);
    p.selectCompareSlot (Slot::b);
    turn (p, "down", 0.9f);
    const auto b = values (p);

    // With B active the copy replaces the sound you hear and is one step in B's history.
    p.copyAToB();
    EXPECT_EQ (values (p), a);
    p.undo();
    EXPECT_EQ (values (p), b);
}

TEST (Compare, AToBWhileBAlreadyEqualsARecordsNothing)
{
    DRVLProcessor p;
    turn (p, "down", 0.1f);
    p.selectCompareSlot (Slot::b);
    const auto steps = p.getUndoHistory().getStacks().undo.size();
    // B already equals A here, so the copy changes nothing and records no step.
    p.copyAToB();
    EXPECT_EQ (p.getUndoHistory().getStacks().undo.size(), steps);
}

TEST (Compare, TheElementRoundTripsWithTheActiveSlotAndTheOtherValues)
{
    DRVLProcessor p;
    turn (p, "tone", 500.0f);
    p.setUserPresetName ("Dark");
    p.selectCompareSlot (Slot::b);
    turn (p, "mix", 0.25f);
    // writeCompare names the active slot and stores the other slot's preset tag and values, one
    // child for each of the ten parameters; a fresh processor reading its XML must end with the
    // same active slot and other slot.
    const auto tree = p.writeCompare();
    EXPECT_EQ (tree.getProperty ("active").toString(), "B");
    EXPECT_EQ (tree.getChildWithName ("OTHER").getProperty ("preset").toString(), "user:Dark");
    EXPECT_EQ (tree.getChildWithName ("OTHER").getNumChildren(), 10);

    DRVLProcessor q;
    q.readCompare (juce::ValueTree::fromXml (*tree.createXml()));
    EXPECT_EQ (q.getActiveSlot(), Slot::b);
    EXPECT_EQ (q.getOtherSlot(), p.getOtherSlot());
}

TEST (Compare, MalformedCompareDataGivesDefaultsAndClampedValues)
{
    // Each case gives the XML, the expected active slot, whether an other slot is stored, and the
    // expected stored values: values[1] is "down" and values[4] is "tone" on the 0..1 scale.
    struct Case { const char* xml; Slot active; bool hasOther; float down, tone01; };
    const float toneDefault = DRVLProcessor().getParameterTree().getParameter ("tone")->getDefaultValue();
    // A missing or lower-case "active" means A; an empty OTHER gives defaults; 7 and -3 clamp to 1
    // and 0; "nan", a missing v and an unknown id fall back to defaults; 1e999 overflows and
    // clamps to 1.
    const Case cases[] = {
        { "<COMPARE/>", Slot::a, false, 0, 0 },
        { "<COMPARE active=\"b\"/>", Slot::a, false, 0, 0 },          // case-sensitive
        { "<COMPARE active=\"B\"><OTHER/></COMPARE>", Slot::b, true, 0.6f, toneDefault },
        { "<COMPARE><OTHER><P id=\"down\" v=\"7\"/><P id=\"tone\" v=\"-3\"/></OTHER></COMPARE>", Slot::a, true, 1.0f, 0.0f },
        { "<COMPARE><OTHER><P id=\"down\" v=\"nan\"/><P id=\"tone\"/></OTHER></COMPARE>", Slot::a, true, 0.6f, toneDefault },
        { "<COMPARE><OTHER><P id=\"down\" v=\"1e999\"/><P id=\"nope\" v=\"0.5\"/></OTHER></COMPARE>", Slot::a, true, 1.0f, toneDefault },
    };
    for (const auto& c : cases)
    {
        DRVLProcessor p;
        p.readCompare (juce::ValueTree::fromXml (c.xml));
        EXPECT_EQ (p.getActiveSlot(), c.active) << c.xml;
        const auto other = p.getOtherSlot();
        // ASSERT ends the test on a mismatch, so the index reads below are never made on a list of
        // the wrong size.
        ASSERT_EQ (other.hasValues(), c.hasOther) << c.xml;
        if (c.hasOther)
        {
            ASSERT_EQ (other.values.size(), 10u);
            EXPECT_FLOAT_EQ (other.values[1], c.down) << c.xml;
            EXPECT_FLOAT_EQ (other.values[4], c.tone01) << c.xml;
        }
    }
}

TEST (Undo, RedoSurvivesUndoForEveryValueOfEveryParameter)
{
    // TONE's skewed range does not bring every value back bit for bit from hertz
    // (2356.8 Hz is one), and the redo future must not look stale for that.
    {
        DRVLProcessor p;
        turn (p, "tone", 2356.8f);
        turn (p, "tone", 8000.0f);
        p.undo();
        // The first step's held value differs slightly from 2356.8 Hz, and the redo future must
        // still count as valid.
        EXPECT_TRUE (p.getUndoHistory().canRedo());
        p.redo();
        EXPECT_NEAR (plain (p, "tone"), 8000.0f, 0.01f);
    }

    for (auto* id : { "type", "down", "up", "dry", "tone", "grit", "mix", "input", "output", "bypass" })
    {
        DRVLProcessor p;
        auto& r = param (p, id);
        int lost = 0;
        // Each parameter is swept over 401 evenly spaced positions on its 0..1 scale.
        constexpr int positions = 400;
        for (int k = 0; k <= positions; ++k)
        {
            // (7k + 3) mod 401 gives each position a partner spread across the range, e.g. k = 0
            // gives 3 and k = 100 gives 301.
            const int other = (k * 7 + 3) % (positions + 1);
            if (other == k)
                continue;
            const float from = r.convertFrom0to1 ((float) k / positions);
            const float to = r.convertFrom0to1 ((float) other / positions);
            turn (p, id, from);
            // The held values are read back rather than taken from the request, because stepped
            // parameters and rounding change what is stored.
            const float fromHeld = r.getValue();
            turn (p, id, to);
            const float toHeld = r.getValue();
            if (toHeld == fromHeld)
                continue;   // a switch or choice that stayed put: nothing to undo
            p.undo();
            EXPECT_NEAR (r.getValue(), fromHeld, 1e-6f) << id << " " << from;
            // Positions where undo dropped the redo future are counted instead of failing at once,
            // so the final message reports how many there were.
            if (! p.getUndoHistory().canRedo())
                ++lost;
            p.redo();
            EXPECT_NEAR (r.getValue(), toHeld, 1e-6f) << id << " " << from << " -> " << to;
        }
        EXPECT_EQ (lost, 0) << id << ": redo lost after undo in " << lost << " of " << positions + 1 << " positions";
    }
}
