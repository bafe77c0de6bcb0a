#pragma once
#include <stdexcept>
#include <string>

// Failure kinds raised inside the library. A general failure is a plain
// std::runtime_error carrying its message; the exported functions turn every
// failure into a status code at the boundary.
namespace Rov::Uridodu {

// A required argument was absent; the message names the argument.
class ArgumentNullError : public std::invalid_argument {
public:
    explicit ArgumentNullError(const std::string& argument)
        : std::invalid_argument("Value cannot be null. (Parameter '" + argument + "')"), Argument(argument) {}
    std::string Argument;
};

// A lookup of a key that must be present missed.
class KeyNotFoundError : public std::out_of_range {
public:
    explicit KeyNotFoundError(const std::string& message) : std::out_of_range(message) {}
};

// An operation ran past its time limit (regular-expression match, web request).
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string& message) : std::runtime_error(message) {}
};

// No format set was found for a transaction set (recorded as error 201).
class FormatNotFoundError : public std::runtime_error {
public:
    explicit FormatNotFoundError(const std::string& message) : std::runtime_error(message) {}
};

// The format web service failed to answer usefully (recorded as error 502).
class FormatServiceError : public std::runtime_error {
public:
    explicit FormatServiceError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Rov::Uridodu
