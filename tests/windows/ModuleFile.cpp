/*
 * Reads a Windows module's version resource through the version API, and inspects its PE headers
 * in memory to report symbols and debug sections left in it. readVersionDetails fetches the
 * resource block once; queryString then pulls each named string from it, and dotted formats the
 * fixed numeric versions. whatIsNotStripped loads the whole file, and every header it reads goes
 * through readAt, which checks bounds before copying, so a short file gives a reason string rather
 * than a read past the buffer.
 */
#include "ModuleFile.h"

#include <windows.h>

#include <cstring>

namespace modulefile
{
namespace
{
juce::String queryString (const void* block, const wchar_t* name)
{
    // The resource's strings are in US English, Unicode (0409, 04B0), as the module writes them.
    const auto path = juce::String ("\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A missing entry, a null value or a zero length all give an empty string.
    if (! VerQueryValueW (block, path.toWideCharPointer(), &value, &length) || value == nullptr || length == 0)
        return {};
    return juce::String (static_cast<const wchar_t*> (value));
}

juce::String dotted (DWORD high, DWORD low)
{
    return juce::String (HIWORD (high)) + "." + juce::String (LOWORD (high)) + "." + juce::String (HIWORD (low)) + "."
           + juce::String (LOWORD (low));
}

template <typename Header>
bool readAt (const juce::MemoryBlock& file, size_t offset, Header& header)
{
    // The offset is tested before the subtraction so it cannot wrap: with size 100 and offset 96,
    // only 4 bytes remain for an 8-byte header, so this returns false.
    if (offset > file.getSize() || file.getSize() - offset < sizeof (Header))
        return false;
    // Copying into the caller's header avoids reading a misaligned struct straight out of the
    // buffer.
    std::memcpy (&header, static_cast<const char*> (file.getData()) + offset, sizeof (Header));
    return true;
}
} // namespace

VersionDetails readVersionDetails (const juce::File& module)
{
    const auto path = module.getFullPathName();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
    // A size of 0 means there is no resource; one zeroed byte keeps the block valid, and an empty
    // result is returned.
    juce::HeapBlock<char> block (size == 0 ? 1 : size, true);
    if (size == 0 || ! GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.getData()))
        return {};

    VersionDetails details { queryString (block, L"CompanyName"),     queryString (block, L"ProductName"),
                             queryString (block, L"FileDescription"), queryString (block, L"FileVersion"),
                             queryString (block, L"ProductVersion"),  queryString (block, L"LegalCopyright"),
                             {},
                             {} };
    void* value = nullptr;
    UINT length = 0;
    // "\\" names the resource's root, which holds the fixed info; its length is checked before the
    // cast.
    if (VerQueryValueW (block, L"\\", &value, &length) && length >= sizeof (VS_FIXEDFILEINFO))
    {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (value);
        details.fixedFileVersion = dotted (fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        details.fixedProductVersion = dotted (fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    return details;
}

juce::String whatIsNotStripped (const juce::File& module)
{
    juce::MemoryBlock file;
    IMAGE_DOS_HEADER dos {};
    IMAGE_NT_HEADERS64 nt {};
    // The NT headers are read in their 64-bit layout, at the offset the DOS header gives in
    // e_lfanew.
    if (! module.loadFileAsData (file) || ! readAt (file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE
        || ! readAt (file, (size_t) dos.e_lfanew, nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return "it is not a PE file";

    juce::StringArray found;
    if (nt.FileHeader.PointerToSymbolTable != 0 || nt.FileHeader.NumberOfSymbols != 0)
        found.add (juce::String ((int) nt.FileHeader.NumberOfSymbols) + " symbols");
    // Section names longer than eight characters (".debug_info") are "/<offset>" into the symbol
    // table's strings, which only an unstripped file has.
    const size_t sections = (size_t) dos.e_lfanew + offsetof (IMAGE_NT_HEADERS64, OptionalHeader)
                            + nt.FileHeader.SizeOfOptionalHeader;
    // The section table begins right after the optional header, at the size the file header
    // declares for it.
    for (size_t i = 0; i < nt.FileHeader.NumberOfSections; ++i)
    {
        IMAGE_SECTION_HEADER section {};
        if (! readAt (file, sections + i * sizeof (section), section))
            return "its section table is cut short";
        const auto* rawName = reinterpret_cast<const char*> (section.Name);
        // Section names fill eight bytes and need not end in a null, so strnlen bounds the length.
        const juce::String name (rawName, strnlen (rawName, IMAGE_SIZEOF_SHORT_NAME));
        if (name.startsWith (".debug") || name.startsWith ("/"))
            found.add ("section " + name);
    }
    // An empty string means neither symbols nor debug sections were found.
    return found.joinIntoString (", ");
}
} // namespace modulefile
