#pragma once
#include <cstdint>
#include <future>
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
