/*
 * Checks how a map of format templates answers a fetch: a key built from the message and the model
 * or version picks a file entry, that file's bytes are the answer, and an optional second client
 * is asked when there are none. Resolver prepares the lookup table, ScratchFolder holds the files,
 * and Fetch turns the asynchronous call into text that can be compared. The last test covers the
 * helper Fetch waits on, since the failure checks here rely on exceptions coming through it.
 */
#include "formats/ModelClientMap.h"

#include <gtest/gtest.h>

#include "TemplateSourcesFixture.h"
#include "formats/AsyncHelper.h"
#include "formats/Failures.h"
#include "formats/ModelClientApi.h"

using namespace Rov::Uridodu;

namespace {

// Only fills in fields, so an entry may name a file that does not exist; the fallback test uses
// this to make a fetch fail.
TemplateMap FileEntry(const std::string& name, const std::string& location) {
    TemplateMap entry;
    entry.Type = 1;
    entry.Name = name;
    entry.Location = location;
    return entry;
}

// A resolver as the reader leaves it: entries in document order, then the
// after-reading hook.
TemplateResolver Resolver(TemplateResolver::EntriesAsWritten entries, std::string key = "") {
    TemplateResolver resolver;
    resolver.Default = std::move(key);
    resolver.MapsAsWritten = std::move(entries);
    resolver.OnDeserialized();
    return resolver;
}

std::string Fetch(const IModelClient& client, const char* version, const char* message, const char* model = "",
                  const char* agency = "ASC") {
    // Capturing by reference works because RunSync hands back the finished bytes, so the arguments
    // outlive the call.
    const FormatBytes bytes =
        AsyncHelper::RunSync([&] { return client.GetFormat("X12", agency, version, message, model); });
    // Built from the iterator range, so a zero byte would not cut the text short, and no bytes at
    // all become "".
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The arguments run version, message, model, but the message leads the key: 005010X222A1 with 837
// gives 837:005010x222a1. A model replaces the version entirely, and the colon stays even when
// both sides are empty.
TEST(TemplateResolverTest, KeyIsMessageThenModelOverVersionLowerCased) {
    struct Case {
        const char *version, *message, *model, *key;
    } cases[] = {
        {"004010", "850", "", "850:004010"},
        {"005010X222A1", "837", "", "837:005010x222a1"},
        {"004010", "850", "M1", "850:m1"},
        {"", "850", "", "850:"},
        {"", "", "", ":"},
        // Letters beyond ASCII are lower-cased too.
        {"004010", "850", "M\xC3\x9C\xC3\x89", "850:m\xC3\xBC\xC3\xA9"},
        {"\xCE\xA3\xC3\x98", "837", "", "837:\xCF\x83\xC3\xB8"},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateResolver::MakeKey(c.version, c.message, c.model), c.key);
}

// Position decides, not spelling: the reversed list holds the same two pairs and keeps the other
// value.
TEST(TemplateResolverTest, OfTwoKeysDifferingInCaseTheLaterWins) {
    const auto lowered = TemplateResolver::ToLowerKeys<int>({{"837:005010X222A1", 1}, {"837:005010x222a1", 2}});
    ASSERT_EQ(lowered.size(), 1u);
    EXPECT_EQ(lowered.at("837:005010x222a1"), 2);
    const auto reversed = TemplateResolver::ToLowerKeys<int>({{"837:005010x222a1", 2}, {"837:005010X222A1", 1}});
    EXPECT_EQ(reversed.at("837:005010x222a1"), 1);
    const auto accented = TemplateResolver::ToLowerKeys<int>({{"850:\xC3\x84", 1}, {"850:\xC3\xA4", 2}});
    ASSERT_EQ(accented.size(), 1u);
    EXPECT_EQ(accented.at("850:\xC3\xA4"), 2);
}

TEST(ModelClientMapTest, ServesTheEntryOfTheTransactionSet) {
    ScratchFolder folder;
    folder.Write("850.json", "850 bytes");
    folder.Write("837.json", "837 bytes");
    // The first 837 entry names the wrong file on purpose. If the earlier of two colliding keys
    // won, the 837 fetches below would return "850 bytes".
    const ModelClientMap client(Resolver({
        {"850:004010", FileEntry("850.json", folder.Path())},
        {"837:005010X222A1", FileEntry("850.json", folder.Path())},
        {"837:005010x222a1", FileEntry("837.json", folder.Path())},
    }));
    EXPECT_EQ(client.Fallback(), nullptr);
    // Whatever the agency and format.
    EXPECT_EQ(Fetch(client, "004010", "850", "", "GC"), "850 bytes");
    EXPECT_EQ(Fetch(client, "005010X222A1", "837"), "837 bytes");
    EXPECT_EQ(Fetch(client, "005010x222A1", "837"), "837 bytes");
    // A model takes the version's place in the key.
    EXPECT_EQ(Fetch(client, "004010", "850", "M1"), "");
    EXPECT_EQ(Fetch(client, "004010", "810"), "");
}

TEST(ModelClientMapTest, NothingFoundWithoutFallBackYieldsNoBytes) {
    ScratchFolder folder;
    folder.Write("empty.json", "");
    // Three ways of having nothing: 850 names an empty file, 810 has a null entry, and 855 is not
    // in the map.
    const ModelClientMap withEntries(Resolver({{"850:004010", FileEntry("empty.json", folder.Path())},
                                               {"810:004010", std::nullopt}}));
    EXPECT_EQ(Fetch(withEntries, "004010", "850"), "");
    EXPECT_EQ(Fetch(withEntries, "004010", "810"), "");
    EXPECT_EQ(Fetch(withEntries, "004010", "855"), "");

    TemplateResolver noMaps;  // "maps" absent or null
    noMaps.OnDeserialized();
    EXPECT_EQ(Fetch(ModelClientMap(std::move(noMaps)), "004010", "850"), "");
}

TEST(ModelClientMapTest, FallBackIsAskedOnlyWhenTheMapHasNoBytes) {
    ScratchFolder folder;
    folder.Write("850.json", "from file");
    folder.Write("empty.json", "");
    // The test keeps its own share of the recorder so that it can read the calls after the client
    // has used it.
    auto service = std::make_shared<RecordingClient>("from service");
    const ModelClientMap client(Resolver({{"850:004010", FileEntry("850.json", folder.Path())},
                                          {"855:004010", FileEntry("empty.json", folder.Path())},
                                          {"810:004010", std::nullopt},
                                          {"856:004010", FileEntry("missing.json", folder.Path())}}),
                                service);
    EXPECT_EQ(Fetch(client, "004010", "850"), "from file");
    EXPECT_EQ(Fetch(client, "004010", "855"), "from service");
    EXPECT_EQ(Fetch(client, "004010", "810"), "from service");
    EXPECT_EQ(Fetch(client, "005010X222A1", "837", "M1", "ASC"), "from service");
    // A failing entry ends the fetch without asking the service.
    EXPECT_THROW(Fetch(client, "004010", "856"), std::runtime_error);
    // 850 came from its file and 856 threw, so neither is listed. The service receives the version
    // as the caller wrote it, 005010X222A1, not the lower-cased form used in keys.
    const std::vector<std::string> expected = {"X12|ASC|004010|855|", "X12|ASC|004010|810|",
                                               "X12|ASC|005010X222A1|837|M1"};
    EXPECT_EQ(service->Calls(), expected);
}

TEST(ModelClientMapTest, SubscriptionKeyMakesTheWebServiceTheFallBack) {
    const ModelClientMap client(Resolver({}, "0123abcd"));
    // Stops here on null, so that a missing fallback is not reported as one of the wrong type.
    ASSERT_NE(client.Fallback(), nullptr);
    EXPECT_NE(dynamic_cast<const ModelClientApi*>(client.Fallback()), nullptr);
}

TEST(AsyncHelperTest, FailureReachesTheCallerUnchanged) {
    // The extra member shows up a failure that was rewrapped or sliced down to its base class.
    struct Marked : std::runtime_error {
        using std::runtime_error::runtime_error;
        int mark = 7;
    };
    try {
        AsyncHelper::RunSync([]() -> std::future<FormatBytes> {
            // A deferred task runs when its future is first waited on, so the throw happens inside
            // RunSync's wait and not while the future is being made.
            return std::async(std::launch::deferred, []() -> FormatBytes { throw Marked("inner"); });
        });
        FAIL() << "no failure";
    } catch (const Marked& e) {
        EXPECT_STREQ(e.what(), "inner");
        EXPECT_EQ(e.mark, 7);
    }
}
