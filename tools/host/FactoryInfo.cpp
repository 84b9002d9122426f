/*
 * Reads what a VST3 module's factory says about itself and its classes without creating any
 * plug-in. findModuleBinary turns a bundle folder into its platform binary. readFactoryInfo then
 * loads that binary, calls the platform entry function and fetches GetPluginFactory. It copies the
 * factory info and each class's info into a FactoryInfo, including the IPluginFactory2 fields when
 * the factory offers that interface, then releases the interfaces and calls the exit function.
 * fromChars turns fixed-size char fields into strings, hexOf turns class IDs into hex, and
 * fourCharCode turns a 32-bit word into printable characters.
 */
#include "FactoryInfo.h"
#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace plivenhost
{
namespace
{
juce::String fromChars (const char* text, size_t size)
{
    // strnlen stops at the first NUL or at the field's size, so a field filled to its end without
    // a terminator is still read only within its bounds.
    return juce::String::fromUTF8 (text, (int) strnlen (text, size));
}

juce::String hexOf (const Steinberg::TUID cid)
{
    // Each of the 16 bytes becomes two uppercase digits, zero-padded, so the result is always 32
    // characters; a byte of 0x0A gives "0A".
    juce::String hex;
    for (int i = 0; i < 16; ++i)
        hex << juce::String::toHexString ((int) (unsigned char) cid[i]).paddedLeft ('0', 2).toUpperCase();
    return hex;
}
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    // A path to the binary itself is used as it is; only a directory is searched.
    if (bundle.existsAsFile())
        return bundle;
    if (! bundle.isDirectory())
        throw HostError (("no such bundle: " + bundle.getFullPathName()).toStdString());

   #if JUCE_WINDOWS
    const juce::String architecture ("x86_64-win"), pattern ("*.vst3");
   #else
    const juce::String architecture ("x86_64-linux"), pattern ("*.so");
   #endif
    const auto binaries = bundle.getChildFile ("Contents").getChildFile (architecture)
                              .findChildFiles (juce::File::findFiles, false, pattern);
    if (binaries.isEmpty())
        throw HostError (("the bundle has no Contents/" + architecture + "/" + pattern + ": "
                          + bundle.getFullPathName()).toStdString());
    // Only the top level of Contents/<architecture> is searched, and with several matches the
    // first one the search returns is used.
    return binaries.getFirst();
}

juce::String fourCharCode (juce::uint32 word)
{
    juce::String code;
    // The shifts 24, 16, 8 and 0 take the bytes most significant first. Anything outside printable
    // ASCII 32..126 shows as '?', so 0x41424344 gives "ABCD" and 0x41424300 gives "ABC?".
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (char) ((word >> shift) & 0xff);
        code += (c >= 32 && c < 127) ? juce::String::charToString (c) : juce::String ("?");
    }
    return code;
}

FactoryInfo readFactoryInfo (const juce::File& bundle)
{
    const auto binary = findModuleBinary (bundle);
    // The library stays loaded: the VST3 hosting below loads the same module again.
    static juce::OwnedArray<juce::DynamicLibrary> loaded;
    // Each call adds a new library to the static array and none is removed, so every module read
    // here stays loaded for the life of the process.
    auto* module = loaded.add (new juce::DynamicLibrary());
    if (! module->open (binary.getFullPathName()))
        throw HostError (("cannot load the module " + binary.getFullPathName()).toStdString());

    // Linux modules have ModuleEntry/ModuleExit, Windows modules InitDll/ExitDll.
    using ExitFn = bool (*)();
   #if JUCE_WINDOWS
    using EntryFn = bool (*)();
    auto entry = reinterpret_cast<EntryFn> (module->getFunction ("InitDll"));
    auto exit = reinterpret_cast<ExitFn> (module->getFunction ("ExitDll"));
    // A module without an entry function counts as entered.
    const bool entered = entry == nullptr || entry();
   #else
    using EntryFn = bool (*) (void*);
    auto entry = reinterpret_cast<EntryFn> (module->getFunction ("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFn> (module->getFunction ("ModuleExit"));
    const bool entered = entry == nullptr || entry (module->getNativeHandle());
   #endif
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFn> (module->getFunction ("GetPluginFactory"));
    // The factory export is checked before the entry result, so a module lacking GetPluginFactory
    // reports that even when its entry function also failed.
    if (getFactory == nullptr)
        throw HostError ("the module exports no GetPluginFactory");
    if (! entered)
        throw HostError ("the module's entry function failed");

    FactoryInfo info;
    auto* factory = getFactory();
    if (factory == nullptr)
        throw HostError ("GetPluginFactory returned nothing");

    Steinberg::PFactoryInfo fi;
    // When getFactoryInfo fails, vendor, url, email and flags keep their empty or zero defaults.
    if (factory->getFactoryInfo (&fi) == Steinberg::kResultOk)
    {
        info.vendor = fromChars (fi.vendor, sizeof (fi.vendor));
        info.url = fromChars (fi.url, sizeof (fi.url));
        info.email = fromChars (fi.email, sizeof (fi.email));
        info.flags = (int) fi.flags;
    }

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // If the factory doesn't offer IPluginFactory2, factory2 stays null and only the basic class
    // info is read.
    factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        FactoryClass c;
        Steinberg::PClassInfo ci;
        // A class whose info can't be read is skipped, so indices in info.classes can fall behind
        // the factory's own indices.
        if (factory->getClassInfo (i, &ci) != Steinberg::kResultOk)
            continue;
        c.cid = hexOf (ci.cid);
        c.category = fromChars (ci.category, sizeof (ci.category));
        c.name = fromChars (ci.name, sizeof (ci.name));
        c.cardinality = (int) ci.cardinality;

        Steinberg::PClassInfo2 ci2;
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &ci2) == Steinberg::kResultOk)
        {
            c.hasInfo2 = true;
            c.classFlags = ci2.classFlags;
            c.subCategories = fromChars (ci2.subCategories, sizeof (ci2.subCategories));
            c.vendor = fromChars (ci2.vendor, sizeof (ci2.vendor));
            c.version = fromChars (ci2.version, sizeof (ci2.version));
            c.sdkVersion = fromChars (ci2.sdkVersion, sizeof (ci2.sdkVersion));
        }
        info.classes.add (c);
    }

    // Both interfaces are released before the module's exit function is called; the library itself
    // stays open in the static array.
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    if (exit != nullptr)
        exit();
    return info;
}
} // namespace plivenhost
