/*
 * Formats log entries and appends them to a file descriptor that the object owns. MessageLine,
 * OpeningLine and ClosingLine build an entry as one string on top of StampedLine; WriteLine adds
 * the line feed and WriteAll brings the bytes to the file. Callers run PathFromBytes and
 * CreateParentDirectories before Open, which is the only way to get an object. Close gives the
 * descriptor up early, and the destructor closes one that is still open.
 */
#include "interface/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Korvantis::X12::Tools {
namespace {

// Reads errno, so it must run straight after the failed call, before another call can overwrite
// it.
[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: of 100 bytes with 60 taken, the next round sends
        // the last 40.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // Interrupted before any byte was taken, so the same bytes are sent again.
            if (errno == EINTR) continue;
            ThrowErrno("Cannot write to the log file");
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::string& path) {
    // O_APPEND puts each write at the current end of the file, even when another process appends
    // too; O_CLOEXEC keeps programs the host executes from inheriting the descriptor.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) ThrowErrno("Cannot open the log file");
    // From here the object owns the descriptor, so a throw from the steps below still closes it.
    std::unique_ptr<LogFile> file(new LogFile(fd));
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowErrno("Cannot inspect the log file");
    if (st.st_size == 0) WriteAll(fd, "\xEF\xBB\xBF", 3);
    return file;
}

LogFile::~LogFile() {
    // A close error is dropped here, since a destructor must not throw; call Close to learn of it.
    if (_fd >= 0) ::close(_fd);
}

void LogFile::WriteLine(std::string_view text) {
    if (_fd < 0) throw std::system_error(EBADF, std::generic_category(), "The log file is closed");
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    WriteAll(_fd, line.data(), line.size());
}

void LogFile::Close() {
    if (_fd < 0) return;
    int fd = _fd;
    // Cleared before closing, so that after a throw the destructor does not close the number
    // again, which may by then belong to another file.
    _fd = -1;
    // Linux releases the descriptor even when close reports an error, so it is
    // never retried.
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno("Cannot close the log file");
}

std::string LogFile::FormatTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ticks = duration_cast<duration<long long, std::ratio<1, 10'000'000>>>(time.time_since_epoch());
    // floor, not a cast, keeps the rest of the day non-negative before 1970: tick -1 falls on day
    // -1 with 863,999,999,999 ticks left, which prints as 1969-12-31T23:59:59.9999999Z.
    const auto day = floor<days>(ticks);
    const year_month_day date{sys_days{day}};
    auto rest = ticks - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    char text[40];
    // A tick is 100 ns, so the fraction is padded to seven digits: 600 ns is 6 ticks and prints as
    // .0000006.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02lld.%07lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(h.count()),
                  static_cast<int>(m.count()), static_cast<long long>(s.count()), static_cast<long long>(rest.count()));
    return text;
}

namespace {

std::string StampedLine(std::chrono::system_clock::time_point time, std::string_view rest) {
    std::string line;
    line.reserve(30 + rest.size());
    line.push_back('[');
    line.append(LogFile::FormatTime(time));
    line.append("] ");
    line.append(rest);
    return line;
}

}  // namespace

std::string LogFile::MessageLine(std::chrono::system_clock::time_point time, int level, std::string_view message) {
    // The "[" opens the level's bracket, giving "[time] [4] text" for level 4.
    std::string line = StampedLine(time, "[");
    line.append(std::to_string(level));
    line.append("] ");
    AppendEscaped(line, message);
    return line;
}

void LogFile::AppendEscaped(std::string& out, std::string_view message) {
    const auto* const text = reinterpret_cast<const unsigned char*>(message.data());
    const std::size_t size = message.size();
    // Plain text is copied in runs, not byte by byte. For a, line feed, b, the match at index 1
    // appends "a" and the escape and sets copied to 2; the append after the loop adds "b".
    std::size_t copied = 0;  // message bytes already in out
    // C2 and E2 are lead bytes, never continuation bytes, so a match is a
    // whole character even right after an ill-formed sequence.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        unsigned code;
        std::size_t length = 1;
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < size && text[i + 1] >= 0x80 && text[i + 1] <= 0x9F) {
            // In UTF-8 the second byte after C2 equals the code point: C2 85 is U+0085.
            code = text[i + 1];  // U+0080-U+009F
            length = 2;
        } else if (c == 0xE2 && i + 2 < size && text[i + 1] == 0x80 && (text[i + 2] == 0xA8 || text[i + 2] == 0xA9)) {
            // E2 80 A8 gives 0x2000 + 0x28 = 0x2028.
            code = 0x2000 + (text[i + 2] - 0x80);  // U+2028, U+2029
            length = 3;
        } else {
            continue;
        }
        out.append(message.data() + copied, i - copied);
        switch (code) {
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default: {
                static constexpr char hex[] = "0123456789ABCDEF";
                // One digit per four bits, highest first: 0x1B becomes 0, 0, 1, B. No code here
                // exceeds 0x2029, so four digits are enough.
                const char escape[] = {'\\', 'u', hex[code >> 12], hex[(code >> 8) & 0xF], hex[(code >> 4) & 0xF],
                                       hex[code & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
        // Stops on the character's last byte; the loop's own increment steps past it.
        i += length - 1;
        copied = i + 1;
    }
    out.append(message.data() + copied, size - copied);
}

std::string LogFile::OpeningLine(std::chrono::system_clock::time_point time) {
    return StampedLine(time, "logger initialized");
}

std::string LogFile::ClosingLine(std::chrono::system_clock::time_point time) {
    return StampedLine(time, "logger shutdown");
}

std::string LogFile::PathFromBytes(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) throw std::invalid_argument("The log path contains a NUL character");
    if (!IsValidUtf8(bytes)) throw std::invalid_argument("The log path is not valid UTF-8");
    return std::string(bytes);
}

void LogFile::CreateParentDirectories(const std::string& path) {
    const auto slash = path.rfind('/');
    // Without a slash the file goes to the working directory, and a slash at index 0 means the
    // root; neither needs creating.
    if (slash == std::string::npos || slash == 0) return;
    std::filesystem::create_directories(std::filesystem::path(path.substr(0, slash)));
}

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 are left out because they could only start overlong forms; they and stray
        // continuation bytes end in the final else.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Checked before the later bytes are read: a three-byte lead with two bytes left has 2 <=
        // 2 and is refused as cut off.
        if (end - p <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace Korvantis::X12::Tools
