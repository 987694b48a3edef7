/*
 * Implements the dravel-render command, plus the settings logic that dravel-preset shares. run
 * parses the arguments with parseArguments, serves --help, --list-presets and --list-params, and
 * applies a program, a preset file and any --set values through applySettings. renderFile then
 * streams INPUT through the processor one block at a time into a hidden temporary file beside
 * OUTPUT. OUTPUT is replaced only after every block is written and the writer is closed. Each
 * failure comes back as a message and becomes one line on stderr with status 2.
 */
#include "RenderJob.h"
#include "AudioFiles.h"

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "Presets.h"

#include <cstdio>
#include <ostream>
#include <unistd.h>


namespace render
{
namespace
{
    // Gives the full path in double quotes; every message that names a file uses it.
    juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

    // Guards getValueForText against text with no leading digit. One sign and then one dot are
    // skipped, so "-3 dB", "+.5" and ".5k" pass, while "dB" and "--3" fail.
    bool startsWithNumber (const juce::String& text)
    {
        auto t = text.trimStart();
        if (t.startsWithChar ('+') || t.startsWithChar ('-'))
            t = t.substring (1);
        if (t.startsWithChar ('.'))
            t = t.substring (1);
        return t.isNotEmpty() && juce::CharacterFunctions::isDigit (t[0]);
    }

    // Linear search for an exact, case-sensitive ID among the ranged parameters; returns null when
    // none matches.
    juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
    {
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }

    /** The normalised value a text names, or an error. */
    juce::String parseValue (juce::RangedAudioParameter& param, const juce::String& text, float& normalised)
    {
        // Matching uses the trimmed text, but error messages quote the text as given.
        const auto t = text.trim();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
        {
            // A choice matches by its name, ignoring case, or by its zero-based index as text.
            // With choices {Clean, Pedal}, both "pedal" and "1" give index 1, which convertTo0to1
            // turns into the normalised value.
            for (int i = 0; i < choice->choices.size(); ++i)
                if (choice->choices[i].equalsIgnoreCase (t) || t == juce::String (i))
                {
                    normalised = choice->convertTo0to1 ((float) i);
                    return {};
                }
            return "\"" + text + "\" is not a value of " + param.getParameterID() + " (one of: "
                 + choice->choices.joinIntoString (", ") + ")";
        }
        if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
        {
            // Both word lists are searched ignoring case, so "ON" and "No" are accepted.
            const juce::StringArray on { "on", "true", "yes", "1" }, off { "off", "false", "no", "0" };
            if (on.contains (t, true))  { normalised = 1.0f; return {}; }
            if (off.contains (t, true)) { normalised = 0.0f; return {}; }
            return "\"" + text + "\" is not a value of " + param.getParameterID() + " (on or off)";
        }
        if (! startsWithNumber (t))
            return "\"" + text + "\" is not a number for " + param.getParameterID();

        // The parameter's own getValueForText reads any unit text, and a non-finite result is
        // refused so that it never reaches setValueNotifyingHost.
        normalised = param.getValueForText (t);
        if (! std::isfinite (normalised))
            return "\"" + text + "\" is not a number for " + param.getParameterID();
        return {};
    }

    // renderFile reports a null result as an OUTPUT name with an unsupported ending.
    std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& f)
    {
        return drvl::audiofiles::formatFor (f);
    }

    // Equal paths match at once. Otherwise two existing files match when their link targets agree,
    // which catches an OUTPUT that links to INPUT. An OUTPUT that does not exist yet never
    // matches.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;
        if (a.existsAsFile() && b.existsAsFile())
            return a.getLinkedTarget() == b.getLinkedTarget();
        return false;
    }
} // namespace

juce::String usage()
{
    return "usage: dravel-render [options] INPUT OUTPUT\n"
           "  INPUT    a WAV, AIFF or FLAC file, mono or stereo\n"
           "  OUTPUT   .wav, .aiff or .flac; written only when the render succeeds\n"
           "options:\n"
           "  --preset NAME|INDEX   start from a factory program\n"
           "  --preset-file FILE    load a .dravelpreset file (after --preset)\n"
           "  --set ID=VALUE        set a parameter with its own text, e.g. tone=2k, input=-3 dB,\n"
           "                        type=Pedal, down=80 % (repeatable, applied after --preset)\n"
           "  --block N             host block size, 1 to 65536 (default 512)\n"
           "  --bits 16|24|32f      output sample format (default 24; 32f needs .wav)\n"
           "  --no-compensate       keep the plug-in's latency and tail in the output\n"
           "  --list-presets        print the factory programs and exit\n"
           "  --list-params         print the parameters and exit\n";
}

// Options may come in any order, with file names mixed among them. The first problem stops parsing
// and returns ok false with a message.
Parsed parseArguments (const juce::StringArray& args)
{
    Parsed r;
    auto& o = r.options;
    juce::StringArray positional;

    // Returns a copy of r as it stands, with ok cleared and the message set.
    auto fail = [&r] (const juce::String& message) { r.ok = false; r.error = message; return r; };

    // Longer than any path the system takes; and JUCE tidies "." and ".." out of a
    // file name by removing them one at a time from the list of its parts, at a cost
    // that grows with the square of the name's length.
    for (int i = 0; i < args.size(); ++i)
        if ((int) args[i].getNumBytesAsUTF8() > maxArgumentBytes)
            return fail ("argument " + juce::String (i + 1) + " is longer than " + juce::String (maxArgumentBytes)
                         + " bytes");

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the next argument even if it starts with '-', so in "--preset --set" the text
        // "--set" becomes the preset name.
        auto needValue = [&] (juce::String& value) {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        juce::String value;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--list-params")
            o.listParams = true;
        else if (a == "--no-compensate")
            o.compensate = false;
        else if (a == "--preset")
        {
            if (! needValue (value) || value.isEmpty())
                return fail ("--preset needs a program name or index");
            o.preset = value;
        }
        else if (a == "--preset-file")
        {
            if (! needValue (value) || value.isEmpty())
                return fail ("--preset-file needs a .dravelpreset file");
            o.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (a == "--set")
        {
            if (! needValue (value))
                return fail ("--set needs ID=VALUE");
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return fail ("--set needs ID=VALUE, not \"" + value + "\"");
            o.sets.add (value);
        }
        else if (a == "--block")
        {
            if (! needValue (value))
                return fail ("--block needs a number of samples");
            // Only plain digits, at most six of them, are converted, so getIntValue cannot
            // overflow; "0", "70000" and "+512" are all refused.
            const bool digits = value.isNotEmpty() && value.containsOnly ("0123456789") && value.length() <= 6;
            const int n = digits ? value.getIntValue() : 0;
            if (n < 1 || n > 65536)
                return fail ("--block takes a whole number from 1 to 65536, not \"" + value + "\"");
            o.blockSize = n;
        }
        else if (a == "--bits")
        {
            if (! needValue (value))
                return fail ("--bits needs 16, 24 or 32f");
            // Only these exact strings are accepted; "32" without the f is refused.
            if (value == "16")       o.bits = Bits::int16;
            else if (value == "24")  o.bits = Bits::int24;
            else if (value == "32f") o.bits = Bits::float32;
            else return fail ("--bits takes 16, 24 or 32f, not \"" + value + "\"");
        }
        else if (a.startsWith ("-") && a.length() > 1)
            return fail ("unknown option \"" + a + "\" (see --help)");
        else
            positional.add (a);
    }

    // The info modes skip the file-name count, so --list-params works with no INPUT or OUTPUT.
    if (o.help || o.listPresets || o.listParams)
    {
        r.ok = true;
        return r;
    }
    // The noun follows the count: one name gives "got 1 file name", and none gives "got 0 file
    // names".
    if (positional.size() != 2)
        return fail ("expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file name"
                     + (positional.size() == 1 ? "" : "s") + " (see --help)");

    auto cwd = juce::File::getCurrentWorkingDirectory();
    o.input = cwd.getChildFile (positional[0]);
    o.output = cwd.getChildFile (positional[1]);
    r.ok = true;
    return r;
}

// Text of up to six plain digits is an index, returned only when it is below getNumPrograms and -1
// otherwise; numeric text is never compared with names. Any other text matches a program's whole
// name or the part after its first " / ", ignoring case, so "warm" finds "Bass / Warm".
int findProgram (juce::AudioProcessor& p, const juce::String& text)
{
    const auto t = text.trim();
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 6)
    {
        const int i = t.getIntValue();
        return i < p.getNumPrograms() ? i : -1;
    }
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        const auto name = p.getProgramName (i);
        const auto title = name.fromFirstOccurrenceOf (" / ", false, false);
        if (name.equalsIgnoreCase (t) || (title.isNotEmpty() && title.equalsIgnoreCase (t)))
            return i;
    }
    return -1;
}

// The program, every --set and the preset file's check are all validated before p is touched, so a
// refusal found there leaves p unchanged. The changes are then applied in a fixed order (program,
// then preset file, then --set values), so a --set overrides both.
juce::String applySettings (juce::AudioProcessor& p, const Options& o)
{
    int program = -1;
    if (o.preset.isNotEmpty())
    {
        program = findProgram (p, o.preset);
        if (program < 0)
            return "unknown preset \"" + o.preset + "\" (see --list-presets)";
    }

    // Parsed values are held until the end, so no parameter moves when a later --set is refused.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto& s : o.sets)
    {
        // The ID is trimmed, and the value keeps everything after the first '=', so "x = a=b"
        // looks up "x" with value " a=b".
        const auto id = s.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = s.fromFirstOccurrenceOf ("=", false, false);
        auto* param = findParameter (p, id);
        if (param == nullptr)
            return "unknown parameter \"" + id + "\" (see --list-params)";
        float v = 0.0f;
        const auto error = parseValue (*param, text, v);
        if (error.isNotEmpty())
            return error;
        values.emplace_back (param, v);
    }

    // Only a DRVLProcessor can load preset files; without --preset-file, a processor of any other
    // type is accepted.
    auto* dravel = dynamic_cast<DRVLProcessor*> (&p);
    if (o.presetFile != juce::File())
    {
        if (dravel == nullptr)
            return "this plug-in cannot load preset files";
        if (const auto checked = DRVLPresetFile::check (o.presetFile, nullptr); ! checked.ok)
            return checked.message;
    }

    if (program >= 0)
        p.setCurrentProgram (program);
    if (o.presetFile != juce::File())
        if (const auto loaded = DRVLPresetFile::load (*dravel, o.presetFile); ! loaded.ok)
            return loaded.message;
    // Applied last, so each --set value wins over the program and the preset file.
    for (auto [param, v] : values)
        param->setValueNotifyingHost (v);
    return {};
}

// Input, output format, bit depth, rate and bus layout are all checked before anything is written.
// The render goes into a temporary file that replaces OUTPUT only on success.
Outcome renderFile (juce::AudioProcessor& p, const Options& o, const std::function<void (double)>& progress)
{
    Outcome r;
    auto fail = [&r] (const juce::String& message) { r.ok = false; r.error = message; return r; };

    if (! o.input.existsAsFile())
        return fail ("cannot read " + quoted (o.input) + ": no such file");
    if (sameFile (o.input, o.output))
        return fail ("OUTPUT must not be the INPUT file " + quoted (o.input));

    juce::AudioFormatManager formats;
    drvl::audiofiles::registerFormats (formats);

    // A null reader is diagnosed further: missing read permission first, otherwise an unknown
    // format.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.input));
    if (reader == nullptr)
    {
        if (! o.input.hasReadAccess())
            return fail ("cannot read " + quoted (o.input) + ": permission denied");
        return fail ("cannot read " + quoted (o.input) + ": not a WAV, AIFF or FLAC file");
    }

    const int channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        return fail (quoted (o.input) + " has " + juce::String (channels) + " channels; only mono and stereo are supported");
    const double rate = reader->sampleRate;
    // The negated comparison also refuses a NaN rate.
    if (! (rate >= 8000.0 && rate <= 768000.0))
        return fail (quoted (o.input) + " has an unusable sample rate of " + juce::String (rate) + " Hz");

    auto outFormat = formatForOutput (o.output);
    if (outFormat == nullptr)
        return fail ("cannot write " + quoted (o.output) + ": the name must end in .wav, .aiff or .flac");
    // float32 maps to 32 bits; only a WAV writer accepts it, and the format must also list the
    // depth.
    const int bits = o.bits == Bits::int16 ? 16 : (o.bits == Bits::int24 ? 24 : 32);
    if (o.bits == Bits::float32 && dynamic_cast<juce::WavAudioFormat*> (outFormat.get()) == nullptr)
        return fail ("32-bit float output needs a .wav OUTPUT");
    if (! outFormat->getPossibleBitDepths().contains (bits))
        return fail (outFormat->getFormatName() + " cannot hold " + juce::String (bits) + "-bit samples");
    // A format that lists no sample rates is taken to accept any rate.
    if (! outFormat->getPossibleSampleRates().isEmpty() && ! outFormat->getPossibleSampleRates().contains ((int) rate))
        return fail (outFormat->getFormatName() + " cannot hold a sample rate of " + juce::String (rate) + " Hz");

    // Input and output use the same layout, so the block buffer serves both ways.
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! p.setBusesLayout (buses))
        return fail ("the plug-in does not accept " + juce::String (channels == 1 ? "mono" : "stereo") + " audio");

    // The temporary file sits beside OUTPUT, so the final rename never crosses file systems.
    const auto dir = o.output.getParentDirectory();
    if (! dir.isDirectory())
        return fail ("cannot write " + quoted (o.output) + ": the folder does not exist");
    // TemporaryFile deletes its file when destroyed, so every early return below removes the
    // partial render.
    juce::TemporaryFile temp (o.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen())
            return fail ("cannot write " + quoted (o.output) + ": " + (stream != nullptr ? stream->getStatus().getErrorMessage()
                                                                                        : juce::String ("permission denied")));
        juce::StringPairArray noMetadata;
        // out owns the stream until createWriterFor succeeds; if that fails, out deletes the
        // stream when the scope ends.
        std::unique_ptr<juce::OutputStream> out (std::move (stream));
        writer.reset (outFormat->createWriterFor (out.get(), rate, (unsigned int) channels, bits, noMetadata, 0));
        if (writer == nullptr)
            return fail ("cannot write " + quoted (o.output) + " as " + outFormat->getFormatName());
        out.release(); // the writer owns the stream now
    }

    p.setPlayConfigDetails (channels, channels, rate, o.blockSize);
    p.setNonRealtime (true);
    p.prepareToPlay (rate, o.blockSize);

    // Latency and tail are read after prepareToPlay, so any values set during preparation are
    // seen.
    const int latency = p.getLatencySamples();
    const juce::int64 inputFrames = reader->lengthInSamples;
    const juce::int64 tailFrames = (juce::int64) std::ceil (p.getTailLengthSeconds() * rate);
    // With compensation the output is exactly as long as the input: the first latency samples are
    // dropped, and extra silent blocks push the delayed end out. Without it, nothing is dropped
    // and the tail is appended. For 1000 frames, latency 64 and a 0.01 s tail at 48000 Hz,
    // compensate writes 1000 frames; otherwise 1000 + 480 = 1480.
    const juce::int64 outputFrames = o.compensate ? inputFrames : inputFrames + tailFrames;
    juce::int64 toDiscard = o.compensate ? latency : 0;

    juce::AudioBuffer<float> block (channels, o.blockSize);
    juce::MidiBuffer midi;
    juce::int64 readPos = 0, written = 0;
    double lastProgress = -1.0;

    while (written < outputFrames)
    {
        const int n = o.blockSize;
        block.clear();
        // Clamped to what remains, so past the end of INPUT the cleared block feeds silence. With
        // 1000 frames and a block of 512, the second read takes 488 frames and the third takes
        // none.
        const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputFrames - readPos);
        // The right channel is requested only for stereo, so a mono file fills channel 0 alone.
        if (fromFile > 0 && ! reader->read (&block, 0, fromFile, readPos, true, channels > 1))
        {
            p.releaseResources();
            return fail ("reading " + quoted (o.input) + " failed at sample " + juce::String (readPos));
        }
        // Advancing by a whole block after a short read is harmless, because fromFile clamps at
        // the end.
        readPos += n;

        p.processBlock (block, midi);

        // Latency is cut from the front across blocks: with latency 700 and a block of 512, the
        // first block writes nothing and the second starts at 188.
        int start = 0;
        if (toDiscard > 0)
        {
            start = (int) std::min<juce::int64> (toDiscard, n);
            toDiscard -= start;
        }
        // Stops at outputFrames, so the last block is trimmed to fit.
        const int count = (int) std::min<juce::int64> (n - start, outputFrames - written);
        if (count > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (block, start, count))
            {
                p.releaseResources();
                return fail ("writing " + quoted (o.output) + " failed (is the disk full?)");
            }
            written += count;
        }

        if (progress && outputFrames > 0)
        {
            const double f = (double) written / (double) outputFrames;
            // Progress is reported at most every 1 %, plus once at completion.
            if (f - lastProgress >= 0.01 || written == outputFrames)
            {
                progress (f);
                lastProgress = f;
            }
        }
    }

    p.releaseResources();
    writer.reset(); // finishes the header

    // An empty temporary file after closing is treated as a failed write.
    if (temp.getFile().getSize() <= 0)
        return fail ("writing " + quoted (o.output) + " failed (is the disk full?)");

    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot replace " + quoted (o.output));

    r.ok = true;
    r.latencySamples = latency;
    r.framesWritten = written;
    return r;
}

// Serves help and the two listings before any settings are applied or any file is opened.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    auto complain = [&err] (const juce::String& message) {
        err << "dravel-render: " << message << std::endl;
        return 2;
    };

    const auto parsed = parseArguments (args);
    if (! parsed.ok)
        return complain (parsed.error);
    const auto& o = parsed.options;
    if (o.help)
    {
        out << usage();
        return 0;
    }

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());

    if (o.listPresets)
    {
        // The editor's menu order: uncategorised first, then by category.
        for (int i : DRVLPresets::menuOrder())
            out << juce::String (i).paddedLeft (' ', 2) << "  " << plugin->getProgramName (i) << "\n";
        return 0;
    }
    if (o.listParams)
    {
        for (auto* param : plugin->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                // Each range is shown as the parameter's own text at normalised 0 and 1.
                const auto lo = ranged->getText (0.0f, 32), hi = ranged->getText (1.0f, 32);
                out << ranged->getParameterID().paddedRight (' ', 8) << " " << ranged->getName (32).paddedRight (' ', 8)
                    << " " << lo << " .. " << hi << "  (default " << ranged->getText (ranged->getDefaultValue(), 32) << ")\n";
            }
        return 0;
    }

    if (const auto error = applySettings (*plugin, o); error.isNotEmpty())
        return complain (error);

    // A progress bar is shown only when stderr is a terminal and INPUT lasts over ten seconds.
    const bool showProgress = isatty (fileno (stderr)) != 0;
    std::function<void (double)> progress;
    if (showProgress)
    {
        if (auto r = drvl::audiofiles::openReader (o.input); r != nullptr
            && r->sampleRate > 0 && (double) r->lengthInSamples / r->sampleRate > 10.0)
        {
            progress = [&err] (double f) {
                const int width = 40, filled = (int) (f * width);
                err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
                    << (int) (f * 100.0) << " %" << std::flush;
                if (f >= 1.0)
                    err << std::endl;
            };
        }
    }

    const auto outcome = renderFile (*plugin, o, progress);
    if (! outcome.ok)
    {
        // The bar leaves the cursor mid-line, so a newline comes before the error.
        if (progress)
            err << std::endl;
        return complain (outcome.error);
    }
    return 0;
}
} // namespace render
