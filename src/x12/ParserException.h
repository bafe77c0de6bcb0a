#pragma once
#include <exception>

namespace Rov::Uridodu {

// A segment that cannot be handled: carries the segment position and the
// catalogue code, and no text of its own (whoever reports it uses Code).
class ParserException : public std::exception {
public:
    ParserException(int index, int code) noexcept : Index(index), Code(code) {}
    const char* what() const noexcept override { return "ParserException"; }
    int Index;
    int Code;
};

}  // namespace Rov::Uridodu
