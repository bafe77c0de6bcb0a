#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace Korvantis::X12::Tools {

// One open log file: appended to, created when missing, UTF-8 with a
// byte-order mark when it starts empty. Each line goes to the file in a single
// write(2), so nothing waits in a user-space buffer and a line survives an
// abrupt end of the host process. Not thread-safe: the caller serialises.
class LogFile {
public:
    // Opens (and creates) the file at path; the directory must exist. Throws
    // std::system_error when the file cannot be opened or the mark written.
    static std::unique_ptr<LogFile> Open(const std::string& path);

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Writes text followed by a line feed; throws std::system_error on failure.
    void WriteLine(std::string_view text);
    // Closes the file; throws std::system_error when the system reports a
    // failure (the descriptor is released either way).
    void Close();

    // "yyyy-MM-ddTHH:mm:ss.fffffffZ" in UTC, seven fraction digits.
    static std::string FormatTime(std::chrono::system_clock::time_point time);
    // "[time] [level] message", the message escaped as AppendEscaped does.
    static std::string MessageLine(std::chrono::system_clock::time_point time, int level, std::string_view message);
    static std::string OpeningLine(std::chrono::system_clock::time_point time);
    static std::string ClosingLine(std::chrono::system_clock::time_point time);
    // Appends a message so that it stays on one line and sends no terminal
    // escapes: messages carry text of the caller's documents (member names,
    // values, paths), which could otherwise start lines that look like the
    // library's own. The control characters U+0000-U+001F and U+007F-U+009F
    // and the separators U+2028 and U+2029 become \n, \r, \t, \b, \f or
    // \u followed by four upper-case hexadecimal digits (\u001B); all other
    // text, a backslash and bytes that are not well-formed UTF-8 included, is
    // copied as it is.
    static void AppendEscaped(std::string& out, std::string_view message);

    // Checks a log path handed over as bytes: it must be valid UTF-8 without
    // a NUL, since the C path of open(2) would end at the first NUL and name
    // another file. Throws std::invalid_argument otherwise.
    static std::string PathFromBytes(std::string_view bytes);
    // Creates the directories before the last '/' of path, if any.
    static void CreateParentDirectories(const std::string& path);

private:
    explicit LogFile(int fd) noexcept : _fd(fd) {}
    int _fd;
};

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text) noexcept;

}  // namespace Korvantis::X12::Tools
