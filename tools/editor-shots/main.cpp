// dravel-editor-shots: renders the whole editor to PNG files at 75, 100 and 200 %,
// in CLEAN and PEDAL, idle, playing, and playing with only the octave down (UP at 0),
// without a window.
//
//   dravel-editor-shots OUTPUT_DIR
#include "PluginProcessor.h"
#include "RenderHarness.h"
#include "editor/SparkEditor.h"

#include <iostream>

namespace
{
/** Levels as playback would feed them: a strong output and both octaves sounding. */
SparkEditor::Levels playing() { return { 0.5f, 0.45f, 0.6f, 0.55f, 0.35f, 0.3f }; }

/** The default program while playing: UP at 0, so only the octave down sounds. */
SparkEditor::Levels downOnly() { return { 0.5f, 0.45f, 0.6f, 0.55f, 0.35f, 0.0f }; }

enum class Mode { idle, playing, downOnly };
}

int main (int argc, char* argv[])
{
    // An option ("--help") is never taken for a folder name.
    if (argc != 2 || argv[1][0] == '-')
    {
        const bool help = argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h");
        (help ? std::cout : std::cerr) << "usage: dravel-editor-shots OUTPUT_DIR\n";
        return help ? 0 : 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! out.createDirectory())
    {
        std::cerr << "dravel-editor-shots: cannot create " << out.getFullPathName() << "\n";
        return 2;
    }

    bool ok = true;
    for (int type : { 0, 1 })
        for (Mode mode : { Mode::idle, Mode::playing, Mode::downOnly })
            for (float scale : { 0.75f, 1.0f, 2.0f })
            {
                DRVLProcessor processor;
                auto& tree = processor.getParameterTree();
                tree.getParameter ("type")->setValueNotifyingHost ((float) type);
                tree.getParameter ("up")->setValueNotifyingHost (mode == Mode::downOnly ? 0.0f : 0.45f);
                tree.getParameter ("grit")->setValueNotifyingHost (type == 1 ? 0.4f : 0.0f);
                processor.prepareToPlay (48000.0, 512);

                double now = 1000.0;
                SparkEditor::Services services;
                services.clockMs = [&now] { return now; };
                services.takeLevels = [mode] {
                    return mode == Mode::playing ? playing() : mode == Mode::downOnly ? downOnly() : SparkEditor::Levels {};
                };
                services.displayScale = [] { return 1.0; };
                SparkEditor editor (processor, services);
                editor.setScale (scale);
                for (int tick = 0; tick < 12; ++tick)
                {
                    now += 33.0;
                    editor.timerCallback();
                }

                // The editor draws at its own size; render it at density 1 so a 200 %
                // window gives a 1920 x 1200 picture.
                const auto name = juce::String (type == 0 ? "clean" : "pedal") + (mode == Mode::playing ? "-playing-" : mode == Mode::downOnly ? "-down-only-" : "-idle-")
                                + juce::String (juce::roundToInt (scale * 100)) + ".png";
                if (! harness::renderToPng (editor, 1.0f, out.getChildFile (name), juce::Colours::black))
                {
                    std::cerr << "dravel-editor-shots: cannot write " << name << "\n";
                    ok = false;
                }
                else
                    std::cout << out.getChildFile (name).getFullPathName() << "\n";
            }
    return ok ? 0 : 2;
}
