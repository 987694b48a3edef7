/*
 * Saves and loads user preset files as XML on disk, and turns every failure into a one-sentence
 * Result for the user. save takes the processor's preset XML, adds identifying attributes and
 * writes it to a file whose extension has been corrected. check tests a file in order: extension,
 * existence, size, UTF-8 text, XML shape, product, and at least one numeric PARAM; on success it
 * can hand back the parsed root. load runs check, then passes that root to the processor to apply.
 * In both directions the preset name is the file name without its extension.
 */
#include "PresetFile.h"

#include "PluginProcessor.h"
#include "SafeXml.h"
#include "Utf8.h"

namespace
{
    // Used both as the root tag a preset must have and as the value written to, and compared with,
    // the "product" attribute.
    constexpr const char* productId = "Dravel";
    constexpr const char* productName = "Pennock Dravel";

    // Wraps the file name in double quotes for messages, e.g. "Bright.dravelpreset" in quotes.
    juce::String named (const juce::File& f) { return "\"" + f.getFileName() + "\""; }

    // A refusal always carries ok false, the sentence to show, and the file it concerns.
    DRVLPresetFile::Result refuse (const juce::File& f, const juce::String& message) { return { false, message, f }; }
}

juce::File DRVLPresetFile::defaultFolder()
{
    // A fixed chain of subfolders under the user's documents directory; nothing is created here.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quarlin").getChildFile ("Dravel").getChildFile ("Presets");
}

juce::File DRVLPresetFile::ensureDefaultFolder()
{
    auto folder = defaultFolder();
    // The result of createDirectory is ignored, so the path is returned even when the folder could
    // not be made.
    folder.createDirectory();
    return folder;
}

bool DRVLPresetFile::hasPresetExtension (const juce::File& f)
{
    return f.getFileExtension().equalsIgnoreCase (extension);
}

juce::File DRVLPresetFile::withExtension (const juce::File& f)
{
    // An empty File, and a file already ending in the preset extension in any letter case, pass
    // through unchanged.
    if (f == juce::File() || hasPresetExtension (f))
        return f;

    const auto name = f.getFileName();
    const auto ext = f.getFileExtension();
    const auto afterDot = ext.substring (1);
    // The extension includes its dot, so a length of 2 to 16 means 1 to 15 letters or digits after
    // it. "Lead.txt" becomes "Lead.dravelpreset", while "Lead.v2 final" keeps its whole name and
    // becomes "Lead.v2 final.dravelpreset".
    const bool plainExtension = ext.length() >= 2 && ext.length() <= 16
                             && afterDot.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const auto base = plainExtension ? f.getFileNameWithoutExtension() : name;
    return f.getParentDirectory().getChildFile (base + extension);
}

juce::String DRVLPresetFile::suggestedFileName (const juce::String& presetName)
{
    // A factory name such as "Pedal / Octave Lead" keeps only the part after its last " / ",
    // giving "Octave Lead"; when nothing legal is left, "My preset" is used.
    const auto title = presetName.contains (" / ") ? presetName.fromLastOccurrenceOf (" / ", false, false) : presetName;
    const auto legal = juce::File::createLegalFileName (title.trim());
    return legal.isEmpty() ? juce::String ("My preset") : legal;
}

bool DRVLPresetFile::isNumberText (const juce::String& text)
{
    const auto t = text.trim();
    // Decides by characters alone without parsing, so "1e" also passes.
    return t.isNotEmpty() && t.containsOnly ("0123456789.-+eE");
}

//==============================================================================
DRVLPresetFile::Result DRVLPresetFile::save (DRVLProcessor& processor, const juce::File& file)
{
    // The extension is corrected first, so the name stored inside and the file written agree.
    const auto target = withExtension (file);
    if (target == juce::File())
        return refuse (target, "No file was chosen.");

    auto xml = processor.userPresetXml();
    if (xml == nullptr)
        return refuse (target, "The settings could not be read.");

    // The stored presetName comes from the final file name, not from the processor's current
    // preset name.
    const auto presetName = target.getFileNameWithoutExtension();
    xml->setAttribute ("product", productId);
    xml->setAttribute ("productName", productName);
    xml->setAttribute ("presetFormat", 1);
    xml->setAttribute ("presetName", presetName);

    const auto folder = target.getParentDirectory();
    // An existing folder skips creation; a missing one, including missing parents, is created
    // before writing.
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return refuse (target, "The folder " + folder.getFullPathName() + " could not be created.");

    if (! xml->writeTo (target))
        return refuse (target, "The preset could not be written to " + target.getFullPathName()
                                   + ". Check that the folder is not read-only.");

    // The processor's preset name changes only after a successful write, so a failed save leaves
    // it as it was.
    processor.setUserPresetName (presetName);
    return { true, {}, target };
}

DRVLPresetFile::Result DRVLPresetFile::check (const juce::File& file, std::unique_ptr<juce::XmlElement>* parsed)
{
    const auto N = named (file);

    // The cheap checks (extension, existence, size) run before anything is read from disk.
    if (! hasPresetExtension (file))
        return refuse (file, N + " is not a " + productName + " preset. " + productName + " presets end in "
                                 + extension + ".");

    if (! file.existsAsFile())
        return refuse (file, N + " could not be found.");

    const auto empty = N + " is empty, so it was not loaded.";
    const auto tooLarge = N + " is too large to be a preset, so it was not loaded.";
    const auto size = file.getSize();
    if (size <= 0)
        return refuse (file, empty);
    if (size > maxFileSize)
        return refuse (file, tooLarge);

    // Read at most one byte past the limit, so a file that grows meanwhile is still refused.
    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return refuse (file, empty);
        in.readIntoMemoryBlock (data, maxFileSize + 1);
    }
    // The size is checked again on the bytes actually read, since the file can change after
    // getSize; a stream that fails to open is also reported as empty.
    if (data.getSize() == 0)
        return refuse (file, empty);
    if ((juce::int64) data.getSize() > maxFileSize)
        return refuse (file, tooLarge);

    // Preset files are UTF-8 (a byte-order mark is allowed). JUCE's XML parser reads
    // past the end of text that is not well-formed, so anything else is refused.
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t numBytes = data.getSize();
    // Skips a UTF-8 byte-order mark so that the validator and the parser see only the text.
    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }
    if (! drvl::isWellFormedUtf8 (bytes, numBytes))
        return refuse (file, N + " is damaged or incomplete, so it was not loaded.");

    const auto text = juce::String::fromUTF8 (bytes, (int) numBytes);
    auto root = drvl::SafeXml::parse (text);
    // A failed parse and a failed end check give the same "damaged" sentence.
    if (root == nullptr || ! drvl::SafeXml::endsLikeWholeDocument (text, *root))
        return refuse (file, N + " is damaged or incomplete, so it was not loaded.");

    const auto product = root->getStringAttribute ("product");
    // The root tag must be productId, and a "product" attribute, if present, must match it. A root
    // "Dravel" without "product" passes; a root "Other" with productName "X" is refused as "a
    // preset for X".
    if (root->getTagName() != productId || (product.isNotEmpty() && product != productId))
    {
        // "productName" is preferred in the message, with "product" as the fallback; when both are
        // empty, the generic sentence below is used.
        const auto other = root->hasAttribute ("productName") ? root->getStringAttribute ("productName") : product;
        if (other.isNotEmpty())
            return refuse (file, N + " is a preset for " + other + ", so it was not loaded.");
        return refuse (file, N + " is not a " + productName + " preset, so it was not loaded.");
    }

    // Counts only direct PARAM children that have an id and a number-like value; with none of
    // them, there is nothing to apply.
    int settings = 0;
    for (auto* p : root->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id").isNotEmpty() && isNumberText (p->getStringAttribute ("value")))
            ++settings;
    if (settings == 0)
        return refuse (file, N + " has no " + productName + " settings in it, so it was not loaded.");

    // Ownership of the root passes to the caller only on success; a refusal leaves *parsed
    // untouched.
    if (parsed != nullptr)
        *parsed = std::move (root);
    return { true, {}, file };
}

DRVLPresetFile::Result DRVLPresetFile::load (DRVLProcessor& processor, const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> document;
    // check fills document only when it succeeds, so the dereference below runs only after ok.
    auto result = check (file, &document);
    if (! result.ok)
        return result;

    // A document that passes check can still be turned down by the processor; that refusal is
    // reported as not a preset.
    if (! processor.loadUserPresetState (*document, file.getFileNameWithoutExtension()))
        return refuse (file, named (file) + " is not a " + productName + " preset, so it was not loaded.");
    return result;
}
