#pragma once
#include <string>
#include <string_view>

#include "x12/SyntaxSet.h"

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace Rov::Uridodu {

// The character-set check of alphanumeric values, built from a regular
// expression the caller gives in the call configuration. The pattern is
// compiled once (JIT when available), case-sensitive and unanchored: a match
// anywhere in the value counts.
//
// A match that runs away (catastrophic backtracking) is cut off by PCRE2's
// match and depth limits and raised as TimeoutError, which stops the read
// like any other failure. One instance is used by one thread at a time (its
// match data is reused across calls).
class RegexSyntax : public SyntaxSet {
public:
    // Fails with ArgumentNullError("validSymbols") for an empty pattern and
    // with a general failure naming the fault for an invalid one.
    explicit RegexSyntax(std::string_view pattern);
    ~RegexSyntax() override;
    RegexSyntax(const RegexSyntax&) = delete;
    RegexSyntax& operator=(const RegexSyntax&) = delete;

    // Empty text is valid; text holding any byte outside 7-bit ASCII is not;
    // otherwise whether the expression matches somewhere in it.
    bool IsValid(std::string_view text) const override;

    // Backtracking steps and nesting depth allowed for one match.
    static constexpr unsigned MatchLimit = 10'000'000;
    static constexpr unsigned DepthLimit = 100'000;

private:
    pcre2_real_code_8* _code = nullptr;
    pcre2_real_match_data_8* _matchData = nullptr;
    pcre2_real_match_context_8* _matchContext = nullptr;
    pcre2_real_jit_stack_8* _jitStack = nullptr;
};

}  // namespace Rov::Uridodu
