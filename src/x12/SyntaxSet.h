#pragma once
#include <string_view>

namespace Rov::Uridodu {

// Checker of the characters of alphanumeric element values.
class SyntaxSet {
public:
    virtual ~SyntaxSet() = default;
    virtual bool IsValid(std::string_view text) const = 0;

protected:
    SyntaxSet() = default;
    SyntaxSet(const SyntaxSet&) = default;
    SyntaxSet& operator=(const SyntaxSet&) = default;
};

}  // namespace Rov::Uridodu
