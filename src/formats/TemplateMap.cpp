#include "formats/TemplateMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "formats/Failures.h"

namespace Rov::Uridodu {

namespace {

[[noreturn]] void FailToRead(const std::string& path, const std::string& reason) {
    throw Failure("Cannot read the model file '" + path + "': " + reason + ".");
}

[[noreturn]] void FailToRead(const std::string& path, int error) {
    FailToRead(path, std::generic_category().message(error));
}

[[noreturn]] void FailTooLarge(const std::string& path) {
    throw Failure("The model file '" + path + "' holds " +
                  IModelClient::OverLimitText(TemplateMap::MaxFileSize) + ".");
}

// Reads the whole file with plain POSIX calls so that a folder, which a
// stream would open without complaint, is reported as unreadable. Never
// holds more than MaxFileSize + 1 bytes, whatever the file is.
FormatBytes ReadWholeFile(const std::string& path) {
    // Opening a FIFO that has no writer waits for one without end; opened
    // without blocking, such a FIFO reads as empty. Reads block as usual
    // once the flag is cleared again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) FailToRead(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) FailToRead(path, errno);
    if (S_ISDIR(info.st_mode)) FailToRead(path, EISDIR);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) FailToRead(path, errno);

    constexpr std::size_t limit = TemplateMap::MaxFileSize;
    const bool sized = S_ISREG(info.st_mode) && info.st_size > 0;
    if (sized && static_cast<std::uintmax_t>(info.st_size) > limit) FailTooLarge(path);
    // Read straight into the buffer; the size from fstat is only a hint, the
    // file may change while it is read, and a device or pipe has none.
    FormatBytes bytes(sized ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // One byte past the bound is enough to know the file is too large.
            if (used > limit) FailTooLarge(path);
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR) continue;
            FailToRead(path, errno);
        }
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::string TemplateMap::FilePath() const {
    if (!Name.empty() && Name.front() == '/') return Name;
    std::string path = Location;
    if (path.empty() || path.back() != '/') path += '/';
    path += Name;
    return path;
}

std::future<FormatBytes> TemplateMap::GetFormat() const {
    // The checks run inside the task so that their failures travel the same
    // road as a failed read.
    return std::async(std::launch::deferred, [entry = *this]() -> FormatBytes {
        if (entry.Name.empty()) throw Failure("Model file name " + entry.Name + " is missing.");
        if (entry.Location.empty())
            throw Failure("Model file location " + entry.Location + " is missing.");
        if (entry.Type != 1)
            throw Failure("Map type " + std::to_string(entry.Type) + " is not supported.");
        // open(2) would stop at the first NUL and read a file the map does
        // not name. The location counts even beside an absolute name.
        if (entry.Name.find('\0') != std::string::npos || entry.Location.find('\0') != std::string::npos)
            FailToRead(entry.FilePath(), "the path holds a NUL byte");
        return ReadWholeFile(entry.FilePath());
    });
}

}  // namespace Rov::Uridodu
