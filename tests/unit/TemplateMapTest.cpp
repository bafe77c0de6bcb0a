#include "formats/TemplateMap.h"

#include <gtest/gtest.h>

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
