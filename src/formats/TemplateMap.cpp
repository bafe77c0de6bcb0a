#include "formats/TemplateMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace Rov::Uridodu {

namespace {

[[noreturn]] void FailToRead(const std::string& path, int error) {
    throw std::runtime_error("Cannot read the model file '" + path + "': " +
                             std::generic_category().message(error) + ".");
}

// Reads the whole file with plain POSIX calls so that a folder, which a
// stream would open without complaint, is reported as unreadable.
FormatBytes ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailToRead(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) FailToRead(path, errno);
    if (S_ISDIR(info.st_mode)) FailToRead(path, EISDIR);

    // Read straight into the buffer; the size from fstat is only a hint, the
    // file may change while it is read.
    FormatBytes bytes(S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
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
        if (entry.Name.empty()) throw std::runtime_error("Model file name " + entry.Name + " is missing.");
        if (entry.Location.empty())
            throw std::runtime_error("Model file location " + entry.Location + " is missing.");
        if (entry.Type != 1)
            throw std::runtime_error("Map type " + std::to_string(entry.Type) + " is not supported.");
        return ReadWholeFile(entry.FilePath());
    });
}

}  // namespace Rov::Uridodu
