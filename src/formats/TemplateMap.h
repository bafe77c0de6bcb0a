#pragma once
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
    // Kind of store: 1 is a file on disk, the only kind served; 0 when the
    // document does not say.
    std::int32_t Type = 0;
    // File name, or a path relative to Location, of the format-set document.
    std::string Name;
    // Folder that holds the file.
    std::string Location;

    // The whole file's bytes exactly as stored (a byte-order mark included).
    // The task fails with a general failure when the entry lacks a name or a
    // location, names an unsupported store, or the file cannot be read.
    std::future<FormatBytes> GetFormat() const;

    // The path the entry's file is read from: Name alone when it is absolute,
    // otherwise Location, a '/' unless Location already ends with one, then
    // Name.
    std::string FilePath() const;
};

}  // namespace Rov::Uridodu
