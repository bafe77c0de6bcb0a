/*
 * Reads JSON text in place, one token per Read, and checks the syntax as it goes. The last token's
 * type serves as the parser state: Read chooses from it what may follow, and depth_ with
 * objectMask_ tells whether the innermost open container is an object or an array. The scanners
 * leave valueBegin_ and valueEnd_ around the raw text and p_ just past the token, so the getters
 * and the Read that follows need no second scan. Strings are fully validated while scanned, which
 * lets DecodeString run later without checks of its own. ReadPlainStringMember is a shortcut that
 * either leaves the state two Reads would leave or changes nothing.
 */
#include "formats/JsonReader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Unicode.h"
#include "text/Words.h"

namespace Rov::Uridodu {

namespace {

// Multiplying kOnes by a byte value copies that byte into all eight positions: kOnes * 0x22 is
// 0x2222222222222222. This lets one 64-bit operation compare eight characters at once.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Sets the top bit of each zero byte. Subtracting 1 turns 0x00 into 0xFF, whose top bit is set,
// and "& ~x" drops bytes that had the top bit set already. A borrow out of a zero byte can falsely
// mark the byte above it, for instance a 0x01 there.
constexpr uint64_t ZeroBytes(uint64_t x) noexcept { return (x - kOnes) & ~x & kHighs; }

// Marks the bytes of an 8-byte block that end the plain run of a string: the
// quote, the backslash, control characters and non-ASCII bytes. The lowest
// mark is exact (borrows only disturb the bytes above a true mark), so the
// count of trailing zero bits finds the first byte to look at.
constexpr uint64_t StringStops(uint64_t v) noexcept {
    // The XOR turns a byte equal to the wanted character into zero, which ZeroBytes then marks.
    // The subtraction marks bytes below 0x20: 0x1F - 0x20 wraps to 0xFF, while 0x20 - 0x20 gives 0
    // and stays unmarked.
    return ZeroBytes(v ^ (kOnes * '"')) | ZeroBytes(v ^ (kOnes * '\\')) | ((v - kOnes * 0x20) & ~v & kHighs) |
           (v & kHighs);
}

// Answers 0 to 15, or -1 for a character that is no hexadecimal digit. Setting bit 0x20 folds
// capitals onto small letters, so 'C' (0x43) becomes 'c' (0x63) and yields 12.
inline int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Four hexadecimal digits at s (the caller has checked they are there).
inline int Hex4(const char* s) noexcept {
    // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14, then 14 * 16 + 9
    // = 233. The result is at most 0xFFFF, so -1 can't be mistaken for a value.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(s[i]);
        if (digit < 0) return -1;
        value = (value << 4) | digit;
    }
    return value;
}

// The cast to unsigned turns characters below '0' into large numbers, so one comparison checks
// both ends of the range: '/' - '0' is -1, which becomes 255.
inline bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') <= 9; }
inline bool IsContinuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

}  // namespace

void JsonReader::SkipWhiteSpace() noexcept {
    while (p_ != end_) {
        const char c = *p_;
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++p_;
    }
}

// Callers must make sure that p_ is not at end_, since the first byte is read unchecked. The
// token's start and depth are recorded before the scan, so an opening bracket gets the depth
// outside its container. A closing bracket after a comma lands in the default case, which is how a
// trailing comma in an array is refused.
inline void JsonReader::ReadValue() {
    tokenStart_ = p_;
    tokenDepth_ = depth_;
    switch (*p_) {
        case '{':
            Open(JsonTokenType::StartObject, true);
            return;
        case '[':
            Open(JsonTokenType::StartArray, false);
            return;
        case '"':
            ScanString();
            type_ = JsonTokenType::String;
            return;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            ScanNumber();
            type_ = JsonTokenType::Number;
            return;
        case 't':
            ScanLiteral("true", JsonTokenType::True);
            return;
        case 'f':
            ScanLiteral("false", JsonTokenType::False);
            return;
        case 'n':
            ScanLiteral("null", JsonTokenType::Null);
            return;
        default:
            FailAt(JsonFault::ExpectedValue, p_);
    }
}

// Like ReadValue, this needs p_ before end_. The colon is consumed here, so Read can go straight
// to the value when the last token was a PropertyName. ScanString has already set valueBegin_ and
// valueEnd_, and skipping white space leaves them alone.
inline void JsonReader::ReadPropertyName() {
    if (*p_ != '"') FailAt(JsonFault::ExpectedPropertyName, p_);
    tokenStart_ = p_;
    tokenDepth_ = depth_;
    ScanString();
    SkipWhiteSpace();
    if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
    if (*p_ != ':') FailAt(JsonFault::ExpectedColon, p_);
    ++p_;
    type_ = JsonTokenType::PropertyName;
}

void JsonReader::Open(JsonTokenType type, bool object) {
    // The bound also keeps the shift below valid: depth_ is at most 63 here, and objectMask_ has
    // exactly one bit for each of the 64 levels.
    if (depth_ == MaxDepth) FailAt(JsonFault::TooDeep, p_);
    const uint64_t bit = uint64_t{1} << depth_;
    // The bit has to be cleared for an array as well as set for an object, because Close leaves
    // the old bit behind. In "[{},[1]]" the inner array reuses the level the object had.
    objectMask_ = object ? (objectMask_ | bit) : (objectMask_ & ~bit);
    ++depth_;
    ++p_;
    type_ = type;
}

void JsonReader::Close(JsonTokenType type) {
    // The depth drops before it is recorded, so a closing bracket reports the same depth as its
    // opening one. InObject then speaks of the enclosing container again.
    --depth_;
    tokenStart_ = p_;
    tokenDepth_ = depth_;
    ++p_;
    type_ = type;
}

// Expects p_ on the opening quote. It sets the value bounds without the quotes and leaves p_ after
// the closing quote. escaped_ is reset here and set again only by ScanStringRest when it meets a
// backslash.
inline void JsonReader::ScanString() {
    const char* s = p_ + 1;
    valueBegin_ = s;
    escaped_ = false;
#if defined(__SSE2__)
    // Most strings are plain: find the closing quote here, 16 bytes a step,
    // without the register set-up of the general loop below. Member names of
    // parsed-interchange documents run to 20 or 40 bytes, so this loops.
    while (end_ - s >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                           _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
        // Bit n of the mask stands for byte n of the block, so the count of trailing zeros is the
        // offset of the first byte that needs a look.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask == 0) {
            s += 16;
            continue;
        }
        s += __builtin_ctz(mask);
        if (*s == '"') {
            valueEnd_ = s;
            p_ = s + 1;
            return;
        }
        // s now stands on a backslash, a control character or a non-ASCII byte. ScanStringRest
        // starts at that byte and decides whether it is allowed.
        break;
    }
#endif
    ScanStringRest(s);
}

// The general string loop: escapes, multi-byte characters, long strings and
// the last bytes of the input.
void JsonReader::ScanStringRest(const char* s) {
    // Each pass jumps over plain bytes, 16 or 8 at a time while that many remain, and then judges
    // the single byte at s. With fewer than 8 bytes left it goes byte by byte, so no load reaches
    // past end_.
    for (;;) {
#if defined(__SSE2__)
        if (end_ - s >= 16) {
            // One signed comparison finds both control characters and
            // non-ASCII bytes (negative as signed).
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                             _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
            if (mask == 0) {
                s += 16;
                continue;
            }
            s += __builtin_ctz(mask);
        } else
#endif
        if (end_ - s >= 8) {
            const uint64_t stops = StringStops(Words::Load64(s));
            if (stops == 0) {
                s += 8;
                continue;
            }
            // A mark is the top bit of its byte, so dividing the bit number by 8 gives the byte's
            // offset: a mark in byte 2 is bit 23, and 23 >> 3 is 2.
            s += __builtin_ctzll(stops) >> 3;
        } else if (s == end_) {
            FailAt(JsonFault::UnexpectedEnd, s);
        }
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"') break;
        if (c == '\\') {
            escaped_ = true;
            // A backslash as the last byte has no character to look at, so this check must come
            // before s[1] is read.
            if (end_ - s < 2) FailAt(JsonFault::UnexpectedEnd, end_);
            switch (s[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    s += 2;
                    continue;
                case 'u':
                    break;
                default:
                    FailAt(JsonFault::InvalidEscape, s);
            }
            if (end_ - s < 6) FailAt(JsonFault::UnexpectedEnd, end_);
            const int unit = Hex4(s + 2);
            // Hex4 answers -1 for a bad digit. A low surrogate is refused here because a valid one
            // is consumed together with its high surrogate below and never starts an escape of its
            // own.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) FailAt(JsonFault::InvalidEscape, s);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate must be followed by an escaped low one.
                if (end_ - s < 12) FailAt(JsonFault::InvalidEscape, s);
                const int low = (s[6] == '\\' && s[7] == 'u') ? Hex4(s + 8) : -1;
                if (low < 0xDC00 || low > 0xDFFF) FailAt(JsonFault::InvalidEscape, s);
                s += 12;
            } else {
                s += 6;
            }
            continue;
        }
        if (c < 0x20) FailAt(JsonFault::ControlCharacter, s);
        if (c < 0x80) {
            ++s;
            continue;
        }
        // A multi-byte UTF-8 sequence: no overlong forms, no surrogates,
        // nothing above U+10FFFF.
        int length;
        // Most lead bytes allow any continuation byte in second place. Four of them narrow the
        // range: 0xE0 needs at least 0xA0 and 0xF0 at least 0x90, or a shorter form would exist;
        // 0xED stops at 0x9F, just before U+D800, and 0xF4 at 0x8F, which ends at U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        // This covers stray continuation bytes (0x80 to 0xBF) as well as 0xC0 and 0xC1, which
        // could only begin overlong forms of ASCII characters.
        if (c < 0xC2) {
            FailAt(JsonFault::InvalidUtf8, s);
        } else if (c < 0xE0) {
            length = 2;
        } else if (c < 0xF0) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c < 0xF5) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            FailAt(JsonFault::InvalidUtf8, s);
        }
        // The length is checked before the later bytes are read. A sequence cut off by the end of
        // the input counts as bad UTF-8, not as an unexpected end.
        if (end_ - s < length) FailAt(JsonFault::InvalidUtf8, s);
        const auto second = static_cast<unsigned char>(s[1]);
        if (second < low || second > high) FailAt(JsonFault::InvalidUtf8, s);
        for (int i = 2; i < length; ++i)
            if (!IsContinuation(static_cast<unsigned char>(s[i]))) FailAt(JsonFault::InvalidUtf8, s);
        s += length;
    }
    valueEnd_ = s;
    p_ = s + 1;
}

void JsonReader::ScanNumber() {
    // The value of an integral number is taken while scanning, so that
    // GetInt32 has nothing left to do. Past ten digits the sum may wrap,
    // which does not matter: the digit count alone rules such a number out.
    const char* s = p_;
    valueBegin_ = s;
    const bool negative = *s == '-';
    s += negative;
    const char* digits = s;
    uint64_t magnitude = 0;
    while (s != end_ && IsDigit(*s)) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(*s - '0');
        ++s;
    }
    if (s == digits) FailAt(s == end_ ? JsonFault::UnexpectedEnd : JsonFault::InvalidNumber, s);
    if (*digits == '0' && s - digits > 1) {
        // "0" ends the number; the digit after it is refused by the next Read.
        s = digits + 1;
        magnitude = 0;
    }
    // This must be taken before the fraction and exponent move s on. Ten digits are enough for
    // 2147483648, the largest magnitude that can fit.
    const bool shortEnough = s - digits <= 10;
    integral_ = true;
    if (s != end_ && *s == '.') {
        integral_ = false;
        ++s;
        if (s == end_ || !IsDigit(*s)) FailAt(JsonFault::InvalidNumber, s);
        while (s != end_ && IsDigit(*s)) ++s;
    }
    if (s != end_ && (*s == 'e' || *s == 'E')) {
        integral_ = false;
        ++s;
        if (s != end_ && (*s == '+' || *s == '-')) ++s;
        if (s == end_ || !IsDigit(*s)) FailAt(JsonFault::InvalidNumber, s);
        while (s != end_ && IsDigit(*s)) ++s;
    }
    // The negative range reaches one further: -2147483648 fits, while 2147483648 does not.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    fitsInt32_ = integral_ && shortEnough && magnitude <= limit;
    // The masks keep the cast defined in value for any magnitude, but the result means something
    // only when fitsInt32_ is set, which GetInt32 checks first. The negation is done in 64 bits so
    // that 2147483648 can become the smallest int32_t.
    int32Value_ = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude & 0xFFFFFFFFu)
                                                : static_cast<int64_t>(magnitude & 0x7FFFFFFFu));
    valueEnd_ = s;
    p_ = s;
}

void JsonReader::ScanLiteral(std::string_view literal, JsonTokenType type) {
    // The size comparison comes first so that memcmp can't read past the end. Text stuck to a
    // literal, as in "truex", passes here and is refused by the next Read.
    if (static_cast<size_t>(end_ - p_) < literal.size() || std::memcmp(p_, literal.data(), literal.size()) != 0)
        FailAt(JsonFault::InvalidLiteral, p_);
    p_ += literal.size();
    type_ = type;
}

namespace {

#if defined(__SSE2__)
// Offset of the closing quote of a plain string starting at s (after its
// opening quote), or -1 when the string holds an escape, a control
// character or a non-ASCII byte, or does not end within the
// kPlainWindow bytes that must be readable at s.
constexpr int kPlainWindow = 64;
// Looks at up to four blocks of 16 bytes. The quote itself must lie within the window, so the
// longest string accepted has 63 bytes; a longer one is left to Read.
inline int PlainStringLength(const char* s) noexcept {
    for (int offset = 0; offset < kPlainWindow; offset += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + offset));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                           _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask == 0) continue;
        const int at = offset + __builtin_ctz(mask);
        return s[at] == '"' ? at : -1;
    }
    return -1;
}
#endif

}  // namespace

bool JsonReader::ReadPlainStringMember(std::string_view& name) noexcept {
#if defined(__SSE2__)
    // Works on a local pointer, and no member is assigned until both strings have passed, so each
    // early return leaves Read to start from the same place.
    const char* s = p_;
    if (type_ == JsonTokenType::StartObject) {
        // p_ is just past the "{".
    } else if ((type_ == JsonTokenType::EndObject || type_ == JsonTokenType::EndArray ||
                type_ >= JsonTokenType::String) &&
               depth_ > 0 && InObject() && s != end_ && *s == ',') {
        ++s;
    } else {
        return false;
    }
    // Each string is scanned with kPlainWindow readable bytes after its
    // opening quote.
    if (end_ - (s + 1) < kPlainWindow + 2 || *s != '"') return false;
    const int nameLength = PlainStringLength(s + 1);
    if (nameLength < 0) return false;
    const char* colon = s + 1 + nameLength + 1;
    if (colon[0] != ':' || colon[1] != '"' || end_ - (colon + 2) < kPlainWindow) return false;
    const int valueLength = PlainStringLength(colon + 2);
    if (valueLength < 0) return false;
    name = std::string_view(s + 1, static_cast<std::size_t>(nameLength));
    tokenStart_ = colon + 1;
    tokenDepth_ = depth_;
    valueBegin_ = colon + 2;
    valueEnd_ = valueBegin_ + valueLength;
    p_ = valueEnd_ + 1;
    escaped_ = false;
    type_ = JsonTokenType::String;
    return true;
#else
    (void)name;
    return false;
#endif
}

bool JsonReader::Read() {
    if (done_) return false;
    SkipWhiteSpace();
    // The switch handles the states where no separator is due. Each other token type ends a value,
    // a closing bracket included, and falls through to the separator checks below.
    switch (type_) {
        case JsonTokenType::None:
            if (end_ - begin_ >= 3 && static_cast<unsigned char>(begin_[0]) == 0xEF &&
                static_cast<unsigned char>(begin_[1]) == 0xBB && static_cast<unsigned char>(begin_[2]) == 0xBF)
                FailAt(JsonFault::ByteOrderMark, begin_);
            if (p_ == end_) FailAt(JsonFault::EmptyDocument, p_);
            ReadValue();
            return true;
        case JsonTokenType::StartObject:
            if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
            if (*p_ == '}') {
                Close(JsonTokenType::EndObject);
                return true;
            }
            ReadPropertyName();
            return true;
        case JsonTokenType::StartArray:
            if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
            if (*p_ == ']') {
                Close(JsonTokenType::EndArray);
                return true;
            }
            ReadValue();
            return true;
        case JsonTokenType::PropertyName:
            if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
            ReadValue();
            return true;
        default:
            break;
    }
    // A value has just ended.
    if (depth_ == 0) {
        if (p_ != end_) FailAt(JsonFault::TrailingContent, p_);
        done_ = true;
        return false;
    }
    if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
    // Taken before the comma is consumed, and used to require the right follower: a name in an
    // object, a value in an array, or the bracket that matches the open container.
    const bool inObject = InObject();
    const char c = *p_;
    if (c == ',') {
        ++p_;
        SkipWhiteSpace();
        if (p_ == end_) FailAt(JsonFault::UnexpectedEnd, p_);
        if (inObject)
            ReadPropertyName();
        else
            ReadValue();
        return true;
    }
    if (inObject && c == '}') {
        Close(JsonTokenType::EndObject);
        return true;
    }
    if (!inObject && c == ']') {
        Close(JsonTokenType::EndArray);
        return true;
    }
    FailAt(JsonFault::ExpectedSeparator, p_);
}

// The slow path of GetString, reached for escaped strings and also for tokens that hold no text,
// hence the type check. The result is a view of scratch_, which the next decoding overwrites.
std::string_view JsonReader::DecodeString() {
    if (type_ != JsonTokenType::String && type_ != JsonTokenType::PropertyName)
        Fail(type_ == JsonTokenType::Null ? JsonFault::NullNotAllowed : JsonFault::UnexpectedKind);
    // The escapes were checked while scanning; decode them here.
    scratch_.clear();
    const char* s = valueBegin_;
    while (s != valueEnd_) {
        const char* run = s;
        while (s != valueEnd_ && *s != '\\') ++s;
        scratch_.append(run, static_cast<size_t>(s - run));
        if (s == valueEnd_) break;
        const char e = s[1];
        s += 2;
        switch (e) {
            case 'b': scratch_.push_back('\b'); break;
            case 'f': scratch_.push_back('\f'); break;
            case 'n': scratch_.push_back('\n'); break;
            case 'r': scratch_.push_back('\r'); break;
            case 't': scratch_.push_back('\t'); break;
            case 'u': {
                uint32_t cp = static_cast<uint32_t>(Hex4(s));
                s += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const auto low = static_cast<uint32_t>(Hex4(s + 2));
                    s += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                Unicode::AppendUtf8(scratch_, cp);
                break;
            }
            default: scratch_.push_back(e); break;  // " \ /
        }
    }
    return scratch_;
}

bool JsonReader::GetBoolean() const {
    if (type_ == JsonTokenType::True) return true;
    if (type_ == JsonTokenType::False) return false;
    Fail(type_ == JsonTokenType::Null ? JsonFault::NullNotAllowed : JsonFault::UnexpectedKind);
}

void JsonReader::Skip() {
    if (type_ == JsonTokenType::PropertyName) Read();
    if (type_ == JsonTokenType::StartObject || type_ == JsonTokenType::StartArray) {
        // Open has already counted this container, so its matching end is reached when the depth
        // falls one below the present value. Nested containers return only to the present depth
        // and don't stop the loop. Missing brackets make Read throw, so the loop can't run on.
        const int target = depth_ - 1;
        while (depth_ > target) Read();
    }
}

bool JsonReader::ReadStartObjectOrNull() {
    Read();
    if (type_ == JsonTokenType::StartObject) return true;
    if (type_ == JsonTokenType::Null) return false;
    Fail(JsonFault::UnexpectedKind);
}

void JsonReader::ReadStartObject() {
    Read();
    if (type_ == JsonTokenType::StartObject) return;
    Fail(type_ == JsonTokenType::Null ? JsonFault::NullNotAllowed : JsonFault::UnexpectedKind);
}

bool JsonReader::ReadStartArrayOrNull() {
    Read();
    if (type_ == JsonTokenType::StartArray) return true;
    if (type_ == JsonTokenType::Null) return false;
    Fail(JsonFault::UnexpectedKind);
}

bool JsonReader::ReadBoolean() {
    Read();
    return GetBoolean();
}

std::string_view JsonReader::ReadString() {
    Read();
    return GetString();
}

std::optional<std::string_view> JsonReader::ReadStringOrNull() {
    Read();
    if (type_ == JsonTokenType::Null) return std::nullopt;
    return GetString();
}

// Expects valid UTF-8, as GetString yields: continuation bytes are masked but not checked. The
// lead byte gives the length, and the text must have exactly that size. C3 A9 gives (3 << 6) |
// 0x29 = 0xE9, and E2 82 AC gives 0x20AC. A four-byte lead falls through to the empty answer.
std::optional<char16_t> JsonReader::SingleUtf16Unit(std::string_view utf8) noexcept {
    if (utf8.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    if (b0 < 0x80) {
        if (utf8.size() != 1) return std::nullopt;
        return static_cast<char16_t>(b0);
    }
    if ((b0 & 0xE0) == 0xC0) {
        if (utf8.size() != 2) return std::nullopt;
        return static_cast<char16_t>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(utf8[1]) & 0x3F));
    }
    if ((b0 & 0xF0) == 0xE0) {
        if (utf8.size() != 3) return std::nullopt;
        return static_cast<char16_t>(((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[1]) & 0x3F) << 6) |
                                     (static_cast<unsigned char>(utf8[2]) & 0x3F));
    }
    return std::nullopt;
}

}  // namespace Rov::Uridodu
