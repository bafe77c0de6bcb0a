// Wraps one PCRE2 pattern as a yes-or-no check of text. The constructor compiles it and sets up
// match data, limits and a JIT stack; IsValid then runs each text against them, and the destructor
// frees them. No match is an ordinary false, while exhausted limits and other match errors are
// thrown.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "validation/RegexSyntax.h"

#include <pcre2.h>

#include <stdexcept>

#include "formats/Failures.h"

namespace Rov::Uridodu {

namespace {

constexpr const char* kTimeoutMessage =
    "The Regex engine has timed out while trying to match a pattern to an input string.";

// PCRE2 returns the length without the closing zero, or a negative number for an unknown code or a
// buffer too small; the bare code is then given instead.
std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

RegexSyntax::RegexSyntax(std::string_view pattern) {
    // PCRE2 would compile an empty pattern and match it in every text, so it is refused here.
    if (pattern.empty()) throw ArgumentNullError("validSymbols");
    int error = 0;
    PCRE2_SIZE offset = 0;
    _code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &error, &offset,
                          nullptr);
    if (!_code)
        throw Failure("Invalid pattern '" + std::string(pattern) + "' at offset " +
                      std::to_string(offset) + ": " + ErrorText(error) + ".");
    // Without JIT support the interpreter runs the same pattern under the same limits.
    (void)pcre2_jit_compile(_code, PCRE2_JIT_COMPLETE);
    _matchData = pcre2_match_data_create_from_pattern(_code, nullptr);
    _matchContext = pcre2_match_context_create(nullptr);
    // A constructor that throws never gets its destructor run, so what was created is freed by
    // hand. The free functions accept null, whichever of the two failed.
    if (!_matchData || !_matchContext) {
        pcre2_match_data_free(_matchData);
        pcre2_match_context_free(_matchContext);
        pcre2_code_free(_code);
        throw std::bad_alloc();
    }
    // The default 32 KiB JIT stack is too small for some honest patterns on
    // long values; a larger one keeps the stack limit from firing before
    // the match limit does.
    _jitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    // A null callback makes PCRE2 take the third argument as the stack itself. Without a stack of
    // its own, JIT code uses its small default.
    if (_jitStack) pcre2_jit_stack_assign(_matchContext, nullptr, _jitStack);
    pcre2_set_match_limit(_matchContext, MatchLimit);
    pcre2_set_depth_limit(_matchContext, DepthLimit);
}

RegexSyntax::~RegexSyntax() {
    pcre2_match_data_free(_matchData);
    pcre2_match_context_free(_matchContext);
    pcre2_jit_stack_free(_jitStack);
    pcre2_code_free(_code);
}

bool RegexSyntax::IsValid(std::string_view text) const {
    if (text.empty()) return true;
    // The loop variable is unsigned because a plain char may be signed: byte 0xC3 would then read
    // as -61 and pass the comparison.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    int rc = pcre2_match(_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, _matchData,
                         _matchContext);
    // Success gives the highest matched group number plus one, so 1 for a pattern without groups;
    // the groups themselves are not read.
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
        throw TimeoutError(kTimeoutMessage);
    default:
        throw Failure("Regular expression match failed: " + ErrorText(rc) + ".");
    }
}

}  // namespace Rov::Uridodu
