#include "x12/ErrorSet.h"

#include <stdexcept>
#include <utility>

#include "formats/Failures.h"
#include "text/Unicode.h"
#include "x12/ErrorsList.h"

namespace Rov::Uridodu {
namespace {

// Element and segment errors need their position fields; the short and
// message forms cannot carry them.
int CheckNotElementOrSegment(int code) {
    if (code >= 10 && code < 200) throw Failure("Can't be error code for segment or element");
    return code;
}

}  // namespace

std::string ErrorSet::WidenTag(const std::optional<std::string>& tag) {
    if (!tag || tag->empty()) return "  ";
    // Characters are UTF-16 code units, so a one-letter tag outside ASCII
    // takes two bytes but still gets its blank.
    const std::size_t units = Unicode::Utf16Length(*tag);
    if (units >= 2) return *tag;
    return *tag + ' ';
}

ErrorSet::ErrorSet(int index, int code)
    : Index(index), Code(CheckNotElementOrSegment(code)), Message(ErrorsList::Message(code)) {}

ErrorSet::ErrorSet(int index, int code, std::string message)
    : Index(index), Code(CheckNotElementOrSegment(code)), Message(std::move(message)) {}

ErrorSet::ErrorSet(int index, std::optional<std::string> tag, int code, std::optional<std::string> loopId)
    : Index(index), Tag(WidenTag(tag)), Code(code), Message(ErrorsList::Message(code)), LoopId(std::move(loopId)) {}

ErrorSet::ErrorSet(int index, std::optional<std::string> tag, std::optional<std::string> loopId, int code,
                   int elementIndex, std::optional<std::string> eTag, int repetitionIndex, int compositeIndex,
                   std::optional<std::string> data)
    : Index(index),
      Tag(WidenTag(tag)),
      ElementIndex(elementIndex),
      ETag(std::move(eTag)),
      CompositeIndex(compositeIndex),
      RepetitionIndex(repetitionIndex),
      Code(code),
      Message(ErrorsList::Message(code)),
      LoopId(std::move(loopId)),
      Data(std::move(data)) {}

}  // namespace Rov::Uridodu
