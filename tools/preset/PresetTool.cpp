/*
 * Implements the dravel-preset command. run refuses any argument over the byte limit, removes the
 * command word and dispatches to save or check. save parses its options into a render::Options,
 * applies them to a freshly constructed DRVLProcessor through render::applySettings, and writes
 * that processor's state with DRVLPresetFile::save. check asks DRVLPresetFile::check about each
 * named file. Relative names are resolved against the working directory, and every refusal ends
 * with status 2.
 */
#include "PresetTool.h"

#include "PluginProcessor.h"
#include "PresetFile.h"
#include "RenderJob.h"

#include <ostream>

namespace presettool
{
// The same text goes to out for --help and to err when no arguments are given.
juce::String usage()
{
    return "usage: dravel-preset save [options] FILE\n"
           "       dravel-preset check FILE...\n"
           "  save    writes the settings as a preset file (.dravelpreset is added when missing)\n"
           "  check   says whether each FILE loads as a preset; status 2 when one does not\n"
           "options for save:\n"
           "  --preset NAME|INDEX   start from a factory program\n"
           "  --preset-file FILE    start from a preset file (after --preset)\n"
           "  --set ID=VALUE        set a parameter with its own text, e.g. tone=2k, type=Pedal\n"
           "                        (repeatable, applied last)\n";
}

namespace
{
    // Accepts the same three settings options as dravel-render, but exactly one positional FILE;
    // the first bad argument stops parsing with status 2.
    int save (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        // Each refusal prints one prefixed line on err and returns status 2.
        auto complain = [&err] (const juce::String& message) {
            err << "dravel-preset: " << message << std::endl;
            return 2;
        };

        render::Options o;
        juce::StringArray positional;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // An option given as the last argument, or followed by an empty string, is refused
            // rather than taking no value.
            const bool hasValue = i + 1 < args.size();
            if (a == "--preset" || a == "--preset-file" || a == "--set")
            {
                if (! hasValue || args[i + 1].isEmpty())
                    return complain (a + " needs a value (see --help)");
                // The value is consumed here, so the loop's own increment moves past it: for save
                // --set tone=2k out, positional ends up holding only "out".
                const auto value = args[++i];
                if (a == "--preset")
                    o.preset = value;
                else if (a == "--preset-file")
                    o.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                else if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                    return complain ("--set needs ID=VALUE, not \"" + value + "\"");
                else
                    o.sets.add (value);
            }
            else if (a.startsWith ("-") && a.length() > 1)
                return complain ("unknown option \"" + a + "\" (see --help)");
            else
                positional.add (a);
        }
        // Both zero and several file names are refused, so "save a b" reports "got 2".
        if (positional.size() != 1)
            return complain ("save expects one FILE, got " + juce::String (positional.size()) + " (see --help)");

        // A default-constructed processor is the baseline, so any setting not named by the options
        // keeps its default.
        DRVLProcessor processor;
        if (const auto error = render::applySettings (processor, o); error.isNotEmpty())
            return complain (error);

        // The saved path is printed from result.file, not from the name as typed.
        const auto result = DRVLPresetFile::save (processor, juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]));
        if (! result.ok)
            return complain (result.message);
        out << "saved \"" << result.file.getFullPathName() << "\"" << std::endl;
        return 0;
    }

    // Every file is checked even after one fails, and the status becomes 2 if any of them fails.
    int check (const juce::StringArray& files, std::ostream& out, std::ostream& err)
    {
        if (files.isEmpty())
        {
            err << "dravel-preset: check expects at least one FILE (see --help)" << std::endl;
            return 2;
        }
        int status = 0;
        for (const auto& name : files)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
            const auto result = DRVLPresetFile::check (file, nullptr);
            if (result.ok)
                out << "\"" << file.getFileName() << "\" is a Pennock Dravel preset." << std::endl;
            else
            {
                // The failure message goes to out, next to the success lines, rather than to err.
                out << result.message << std::endl;
                status = 2;
            }
        }
        return status;
    }
} // namespace

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    // No arguments at all is an error (usage on err, status 2), while --help or -h prints usage on
    // out with status 0.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        (args.isEmpty() ? err : out) << usage();
        return args.isEmpty() ? 2 : 0;
    }

    // Longer than any path the system takes; and JUCE tidies "." and ".." out of a
    // file name by removing them one at a time from the list of its parts, at a cost
    // that grows with the square of the name's length.
    constexpr int maxArgumentBytes = 4096;
    // The length check runs before dispatch, so both subcommands see only arguments within the
    // limit; the reported number counts from 1 and includes the command word.
    for (int i = 0; i < args.size(); ++i)
        if ((int) args[i].getNumBytesAsUTF8() > maxArgumentBytes)
        {
            err << "dravel-preset: argument " << (i + 1) << " is longer than " << maxArgumentBytes << " bytes" << std::endl;
            return 2;
        }

    // rest drops the command word, so save and check see only their own arguments.
    juce::StringArray rest (args);
    rest.remove (0);
    if (args[0] == "save")
        return save (rest, out, err);
    if (args[0] == "check")
        return check (rest, out, err);

    // The command word is matched exactly and case-sensitively, so "Save" lands here.
    err << "dravel-preset: unknown command \"" << args[0] << "\" (save or check; see --help)" << std::endl;
    return 2;
}
} // namespace presettool
