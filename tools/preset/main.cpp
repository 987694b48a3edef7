// dravel-preset: writes and checks Pennock Dravel preset files from scripts.
#include "PresetTool.h"

#include <juce_events/juce_events.h>

#include "Utf8.h"

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // JUCE's strings assume well-formed UTF-8; a file name that is not (say, an
        // overlong zero) would otherwise be misread further down.
        if (! drvl::isWellFormedUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "dravel-preset: argument " << i << " is not valid UTF-8 text" << std::endl;
            return 2;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }
    return presettool::run (args, std::cout, std::cerr);
}
