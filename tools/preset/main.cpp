// dravel-preset: writes and checks Pennock Dravel preset files from scripts.
#include "PresetTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return presettool::run (args, std::cout, std::cerr);
}
