#pragma once
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace Rov::Uridodu {

// The bytes of one format-set JSON document exactly as the source stored
// them. An empty buffer means the source has no document.
using FormatBytes = std::vector<std::uint8_t>;

// A source of format-set documents, asked once per transaction-set template
// a reader meets. Implementations are read-only after construction, so one
// instance may serve several readers on different threads at once.
class IModelClient {
public:
    // The most bytes a format-set document may hold, from any source (64 MB).
    // A format set for the largest transaction set is well under 1 MB; the
    // bound only stops a source that names an endless or huge file, or a
    // service that answers without end, from filling the host's memory.
    static constexpr std::size_t MaxFormatSetSize = std::size_t{64} << 20;

    // How a refusal names the bound: "more than 67108864 bytes (64 MB), the
    // most a format set may hold".
    static std::string OverLimitText(std::size_t limit) {
        std::string text = "more than " + std::to_string(limit) + " bytes";
        if (limit % (std::size_t{1} << 20) == 0) text += " (" + std::to_string(limit >> 20) + " MB)";
        return text + ", the most a format set may hold";
    }

    virtual ~IModelClient() = default;

    // format is "X12"; agency, version and message come from the transaction
    // set's envelope, model from the reader's settings. An absent value is
    // passed as an empty view. The task copies what it needs, so the views
    // only have to live for the call itself.
    //
    // The task yields the document's bytes, or an empty buffer when the
    // source has none; a failure of the source ends the task with that very
    // failure (see AsyncHelper::RunSync for waiting on it).
    virtual std::future<FormatBytes> GetFormat(std::string_view format, std::string_view agency,
                                               std::string_view version, std::string_view message,
                                               std::string_view model) const = 0;
};

}  // namespace Rov::Uridodu
