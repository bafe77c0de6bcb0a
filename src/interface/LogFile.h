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
    static std::string MessageLine(std::chrono::system_clock::time_point time, int level, std::string_view message);
    static std::string OpeningLine(std::chrono::system_clock::time_point time);
    static std::string ClosingLine(std::chrono::system_clock::time_point time);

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
