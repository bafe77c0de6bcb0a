#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Failure kinds raised inside the library. A general failure is a Failure
// carrying its message; the exported functions turn every failure into a
// status code at the boundary.
namespace Rov::Uridodu {

// A general failure. Its message may quote the caller's text (a member name,
// a path, a value of the X12), which may hold any character, NUL included;
// what() ends at the first NUL, so the message is kept whole as well, and
// MessageOf reads it from there.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message)
        : std::runtime_error(message), _message(std::make_shared<const std::string>(message)) {}
    std::string_view Message() const noexcept { return *_message; }

private:
    // Shared, so that copying a failure never throws.
    std::shared_ptr<const std::string> _message;
};

// The whole message of any failure: a Failure's own text, else what().
inline std::string_view MessageOf(const std::exception& e) noexcept {
    if (const auto* failure = dynamic_cast<const Failure*>(&e)) return failure->Message();
    return e.what();
}

// A required argument was absent; the message names the argument.
class ArgumentNullError : public std::invalid_argument {
public:
    explicit ArgumentNullError(const std::string& argument)
        : std::invalid_argument("Value cannot be null. (Parameter '" + argument + "')"), Argument(argument) {}
    std::string Argument;
};

// A lookup of a key that must be present missed.
class KeyNotFoundError : public Failure {
public:
    explicit KeyNotFoundError(const std::string& message) : Failure(message) {}
};

// An operation ran past its time limit (regular-expression match, web request).
class TimeoutError : public Failure {
public:
    explicit TimeoutError(const std::string& message) : Failure(message) {}
};

// No format set was found for a transaction set (recorded as error 201).
class FormatNotFoundError : public Failure {
public:
    explicit FormatNotFoundError(const std::string& message) : Failure(message) {}
};

// The format web service failed to answer usefully (recorded as error 502).
class FormatServiceError : public Failure {
public:
    explicit FormatServiceError(const std::string& message) : Failure(message) {}
};

// What was wrong with a JSON document that was refused.
enum class JsonFault : uint8_t {
    EmptyDocument,          // nothing but white space
    ByteOrderMark,          // the document starts with EF BB BF
    UnexpectedEnd,          // the input ends inside a value
    ExpectedValue,          // a value was due (also: comments, trailing commas in arrays)
    ExpectedPropertyName,   // a member name was due (also: trailing commas in objects)
    ExpectedColon,
    ExpectedSeparator,      // a comma or the closing bracket was due
    TrailingContent,        // more than white space follows the document's value
    TooDeep,                // a 65th level of objects and arrays was opened
    InvalidUtf8,
    InvalidEscape,          // unknown escape, bad hex digits or an unpaired surrogate
    ControlCharacter,       // raw control character inside a string
    InvalidNumber,
    InvalidLiteral,         // a misspelled true, false or null
    UnexpectedKind,         // a well-formed value of another kind than the one due
    NullNotAllowed,
    NotInt32,               // no integer in the signed 32-bit range (fraction, exponent, quotes, range)
    InvalidIntegerKey,      // a member name that should be an integer key is not one
    NotOneCharacter,        // a string that should hold exactly one UTF-16 unit does not
};

// A JSON document was refused. The message names the kind of fault and the
// byte offset where it was found, and never quotes the document: documents
// may carry secrets (a subscription key) that must not reach a log.
class JsonError : public std::runtime_error {
public:
    JsonError(JsonFault fault, size_t offset)
        : std::runtime_error(Describe(fault, offset)), Fault(fault), Offset(offset) {}
    JsonFault Fault;
    size_t Offset;

    static const char* FaultText(JsonFault fault) {
        switch (fault) {
            case JsonFault::EmptyDocument: return "the document is empty";
            case JsonFault::ByteOrderMark: return "the document starts with a byte-order mark";
            case JsonFault::UnexpectedEnd: return "the document ends inside a value";
            case JsonFault::ExpectedValue: return "a value was expected";
            case JsonFault::ExpectedPropertyName: return "a member name was expected";
            case JsonFault::ExpectedColon: return "a colon was expected";
            case JsonFault::ExpectedSeparator: return "a comma or a closing bracket was expected";
            case JsonFault::TrailingContent: return "text follows the end of the document";
            case JsonFault::TooDeep: return "objects and arrays nest deeper than 64 levels";
            case JsonFault::InvalidUtf8: return "the text is not valid UTF-8";
            case JsonFault::InvalidEscape: return "a string holds an invalid escape sequence";
            case JsonFault::ControlCharacter: return "a string holds a raw control character";
            case JsonFault::InvalidNumber: return "a number is malformed";
            case JsonFault::InvalidLiteral: return "a literal is malformed";
            case JsonFault::UnexpectedKind: return "a value is of the wrong kind";
            case JsonFault::NullNotAllowed: return "null is not allowed here";
            case JsonFault::NotInt32: return "an integer in the signed 32-bit range was expected";
            case JsonFault::InvalidIntegerKey: return "a member name is not an integer key";
            case JsonFault::NotOneCharacter: return "a string of exactly one character was expected";
        }
        return "the document is malformed";
    }

private:
    static std::string Describe(JsonFault fault, size_t offset) {
        return std::string("Invalid JSON: ") + FaultText(fault) + " at byte offset " + std::to_string(offset) + ".";
    }
};

}  // namespace Rov::Uridodu
