// dravel-render: runs an audio file through Pennock Dravel without a DAW.
#include "RenderJob.h"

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
            std::cerr << "dravel-render: argument " << i << " is not valid UTF-8 text" << std::endl;
            return 2;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }
    return render::run (args, std::cout, std::cerr);
}
