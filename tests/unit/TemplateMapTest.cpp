#include "formats/TemplateMap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "TemplateSourcesFixture.h"
#include "formats/AsyncHelper.h"
#include "formats/Failures.h"

using namespace Rov::Uridodu;

namespace {

TemplateMap Entry(std::int32_t type, std::string name, std::string location) {
    TemplateMap entry;
    entry.Type = type;
    entry.Name = std::move(name);
    entry.Location = std::move(location);
    return entry;
}

std::string Read(const TemplateMap& entry) {
    const FormatBytes bytes = AsyncHelper::RunSync([&] { return entry.GetFormat(); });
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The name is checked first, then the location, then the kind of store.
TEST(TemplateMapTest, ChecksInOrderWithTheirTexts) {
    struct Case {
        std::int32_t type;
        const char *name, *location, *message;
    } cases[] = {
        {2, "", "/data", "Model file name  is missing."},
        {1, "", "", "Model file name  is missing."},
        {2, "850.json", "", "Model file location  is missing."},
        {2, "850.json", "/data", "Map type 2 is not supported."},
        {0, "850.json", "/data", "Map type 0 is not supported."},
        {-7, "850.json", "/data", "Map type -7 is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Read(Entry(c.type, c.name, c.location));
            FAIL() << "no failure";
        } catch (const FormatNotFoundError&) {
            FAIL() << "must be a general failure";
        } catch (const FormatServiceError&) {
            FAIL() << "must be a general failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TemplateMapTest, PathJoinsLocationAndNameWithOneSeparator) {
    EXPECT_EQ(Entry(1, "850.json", "/data/formats").FilePath(), "/data/formats/850.json");
    EXPECT_EQ(Entry(1, "850.json", "/data/formats/").FilePath(), "/data/formats/850.json");
    EXPECT_EQ(Entry(1, "x12/850.json", "/data").FilePath(), "/data/x12/850.json");
    EXPECT_EQ(Entry(1, "/elsewhere/850.json", "/data").FilePath(), "/elsewhere/850.json");
}

TEST(TemplateMapTest, ReadsTheFileBytesAsStored) {
    ScratchFolder folder;
    // A byte-order mark, CR LF and trailing blanks all stay.
    const std::string content = "\xEF\xBB\xBF{\"Messages\":{}}\r\n  ";
    folder.Write("sub/850.json", content);
    EXPECT_EQ(Read(Entry(1, "sub/850.json", folder.Path())), content);
    EXPECT_EQ(Read(Entry(1, "sub/850.json", folder.Path() + "/")), content);
    EXPECT_EQ(Read(Entry(1, "850.json", folder.Path() + "/sub")), content);
}

TEST(TemplateMapTest, AbsoluteNameIsReadWhateverTheLocation) {
    ScratchFolder folder;
    const std::string path = folder.Write("850.json", "{}");
    EXPECT_EQ(Read(Entry(1, path, "/no/such/folder")), "{}");
}

TEST(TemplateMapTest, EmptyFileYieldsNoBytes) {
    ScratchFolder folder;
    folder.Write("empty.json", "");
    EXPECT_EQ(Read(Entry(1, "empty.json", folder.Path())), "");
}

TEST(TemplateMapTest, UnreadableFileIsAGeneralFailureNamingThePath) {
    ScratchFolder folder;
    folder.Write("sub/850.json", "{}");
    for (const std::string name : {"missing.json", "sub"}) {
        SCOPED_TRACE(name);
        try {
            Read(Entry(1, name, folder.Path()));
            FAIL() << "no failure";
        } catch (const FormatNotFoundError&) {
            FAIL() << "must be a general failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(folder.Path() + "/" + name), std::string::npos) << e.what();
        }
    }
}

namespace {

// The whole message of the general failure reading entry gives.
std::string FailureOf(const TemplateMap& entry) {
    try {
        Read(entry);
    } catch (const FormatNotFoundError&) {
        return "<FormatNotFoundError>";
    } catch (const std::runtime_error& e) {
        return std::string(Rov::Uridodu::MessageOf(e));
    }
    return "<no failure>";
}

}  // namespace

// A NUL byte would end the path open(2) sees: the read must not reach the
// shorter path (which exists here). The message names the path whole, NUL
// and all (the log escapes it).
TEST(TemplateMapTest, NulByteInTheNameOrLocationIsAnUnreadableFile) {
    ScratchFolder folder;
    const std::string good = folder.Write("850.json", "{}");
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string name, location, shown;
    } cases[] = {
        {"in the name", "850.json" + nul + "junk", folder.Path(), folder.Path() + "/850.json" + nul + "junk"},
        {"in the location", "850.json", folder.Path() + nul + "x", folder.Path() + nul + "x/850.json"},
        {"in an absolute name", good + nul, "/data", good + nul},
        {"in the location beside an absolute name", good, "/data" + nul, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailureOf(Entry(1, c.name, c.location)),
                  "Cannot read the model file '" + c.shown + "': the path holds a NUL byte.");
    }
}

// A file above the bound fails before it fills memory, whether its size is
// known (a regular file, checked before reading) or not (a pipe or device
// such as /dev/zero: reading stops one byte past the bound). The pipe's
// writer stops a little past the bound, so that a reader without the bound
// fails this test instead of exhausting memory.
TEST(TemplateMapTest, FileAboveTheBoundIsRefused) {
    ScratchFolder folder;
    const std::string atBound = folder.Write("at-bound.json", "");
    const std::string above = folder.Write("above.json", "");
    // Sparse: no disk space is used.
    std::filesystem::resize_file(atBound, TemplateMap::MaxFileSize);
    std::filesystem::resize_file(above, TemplateMap::MaxFileSize + 1);
    const std::string endless = folder.Path() + "/endless.json";
    ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
    std::thread writer([&] {
        // The reader closes its end early: take EPIPE instead of SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(endless.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string block(1 << 20, '{');
        for (std::size_t sent = 0; sent <= TemplateMap::MaxFileSize + block.size();) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    // Whatever the reads do, the writer is released and joined: opening and
    // closing the reading end ends a wait in open or in write.
    struct ReleaseWriter {
        const std::string& fifo;
        std::thread& writer;
        ~ReleaseWriter() {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            writer.join();
        }
    } release{endless, writer};

    EXPECT_EQ(Read(Entry(1, "at-bound.json", folder.Path())).size(), TemplateMap::MaxFileSize);
    const std::string tooLarge = "' holds more than 67108864 bytes (64 MB), the most a format set may hold.";
    EXPECT_EQ(FailureOf(Entry(1, "above.json", folder.Path())), "The model file '" + above + tooLarge);
    EXPECT_EQ(FailureOf(Entry(1, "endless.json", folder.Path())), "The model file '" + endless + tooLarge);
}

// A FIFO nobody writes to reads as empty instead of waiting for a writer
// without end.
TEST(TemplateMapTest, FifoWithoutAWriterReadsAsEmpty) {
    ScratchFolder folder;
    const std::string fifo = folder.Path() + "/850.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] { return Read(Entry(1, "850.json", folder.Path())); });
    // The limit only bounds a hang: it leaves room for an emulated machine
    // under load.
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Release the blocked reader so that the test can end.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a FIFO without a writer blocked";
    }
    EXPECT_EQ(reading.get(), "");
}
