/*
 * Reads JSON map documents into a TemplateResolver and checks what is accepted, what is refused
 * and which of several duplicates counts. Most tests go through ReadMap, which turns text into the
 * byte span the reader takes, and look entries up through EntryAt. The last test follows the whole
 * path: the resolver is moved into a ModelClientMap, whose GetFormat finds an entry and yields the
 * bytes of the file it names.
 */
#include "formats/TemplateResolverContext.h"

#include <gtest/gtest.h>

#include <string>

#include "TemplateSourcesFixture.h"
#include "formats/AsyncHelper.h"
#include "formats/Failures.h"
#include "formats/JsonReader.h"
#include "formats/ModelClientMap.h"

using namespace Rov::Uridodu;

namespace {

// The result is empty when the document is a JSON null. A malformed document throws JsonError
// instead, so callers must tell the two apart.
std::optional<TemplateResolver> ReadMap(std::string_view document) {
    return TemplateResolverContext::Default().ReadTemplateResolver(
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
}

// The key is a plain pointer: a reference returned from a call that took a
// temporary string would look dangling to the compiler.
const TemplateMap& EntryAt(const TemplateResolver& resolver, const char* key) {
    // An absent key makes at() throw, and Maps itself must be set, which is why tests assert it
    // before calling this.
    const auto& entry = resolver.Maps->at(key);
    // An entry may be present yet null, as "810:004010": null is below. Throwing here gives a
    // readable test failure instead of a dereference of nothing.
    if (!entry) throw std::logic_error(std::string("null entry under ") + key);
    return *entry;
}

}  // namespace

TEST(TemplateResolverContextTest, ReadsDefaultAndEntries) {
    const auto resolver = ReadMap(R"({
        "default": "0123abcd",
        "maps": {
            "850:004010": {"type": 1, "name": "850.json", "location": "/data/formats"},
            "837:005010X222A1": {"type": 1, "name": "837.json", "location": "/data/formats"},
            "810:004010": null,
            "855:004010": {"name": null, "location": null},
            "856:004010": {}
        }})");
    ASSERT_TRUE(resolver && resolver->Maps);
    EXPECT_EQ(resolver->Default, "0123abcd");
    EXPECT_FALSE(resolver->MapsAsWritten);
    // The null entry counts too: its key is kept with no value.
    EXPECT_EQ(resolver->Maps->size(), 5u);
    const TemplateMap& entry850 = EntryAt(*resolver, "850:004010");
    EXPECT_EQ(entry850.Type, 1);
    EXPECT_EQ(entry850.Name, "850.json");
    EXPECT_EQ(entry850.Location, "/data/formats");
    // The document writes this key with capitals, X222A1, but it is looked up in lower case.
    EXPECT_EQ(EntryAt(*resolver, "837:005010x222a1").Name, "837.json");
    EXPECT_FALSE(resolver->Maps->at("810:004010"));
    // A null name or location reads the same as one left out: both give an empty string, and a
    // missing type gives 0.
    for (const char* key : {"855:004010", "856:004010"}) {
        const TemplateMap& empty = EntryAt(*resolver, key);
        EXPECT_EQ(empty.Type, 0);
        EXPECT_EQ(empty.Name, "");
        EXPECT_EQ(empty.Location, "");
    }
}

TEST(TemplateResolverContextTest, PropertyNamesIgnoreCaseAndUnknownOnesAreSkipped) {
    // Unknown properties are skipped with everything inside them. The "maps" nested in "extra"
    // does not replace the real one, and the string under "other"'s "type" raises no type error.
    const auto resolver = ReadMap(R"({"extra": [1, {"maps": 2}, "x"], "DEFAULT": "k", "Maps": {
        "850:004010": {"TYPE": 1, "Name": "a.json", "LoCaTiOn": "/x", "other": {"type": "no"}}},
        "more": null})");
    ASSERT_TRUE(resolver && resolver->Maps);
    EXPECT_EQ(resolver->Default, "k");
    const TemplateMap& entry = EntryAt(*resolver, "850:004010");
    EXPECT_EQ(entry.Type, 1);
    EXPECT_EQ(entry.Name, "a.json");
    EXPECT_EQ(entry.Location, "/x");
}

TEST(TemplateResolverContextTest, LaterValueWins) {
    // Duplicates are tried at three levels: top-level properties whose names differ in case, whole
    // entries whose keys differ in case, and a property repeated inside one entry.
    const auto resolver = ReadMap(R"({"default": "first", "maps": {"850:1": {"name": "old"}},
        "Default": "second", "maps": {
            "837:A": {"name": "upper", "name": "upper2"},
            "837:a": {"name": "lower"},
            "810:x": {"name": "one"}, "810:X": {"name": "two"}, "810:x": {"name": "three"}}})");
    ASSERT_TRUE(resolver && resolver->Maps);
    EXPECT_EQ(resolver->Default, "second");
    // The second "maps" replaced the first one whole.
    EXPECT_EQ(resolver->Maps->count("850:1"), 0u);
    // Both spellings end up under one lower-case key, and the entry written later, "lower",
    // replaces "upper2".
    EXPECT_EQ(EntryAt(*resolver, "837:a").Name, "lower");
    // A key written again keeps its first place, so the differently cased
    // key written between the two stays the later one.
    EXPECT_EQ(EntryAt(*resolver, "810:x").Name, "two");
}

TEST(TemplateResolverContextTest, NullsAndAbsentParts) {
    // A null document gives no resolver at all, even with white space around it, whereas {} gives
    // a resolver with an empty default and no maps.
    EXPECT_FALSE(ReadMap("null"));
    EXPECT_FALSE(ReadMap(" \r\n\tnull \n"));

    const auto empty = ReadMap("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Default, "");
    EXPECT_FALSE(empty->Maps);

    // Null is allowed for both top-level properties and means the same as leaving them out.
    const auto nulls = ReadMap(R"({"default": null, "maps": null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->Default, "");
    EXPECT_FALSE(nulls->Maps);
}

TEST(TemplateResolverContextTest, RefusesDocumentsBreakingTheRules) {
    // The rows cover strict JSON syntax (no byte-order mark, trailing comma, comment or second
    // value) and then wrong kinds of value. A type must be written as a plain 32-bit integer, so
    // 1.0 and 1e0 are refused although they equal 1. Null is refused for type, though name and
    // location accept it.
    const char* documents[] = {
        "",
        "\xEF\xBB\xBF{}",
        "[]",
        "\"map\"",
        "{} {}",
        "null null",
        "{\"maps\": {}, }",
        "{/* comment */}",
        R"({"maps": {"850:1": {"type": "1"}}})",
        R"({"maps": {"850:1": {"type": 1.0}}})",
        R"({"maps": {"850:1": {"type": 1e0}}})",
        R"({"maps": {"850:1": {"type": null}}})",
        R"({"maps": {"850:1": {"type": 2147483648}}})",
        R"({"maps": {"850:1": {"name": 5}}})",
        R"({"maps": {"850:1": {"location": []}}})",
        R"({"maps": {"850:1": []}})",
        R"({"maps": {"850:1": "850.json"}})",
        R"({"maps": []})",
        R"({"default": 5})",
        R"({"default": {"key": "secret"}})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        EXPECT_THROW(ReadMap(document), JsonError);
    }
}

TEST(TemplateResolverContextTest, FailureDoesNotQuoteTheDocument) {
    try {
        // The same marker stands in a valid place and in the one that fails, so neither value may
        // leak into the error text.
        ReadMap(R"({"default": "5ec7e7k3y", "maps": {"850:1": {"type": "5ec7e7k3y"}}})");
        FAIL() << "no failure";
    } catch (const JsonError& e) {
        EXPECT_EQ(std::string(e.what()).find("5ec7e7k3y"), std::string::npos) << e.what();
    }
}

TEST(TemplateResolverContextTest, TypeLimitsAreAccepted) {
    // These are the two ends of the 32-bit range; 2147483648, one past the upper end, is among the
    // refused documents above.
    const auto resolver = ReadMap(R"({"maps": {"a:1": {"type": -2147483648}, "b:1": {"type": 2147483647}}})");
    ASSERT_TRUE(resolver && resolver->Maps);
    EXPECT_EQ(EntryAt(*resolver, "a:1").Type, INT32_MIN);
    EXPECT_EQ(EntryAt(*resolver, "b:1").Type, INT32_MAX);
}

// From the document's bytes to a file's bytes, as set_map and the parser use
// the pieces.
TEST(TemplateResolverContextTest, MapDocumentServesFiles) {
    // Must outlive every fetch below, because its destructor deletes the files.
    ScratchFolder folder;
    folder.Write("formats/850.json", "{\"850\":1}");
    folder.Write("formats/empty.json", "");
    // The folder path is spliced in unescaped, so it must hold no quote or backslash. One location
    // ends in a slash and one does not; both must work.
    const std::string document = R"({"maps": {
        "850:004010": {"type": 1, "name": "850.json", "location": ")" + folder.Path() + R"(/formats"},
        "855:004010": {"type": 1, "name": "empty.json", "location": ")" + folder.Path() + R"(/formats/"},
        "856:004010": {"type": 1, "name": "gone.json", "location": ")" + folder.Path() + R"("},
        "810:004010": {"type": 2, "name": "810.json", "location": "/x"}}})";
    auto resolver = ReadMap(document);
    ASSERT_TRUE(resolver);
    // The resolver is moved from here and must not be used afterwards.
    const ModelClientMap client(std::move(*resolver));
    EXPECT_EQ(client.Fallback(), nullptr);
    // Version 004010 is fixed, so the message alone picks the entry: "850" leads to the key
    // "850:004010".
    auto fetch = [&](const char* message) {
        const FormatBytes bytes =
            AsyncHelper::RunSync([&] { return client.GetFormat("X12", "ASC", "004010", message, ""); });
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(fetch("850"), "{\"850\":1}");
    EXPECT_EQ(fetch("855"), "");
    // A message without an entry yields no bytes rather than a failure, so it looks the same as
    // the empty file behind 855.
    EXPECT_EQ(fetch("999"), "");
    try {
        fetch("810");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Map type 2 is not supported.");
    }
    // Here the entry exists but its file does not, which is a failure and not an empty answer.
    EXPECT_THROW(fetch("856"), std::runtime_error);
}
