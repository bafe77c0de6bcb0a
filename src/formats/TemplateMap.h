#pragma once
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>

#include "formats/IModelClient.h"

namespace Rov::Uridodu {

// One entry of the templates map: where the format-set document of one
// transaction-set template is stored. An absent name or location is kept as
// an empty string.
class TemplateMap {
public:
    // The most bytes a format-set file may hold: the bound of every template
    // source. It stops an entry naming an endless or huge file (/dev/zero, a
    // pipe that never ends, a disk image) from filling the host's memory.
    static constexpr std::size_t MaxFileSize = IModelClient::MaxFormatSetSize;

    // Kind of store: 1 is a file on disk, the only kind served; 0 when the
    // document does not say.
    std::int32_t Type = 0;
    // File name, or a path relative to Location, of the format-set document.
    std::string Name;
    // Folder that holds the file.
    std::string Location;

    // The whole file's bytes exactly as stored (a byte-order mark included).
    // The task fails with a general failure when the entry lacks a name or a
    // location, names an unsupported store, the file cannot be read (a NUL
    // byte in the name or the location counts as unreadable: the system
    // would read a shorter path the map does not name), or it holds more
    // than MaxFileSize bytes.
    std::future<FormatBytes> GetFormat() const;

    // The path the entry's file is read from: Name alone when it is absolute,
    // otherwise Location, a '/' unless Location already ends with one, then
    // Name.
    std::string FilePath() const;
};

}  // namespace Rov::Uridodu
