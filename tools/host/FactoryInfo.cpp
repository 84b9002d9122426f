#include "FactoryInfo.h"
#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace plivenhost
{
namespace
{
juce::String fromChars (const char* text, size_t size)
{
    return juce::String::fromUTF8 (text, (int) strnlen (text, size));
}

juce::String hexOf (const Steinberg::TUID cid)
{
    juce::String hex;
    for (int i = 0; i < 16; ++i)
        hex << juce::String::toHexString ((int) (unsigned char) cid[i]).paddedLeft ('0', 2).toUpperCase();
    return hex;
}
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;
    if (! bundle.isDirectory())
        throw HostError (("no such bundle: " + bundle.getFullPathName()).toStdString());

    const auto binaries = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux")
                              .findChildFiles (juce::File::findFiles, false, "*.so");
    if (binaries.isEmpty())
        throw HostError (("the bundle has no Contents/x86_64-linux/*.so: " + bundle.getFullPathName()).toStdString());
    return binaries.getFirst();
}

juce::String fourCharCode (juce::uint32 word)
{
    juce::String code;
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
    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw HostError (("cannot load the module: " + juce::String (dlerror())).toStdString());

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));
    if (getFactory == nullptr)
        throw HostError ("the module exports no GetPluginFactory");
    if (entry != nullptr && ! entry (handle))
        throw HostError ("the module's ModuleEntry failed");

    FactoryInfo info;
    auto* factory = getFactory();
    if (factory == nullptr)
        throw HostError ("GetPluginFactory returned nothing");

    Steinberg::PFactoryInfo fi;
    if (factory->getFactoryInfo (&fi) == Steinberg::kResultOk)
    {
        info.vendor = fromChars (fi.vendor, sizeof (fi.vendor));
        info.url = fromChars (fi.url, sizeof (fi.url));
        info.email = fromChars (fi.email, sizeof (fi.email));
        info.flags = (int) fi.flags;
    }

    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        FactoryClass c;
        Steinberg::PClassInfo ci;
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

    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    if (exit != nullptr)
        exit();
    // The handle stays open: the VST3 hosting below loads the same module again.
    return info;
}
} // namespace plivenhost
