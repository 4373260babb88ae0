#include "PresetStore.h"

#include "FactoryPresets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvokin
{
namespace
{
juce::String systemError (int code)
{
    if (code == ENOSPC || code == EDQUOT || code == EFBIG)
        return "the disk is full";
    if (code == EACCES || code == EPERM || code == EROFS)
        return "the preset folder is not writable";
    return juce::String (std::strerror (code)).toLowerCase();
}

/** Writes all of `text` to a new file next to `target` and renames it over `target`, so that a
    reader sees either the old file or the whole new one, never a part. Gives an error sentence. */
juce::String writeAtomically (const juce::File& target, const juce::String& text)
{
    // A hidden name, so that a file left by a crash is never listed as a preset.
    auto temporaryPath = target.getSiblingFile ("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkstemp (temporaryPath.data());
    if (fd < 0)
        return "cannot save: " + systemError (errno);

    const auto* data = text.toRawUTF8();
    size_t left = text.getNumBytesAsUTF8();
    int failure = 0;
    while (left > 0 && failure == 0)
    {
        const auto written = ::write (fd, data, left);
        if (written < 0 && errno != EINTR)
            failure = errno;
        else if (written > 0)
        {
            data += written;
            left -= static_cast<size_t> (written);
        }
    }
    if (failure == 0 && (::fchmod (fd, 0644) != 0 || ::fsync (fd) != 0))
        failure = errno;
    if (::close (fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        failure = errno;

    if (failure != 0)
    {
        ::unlink (temporaryPath.c_str());
        return "cannot save: " + systemError (failure);
    }

    // The rename itself reaches the disk with the folder.
    if (const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return {};
}
bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c < 0x20 || (c >= 0x7f && c < 0xa0))
            return true;
    return false;
}
} // namespace

PresetStore::PresetStore (juce::File folder) :
    presetFolder (std::move (folder))
{
}

juce::File PresetStore::defaultFolder()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (configHome)
        ? juce::File (configHome)
        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Marvokin").getChildFile ("Presets");
}

std::optional<juce::String> PresetStore::fileNameFor (const juce::String& name, juce::String& error)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        error = "give the preset a name";
    else if (trimmed.length() > maxNameLength || trimmed.getNumBytesAsUTF8() > maxNameBytes)
        error = "the name is too long";
    else if (trimmed.startsWithChar ('.'))
        error = "the name cannot start with \".\"";
    else if (trimmed.containsAnyOf ("/\\"))
        error = "the name cannot hold \"/\" or \"\\\"";
    else if (hasControlCharacter (trimmed))
        error = "the name cannot hold control characters";
    else if (findFactoryPreset (trimmed) != nullptr)
        error = "a factory preset has that name";
    else
        return trimmed + fileExtension;
    return std::nullopt;
}

std::vector<PresetStore::Entry> PresetStore::list() const
{
    std::vector<Entry> entries;
    for (const auto& file :
         presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        const auto name = file.getFileNameWithoutExtension();
        if (name.startsWithChar ('.'))
            continue;
        juce::String problem;
        const bool damaged = ! loadFile (file, problem).has_value();
        entries.push_back ({ name, damaged, damaged ? problem : juce::String() });
    }
    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

std::optional<PresetValues> PresetStore::loadFile (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such preset";
        return std::nullopt;
    }
    if (file.getSize() > maxFileBytes)
    {
        error = "the preset file is too large";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    juce::FileInputStream stream (file);
    if (stream.failedToOpen()
        || stream.readIntoMemoryBlock (bytes, maxFileBytes + 1) != static_cast<size_t> (file.getSize())
        || static_cast<juce::int64> (bytes.getSize()) > maxFileBytes)
    {
        error = "cannot read the preset file";
        return std::nullopt;
    }

    juce::String problem;
    auto values = PresetValues::fromXmlText (bytes, problem);
    if (! values)
        error = "the preset file is damaged (" + problem + ")";
    return values;
}

std::optional<PresetValues> PresetStore::load (const juce::String& name, juce::String& error) const
{
    const auto fileName = fileNameFor (name, error);
    if (! fileName)
        return std::nullopt;
    return loadFile (presetFolder.getChildFile (*fileName), error);
}

PresetStore::Outcome PresetStore::save (const juce::String& name, const PresetValues& values, bool overwrite)
{
    Outcome outcome;
    const auto fileName = fileNameFor (name, outcome.error);
    if (! fileName)
        return outcome;

    if (! presetFolder.isDirectory() && ! presetFolder.createDirectory().wasOk())
    {
        outcome.error = "cannot create the preset folder " + presetFolder.getFullPathName();
        return outcome;
    }

    const auto target = presetFolder.getChildFile (*fileName);
    if (target.exists() && ! overwrite)
    {
        outcome.exists = true;
        return outcome;
    }
    if (target.isDirectory())
    {
        outcome.error = "a folder has that name";
        return outcome;
    }

    outcome.error = writeAtomically (target, values.toXmlText());
    return outcome;
}

PresetStore::Outcome PresetStore::remove (const juce::String& name)
{
    Outcome outcome;
    const auto fileName = fileNameFor (name, outcome.error);
    if (! fileName)
        return outcome;

    const auto target = presetFolder.getChildFile (*fileName);
    if (! target.existsAsFile())
        outcome.error = "no such preset";
    else if (::unlink (target.getFullPathName().toRawUTF8()) != 0)
        outcome.error = "cannot delete: " + systemError (errno);
    return outcome;
}

} // namespace marvokin
