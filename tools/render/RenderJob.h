#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <iosfwd>

/** The offline renderer: runs an audio file through a processor, as a host would. */
namespace render
{
enum class Bits { int16, int24, float32 };

struct Options
{
    juce::File input, output;
    juce::String preset;                         // a program name, title or index
    juce::File presetFile;                       // a ".dravelpreset" file, applied after preset
    juce::StringArray sets;                      // "ID=VALUE", in the order given
    int blockSize = 512;
    Bits bits = Bits::int24;
    bool compensate = true;
    bool listPresets = false;
    bool listParams = false;
    bool help = false;
};

struct Parsed
{
    bool ok = false;
    juce::String error;
    Options options;
};

/** The longest argument taken; longer ones are refused. */
inline constexpr int maxArgumentBytes = 4096;

/** Reads the command line (without the program name). */
Parsed parseArguments (const juce::StringArray& args);

/** Selects the preset, loads the preset file and sets the --set values on the
    processor, in that order. Returns an error sentence, or an empty string when
    everything applied. Nothing is applied when anything is wrong. */
juce::String applySettings (juce::AudioProcessor&, const Options&);

/** Index of the program that the text names (index, full name or title after " / "),
    or -1. */
int findProgram (juce::AudioProcessor&, const juce::String& text);

struct Outcome
{
    bool ok = false;
    juce::String error;
    int latencySamples = 0;
    juce::int64 framesWritten = 0;
};

/** Renders options.input into options.output through the processor, which must
    already carry its settings. OUTPUT is written to a temporary file beside it and
    renamed only on success. progress() is called with 0..1 now and then. */
Outcome renderFile (juce::AudioProcessor&, const Options&,
                    const std::function<void (double)>& progress = {});

/** The whole command: parse, list, apply, render. Returns the exit status. */
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

juce::String usage();
} // namespace render
