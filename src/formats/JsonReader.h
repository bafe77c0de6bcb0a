#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/Failures.h"

namespace Rov::Uridodu {

enum class JsonTokenType : uint8_t {
    None,  // before the first Read
    StartObject,
    EndObject,
    StartArray,
    EndArray,
    PropertyName,  // a member name; its colon is consumed with it
    String,
    Number,
    True,
    False,
    Null,
};

// A strict, forward-only pull reader of one UTF-8 JSON document held in
// memory. It reads the caller's bytes in place (the buffer must outlive the
// reader) and hands out one token per Read, so a binder can fill its records
// straight from the text and a writer can stop between any two tokens and go
// on later with the same reader object.
//
// Strict means: exactly one value with optional white space around it; no
// byte-order mark, comments, trailing commas, or text after the value; at most
// 64 levels of objects and arrays, counted together (also inside skipped
// values, since skipping reads every token); every string valid UTF-8 without
// raw control characters, with valid escapes and paired surrogates. Any breach
// throws JsonError with the fault and its byte offset.
//
// Written by hand rather than on RapidJSON: the RapidJSON release we build
// with (1.1) only pushes SAX events and cannot stop between tokens, which the
// JSON-to-X12 writer needs (one segment per call over a document kept in
// place) and which lets the binders fill records by plain recursive descent.
// Its iterative (bounded-stack) SAX mode is also slower than this reader,
// and it takes a NUL byte for the end of the input, so "{}\0" would pass.
// bench_formatset_json prints the figures of both.
class JsonReader {
public:
    static constexpr int MaxDepth = 64;

    explicit JsonReader(std::string_view utf8) noexcept
        : begin_(utf8.data()), p_(utf8.data()), end_(utf8.data() + utf8.size()) {}
    explicit JsonReader(std::span<const uint8_t> utf8) noexcept
        : JsonReader(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size())) {}

    // Movable, so that a writer can keep its reader between calls; a view
    // handed out by GetString does not survive a move.
    JsonReader(JsonReader&&) noexcept = default;
    JsonReader& operator=(JsonReader&&) noexcept = default;
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Moves to the next token. Answers false once the document's value is
    // complete and nothing but white space follows it; throws JsonError on
    // any fault, the end of input inside the value included.
    bool Read();

    // Inside an object, right after its "{" or after a member's value: reads
    // the next member in one step when it is written compactly as
    // "name":"value" with both strings plain (printable ASCII, no escapes).
    // The reader is then on the value, a String token, exactly as two Read
    // calls would leave it, and name is the member's name (a view into the
    // input). Otherwise it reads nothing and answers false; Read goes on as
    // usual. For documents of many small string members, such as the
    // parsed-interchange JSON, this halves the work per member. The step
    // scans with SSE2 vectors; where the machine has none it always answers
    // false, and Read does all the work.
    bool ReadPlainStringMember(std::string_view& name) noexcept;
#if defined(__SSE2__)
    static constexpr bool ReadsPlainMembersInOneStep = true;
#else
    static constexpr bool ReadsPlainMembersInOneStep = false;
#endif

    JsonTokenType TokenType() const noexcept { return type_; }
    // Depth of the current token: 0 for the root value; a member name and its
    // value count the containers around them; a container's brackets have the
    // depth of the container's own place.
    int Depth() const noexcept { return tokenDepth_; }
    // Byte offset of the first byte of the current token.
    size_t TokenOffset() const noexcept { return static_cast<size_t>(tokenStart_ - begin_); }
    // Bytes consumed so far: the offset just after the current token (after
    // the colon for a member name).
    size_t BytesConsumed() const noexcept { return static_cast<size_t>(p_ - begin_); }

    // --- the current token ------------------------------------------------

    // The text of a String or PropertyName token, escapes decoded. The view
    // points into the input when the string holds no escape, else into a
    // buffer of the reader; it stays valid until the next Read. Other tokens
    // fail: Null with NullNotAllowed, the rest with UnexpectedKind.
    std::string_view GetString() {
        if ((type_ == JsonTokenType::String || type_ == JsonTokenType::PropertyName) && !escaped_)
            return {valueBegin_, static_cast<size_t>(valueEnd_ - valueBegin_)};
        return DecodeString();
    }
    // The current token as a signed 32-bit integer: a Number written without
    // fraction or exponent and in range. Null fails with NullNotAllowed, any
    // other token (a quoted number too) with NotInt32.
    int32_t GetInt32() const {
        if (type_ == JsonTokenType::Number && fitsInt32_) return int32Value_;
        Fail(type_ == JsonTokenType::Null ? JsonFault::NullNotAllowed : JsonFault::NotInt32);
    }
    // True or False; anything else fails.
    bool GetBoolean() const;
    // The raw text of a Number token as written.
    std::string_view GetRawNumber() const noexcept { return {valueBegin_, static_cast<size_t>(valueEnd_ - valueBegin_)}; }
    // Whether the current String or PropertyName token holds escapes.
    bool HasEscapes() const noexcept { return escaped_; }

    // From a PropertyName: skips its value whole. From a StartObject or
    // StartArray: moves to the matching end. Otherwise nothing happens.
    void Skip();

    // Throws JsonError for a fault found at the current token.
    [[noreturn]] void Fail(JsonFault fault) const { throw JsonError(fault, TokenOffset()); }

    // --- reading a member's value or an array element ----------------------
    // Each reads the next token and checks its kind.

    // StartObject: true; Null: false; anything else fails.
    bool ReadStartObjectOrNull();
    // StartObject; Null fails with NullNotAllowed.
    void ReadStartObject();
    // StartArray: true; Null: false; anything else fails.
    bool ReadStartArrayOrNull();
    // Inside an object: true on the next member name (see GetString), false
    // on the end of the object.
    bool ReadProperty() {
        Read();
        return type_ == JsonTokenType::PropertyName;
    }
    // Inside an array: true when the next token begins an element, false on
    // the end of the array.
    bool ReadItem() {
        Read();
        return type_ != JsonTokenType::EndArray;
    }
    int32_t ReadInt32() {
        Read();
        return GetInt32();
    }
    bool ReadBoolean();
    std::string_view ReadString();
    // A string, or nothing for null.
    std::optional<std::string_view> ReadStringOrNull();
    // After a member name: skips its value.
    void SkipValue() {
        Read();
        Skip();
    }

    // The one UTF-16 code unit that a UTF-8 text holds, or nothing when it
    // holds none or more than one (a character beyond U+FFFF takes two).
    static std::optional<char16_t> SingleUtf16Unit(std::string_view utf8) noexcept;

private:
    std::string_view DecodeString();
    void ReadValue();
    void ReadPropertyName();
    void ScanString();
    [[gnu::noinline]] void ScanStringRest(const char* s);
    void ScanNumber();
    void ScanLiteral(std::string_view literal, JsonTokenType type);
    void Open(JsonTokenType type, bool object);
    void Close(JsonTokenType type);
    void SkipWhiteSpace() noexcept;
    [[noreturn]] void FailAt(JsonFault fault, const char* at) const {
        throw JsonError(fault, static_cast<size_t>(at - begin_));
    }
    bool InObject() const noexcept { return (objectMask_ >> (depth_ - 1)) & 1u; }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* tokenStart_ = nullptr;
    const char* valueBegin_ = nullptr;  // string contents or number text
    const char* valueEnd_ = nullptr;
    uint64_t objectMask_ = 0;  // bit d-1 set when the container at level d is an object
    int depth_ = 0;            // containers open
    int tokenDepth_ = 0;
    JsonTokenType type_ = JsonTokenType::None;
    bool escaped_ = false;
    bool integral_ = false;  // the number has neither fraction nor exponent
    bool fitsInt32_ = false; // ... and fits a signed 32-bit integer
    int32_t int32Value_ = 0;
    bool done_ = false;
    std::string scratch_;    // decoded text of an escaped string
};

}  // namespace Rov::Uridodu
