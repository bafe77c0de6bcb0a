#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "AckText.h"
#include "HostLibrary.h"
#include "JsonChecks.h"

// The roads back from JSON (build, merge) and the split, through the
// exported functions as a host calls them.

namespace {

// Every X12 fixture of the project.
std::vector<std::string> X12Fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(X12TOOLS_TEST_DATA))
        if (entry.path().extension() == ".x12") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What follows each segment terminator of a fixture: its line end.
std::string LineEnd(const std::string& x12) {
    const std::size_t at = x12.find('~');
    if (at + 2 < x12.size() && x12.compare(at + 1, 2, "\r\n") == 0) return "\r\n";
    if (at + 1 < x12.size() && x12[at + 1] == '\n') return "\n";
    return "";
}

class Roads : public FixtureMapTest {
protected:

    // The error codes a mode-2 parse of the text reports.
    std::vector<int> ValidationCodes(const std::string& x12) {
        int total = 0, jsonLength = 0;
        EXPECT_EQ(x.Parse(Bytes(x12), Length(x12), 2, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  X12TOOLS_BUFFER_TOO_SMALL);
        std::string output(static_cast<std::size_t>(total), '\0');
        EXPECT_EQ(x.Parse(Bytes(x12), Length(x12), 2, nullptr, 0, reinterpret_cast<std::uint8_t*>(output.data()),
                          total, &total, &jsonLength),
                  X12TOOLS_OK);
        rapidjson::Document result;
        result.Parse(output.c_str() + jsonLength);
        std::vector<int> codes;
        if (result.HasParseError() || !result.IsObject() || !result.HasMember("errors")) return {-1};
        for (const auto& error : result["errors"].GetArray()) codes.push_back(error["code"].GetInt());
        return codes;
    }

    // A mode-1 parse in one call, into room for a JSON many times the
    // input's size: its status, and the JSON when that is 0.
    int ParseOnce(const std::string& x12, std::string& json) {
        json.assign(x12.size() * 16 + 4096, '\0');
        int total = 0, jsonLength = 0;
        int status = x.Parse(Bytes(x12), Length(x12), 1, nullptr, 0, reinterpret_cast<std::uint8_t*>(json.data()),
                             Length(json), &total, &jsonLength);
        if (status == X12TOOLS_OK) json.resize(static_cast<std::size_t>(total));
        else if (status == X12TOOLS_BUFFER_TOO_SMALL) {
            json = ParseJson(x12);
            status = X12TOOLS_OK;
        }
        return status;
    }

    std::string ParseJson(const std::string& x12) {
        int total = 0, jsonLength = 0;
        EXPECT_EQ(x.Parse(Bytes(x12), Length(x12), 1, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  X12TOOLS_BUFFER_TOO_SMALL);
        std::string json(static_cast<std::size_t>(total), '\0');
        EXPECT_EQ(x.Parse(Bytes(x12), Length(x12), 1, nullptr, 0, reinterpret_cast<std::uint8_t*>(json.data()), total,
                          &total, &jsonLength),
                  X12TOOLS_OK);
        return json;
    }

    struct Built {
        int status = -1;
        int written = -1;
        std::string x12;
    };
    // Asks for the size, then builds into a buffer of exactly that size.
    Built Build(const std::string& json, const char* postfix) {
        Built b;
        b.status = x.Build(Bytes(json), Length(json), postfix, nullptr, 0, &b.written);
        if (b.status != X12TOOLS_BUFFER_TOO_SMALL) return b;
        std::string buffer(static_cast<std::size_t>(b.written) + 1, '#');
        b.status = x.Build(Bytes(json), Length(json), postfix, reinterpret_cast<std::uint8_t*>(buffer.data()),
                           b.written, &b.written);
        EXPECT_EQ(buffer.back(), '#') << "a byte past *written was written";
        buffer.pop_back();
        b.x12 = buffer;
        return b;
    }

    // Takes the pending result of the size announced.
    std::string TakeResult(int size) {
        std::string result(static_cast<std::size_t>(size), '\0');
        EXPECT_EQ(x.GetResult(reinterpret_cast<std::uint8_t*>(result.data()), size), X12TOOLS_OK);
        return result;
    }

    // Every segment of a merge, in order; the status that ended it.
    int MergeAll(const std::string& json, std::vector<std::string>& segments) {
        int status = x.StartMerge(Bytes(json), Length(json));
        if (status != X12TOOLS_OK) return status;
        for (;;) {
            int length = -1;
            status = x.Merge(&length);
            if (status != X12TOOLS_OK || length == 0) return status;
            segments.push_back(TakeResult(length));
        }
    }

    bool BuildsBackOrRefuses(const rapidjson::Document& document, bool normalised);

    struct SplitRun {
        int status = -1;
        std::vector<std::string> parts;
        std::string final;
        int jsonLength = -1;
    };
    SplitRun SplitAll(const std::string& x12, const std::string& config, int mode = X12TOOLS_MODE_PARSE) {
        SplitRun r;
        r.status = x.StartSplit(Bytes(x12), Length(x12), mode, Bytes(config), Length(config));
        for (int guard = 0; r.status == X12TOOLS_OK && guard < 100000; ++guard) {
            int total = -1, jsonLength = -1;
            std::uint8_t done = 7;
            r.status = x.Split(&total, &jsonLength, &done);
            if (r.status != X12TOOLS_OK) break;
            EXPECT_GT(total, 0);
            const std::string result = TakeResult(total);
            if (done == 1) {
                r.final = result;
                r.jsonLength = jsonLength;
                break;
            }
            EXPECT_EQ(done, 0);
            EXPECT_EQ(jsonLength, 0);
            r.parts.push_back(result);
        }
        return r;
    }
};

// Removes each part, in order, from the unsplit document (with the comma
// that joined it to a neighbour); what remains must be the final document.
// So parts and final document together hold the whole unsplit parse, in
// order, and each part is one whole piece of it.
void ExpectPartsCoverTheDocument(const std::string& unsplit, const std::vector<std::string>& parts,
                                 const std::string& final) {
    std::string rest = unsplit;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const std::string& part = parts[i];
        ASSERT_FALSE(part.empty());
        EXPECT_EQ(X12ToolsTesting::JsonProblem(part), std::nullopt);
        EXPECT_EQ(part.front(), '{');
        EXPECT_EQ(part.back(), '}');
        const std::size_t at = rest.find(part, cursor);
        ASSERT_NE(at, std::string::npos) << part;
        if (at > 0 && rest[at - 1] == ',') {
            rest.erase(at - 1, part.size() + 1);
            cursor = at - 1;
        } else {
            rest.erase(at, part.size() + (at + part.size() < rest.size() && rest[at + part.size()] == ',' ? 1 : 0));
            cursor = at;
        }
    }
    EXPECT_EQ(rest, final);
    EXPECT_EQ(X12ToolsTesting::JsonProblem(final), std::nullopt);
}

}  // namespace

// parse then build gives the input back byte for byte, with the postfix of
// its line ends; merge gives the same segments one per call.
TEST_F(Roads, ParseThenBuildGivesTheInputBack) {
    const auto fixtures = X12Fixtures();
    ASSERT_GE(fixtures.size(), 5u);
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        const std::string x12 = Fixture(name);
        const std::string json = ParseJson(x12);
        const std::string postfix = LineEnd(x12);
        const Built built = Build(json, postfix.c_str());
        EXPECT_EQ(built.status, X12TOOLS_OK);
        EXPECT_EQ(built.x12, x12);
        EXPECT_EQ(built.written, Length(x12));

        const Built bare = Build(json, nullptr);
        std::vector<std::string> segments;
        EXPECT_EQ(MergeAll(json, segments), X12TOOLS_OK);
        std::string joined, withPostfix;
        for (const std::string& segment : segments) {
            joined += segment;
            withPostfix += segment + postfix;
        }
        EXPECT_EQ(joined, bare.x12);
        EXPECT_EQ(withPostfix, x12);
        // Read back, the built text parses to the same JSON.
        EXPECT_EQ(ParseJson(bare.x12), json);
    }
}

// What parse accepts, and a validating parse finds no error in, builds back
// to the same bytes: a delimiter stops a value only where reading the X12
// back would cut it there, and any one character the reader takes as a
// delimiter is one for build too.
TEST_F(Roads, WhatParseAcceptsBuildsBack) {
    const auto with = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    const std::string po = Fixture("850_sample.x12");  // version 00401: no repetition separator
    const std::string asn = Fixture("856_sample.x12");  // version 00501: repetition separator ^
    const std::string outside = "\xF0\x9F\x98\x80";     // U+1F600
    const struct {
        const char* what;
        std::string x12;
        std::vector<int> codes;  // of a validating parse
    } cases[] = {
        {"a component separator in a simple element", with(po, "*PO-1001*", "*PO:1001*"), {}},
        {"a component separator in a simple element, with a repetition separator",
         with(asn, "REF*BM*BOL445566", "REF*BM*BOL:445566"), {}},
        // The envelope's values are never read as repetitions.
        {"a repetition separator in a value of GS", with(asn, "GS*SH*", "GS*S^H*"), {}},
        {"an element separator outside the BMP", with(po, "*", outside), {}},
        {"a segment terminator outside the BMP", with(po, "~", outside), {}},
        // ISA16 is one character long, but two UTF-16 units: the validator
        // counts lengths in those. The reader takes it, and so does build.
        {"a component separator outside the BMP", with(po, ":", outside), {427}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.x12 != po && c.x12 != asn);  // the variant was made
        EXPECT_EQ(ValidationCodes(c.x12), c.codes);
        const std::string json = ParseJson(c.x12);
        const Built built = Build(json, "\n");
        EXPECT_EQ(built.status, X12TOOLS_OK);
        EXPECT_EQ(built.x12, c.x12);
        std::vector<std::string> segments;
        EXPECT_EQ(MergeAll(json, segments), X12TOOLS_OK);
        std::string merged;
        for (const std::string& segment : segments) merged += segment + "\n";
        EXPECT_EQ(merged, c.x12);
    }
}

TEST_F(Roads, BuildArgumentsAndSizes) {
    const std::string json = ParseJson(Fixture("850_sample.x12"));
    int written = -7;
    std::uint8_t out[4];
    EXPECT_EQ(x.Build(nullptr, 5, nullptr, out, 4, &written), X12TOOLS_INPUT_INVALID);
    EXPECT_EQ(x.Build(Bytes(json), 0, nullptr, out, 4, &written), X12TOOLS_INPUT_INVALID);
    EXPECT_EQ(x.Build(Bytes(json), Length(json), nullptr, out, -1, &written), X12TOOLS_CAPACITY_NEGATIVE);
    EXPECT_EQ(x.Build(Bytes(json), Length(json), nullptr, out, 4, nullptr), X12TOOLS_OUTPUT_NULL);
    EXPECT_EQ(written, -7);

    EXPECT_EQ(x.Build(Bytes(json), Length(json), nullptr, nullptr, 0, &written), X12TOOLS_BUFFER_TOO_SMALL);
    EXPECT_GT(written, 0);
    EXPECT_EQ(x.Build(Bytes(json), Length(json), nullptr, nullptr, written, &written), X12TOOLS_OUTPUT_NULL);
    EXPECT_EQ(Build(json, nullptr).x12, Build(json, "").x12);
    const std::string crlf = Build(json, "\r\n").x12;
    EXPECT_EQ(crlf.find("~\r\nGS*"), crlf.find('~'));

    // Documents the writer refuses.
    for (const std::string& bad : {std::string("{}"), std::string("[{\"SegmentDelimiter\":\"~\"}]"),
                                  json.substr(0, json.size() / 2), json + "x"}) {
        written = -7;
        EXPECT_EQ(x.Build(Bytes(bad), Length(bad), nullptr, nullptr, 0, &written), X12TOOLS_UNEXPECTED_ERROR);
    }
}

TEST_F(Roads, MergeProtocol) {
    const std::string json = ParseJson(Fixture("856_sample.x12"));
    int length = -7;
    EXPECT_EQ(x.Merge(&length), X12TOOLS_MERGE_NOT_STARTED);
    EXPECT_EQ(x.StartMerge(nullptr, 3), X12TOOLS_INPUT_INVALID);
    EXPECT_EQ(x.StartMerge(Bytes(json), 0), X12TOOLS_INPUT_INVALID);
    ASSERT_EQ(x.StartMerge(Bytes(json), Length(json)), X12TOOLS_OK);
    EXPECT_EQ(x.Merge(nullptr), X12TOOLS_OUTPUT_NULL);
    ASSERT_EQ(x.Merge(&length), X12TOOLS_OK);
    EXPECT_EQ(TakeResult(length).substr(0, 4), "ISA*");

    // A head without delimiters is refused and the merge in progress goes on.
    const std::string headless = R"([{"ISA":{}}])";
    EXPECT_EQ(x.StartMerge(Bytes(headless), Length(headless)), X12TOOLS_UNEXPECTED_ERROR);
    ASSERT_EQ(x.Merge(&length), X12TOOLS_OK);
    EXPECT_EQ(TakeResult(length).substr(0, 3), "GS*");
    while (x.Merge(&length) == X12TOOLS_OK && length > 0) TakeResult(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(x.Merge(&length), X12TOOLS_MERGE_NOT_STARTED);

}

// A failed merge step is answered again on every later call, without
// reading on, until a new merge starts.
TEST_F(Roads, MergeFailureStays) {
    std::string json = ParseJson(Fixture("850_sample.x12"));
    const std::string value = "\"PO-1001\"";
    json.replace(json.find(value), value.size(), "\"PO*1001\"");
    ASSERT_EQ(x.StartMerge(Bytes(json), Length(json)), X12TOOLS_OK);
    int length = -1, segments = 0, status = X12TOOLS_OK;
    while ((status = x.Merge(&length)) == X12TOOLS_OK && length > 0) {
        TakeResult(length);
        ++segments;
    }
    EXPECT_EQ(status, X12TOOLS_UNEXPECTED_ERROR);
    EXPECT_EQ(segments, 3);  // ISA, GS, ST
    EXPECT_EQ(length, 0);
    for (int i = 0; i < 3; ++i) {
        length = -1;
        EXPECT_EQ(x.Merge(&length), X12TOOLS_UNEXPECTED_ERROR);
        EXPECT_EQ(length, 0);
    }
    const std::string good = ParseJson(Fixture("850_sample.x12"));
    ASSERT_EQ(x.StartMerge(Bytes(good), Length(good)), X12TOOLS_OK);
    ASSERT_EQ(x.Merge(&length), X12TOOLS_OK);
    EXPECT_EQ(TakeResult(length).substr(0, 4), "ISA*");
}

namespace {

// The value of element 1 (the count) of the trailer `tag` of an object of
// the data JSON; "<none>" when it lacks the trailer or the member.
std::string TrailerCount(const rapidjson::Value& object, const char* tag) {
    const auto trailer = object.FindMember(tag);
    if (trailer == object.MemberEnd() || !trailer->value.IsObject()) return "<none>";
    for (const auto& member : trailer->value.GetObject()) {
        const std::string name = member.name.GetString();
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "_1") == 0 && member.value.IsString())
            return member.value.GetString();
    }
    return "<none>";
}

// The counts of a data JSON document, in document order.
struct Counts {
    std::vector<std::string> Sets;        // SE01 of each transaction set
    std::vector<std::string> Groups;      // GE01 of each group
    std::vector<std::string> Interchanges;  // IEA01 of each interchange
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    auto list = [&](const std::vector<std::string>& values) {
        out << "{";
        for (const std::string& v : values) out << " " << v;
        out << " }";
    };
    out << "SE01 ";
    list(c.Sets);
    out << " GE01 ";
    list(c.Groups);
    out << " IEA01 ";
    list(c.Interchanges);
    return out;
}

Counts CountsOf(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    Counts counts;
    if (document.HasParseError() || !document.IsArray()) return counts;
    for (const auto& interchange : document.GetArray()) {
        for (const auto& group : interchange["Groups"].GetArray()) {
            if (!group.HasMember("Transactions")) continue;
            for (const auto& set : group["Transactions"].GetArray()) counts.Sets.push_back(TrailerCount(set, "SE"));
            counts.Groups.push_back(TrailerCount(group, "GE"));
        }
        counts.Interchanges.push_back(TrailerCount(interchange, "IEA"));
    }
    return counts;
}

std::string Serialized(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void Erase(rapidjson::Document& d, const char* pointer) {
    ASSERT_TRUE(rapidjson::Pointer(pointer).Erase(d)) << pointer;
}

void SetText(rapidjson::Document& d, const char* pointer, const char* text) {
    ASSERT_NE(rapidjson::Pointer(pointer).Get(d), nullptr) << pointer;
    rapidjson::Pointer(pointer).Set(d, text);
}

}  // namespace

// A host edits the parsed JSON before building it back: the trailers'
// counts of the X12 are the true ones, whatever the JSON says, so the built
// text reads back with counts that match what it holds; merge, one segment
// per call, writes the same bytes.
TEST_F(Roads, EditedDocumentsBuildWithTrueCounts) {
    using Edit = std::function<void(rapidjson::Document&)>;
    struct Case {
        const char* what;
        const char* fixture;
        Edit edit;
        Counts counts;  // read back from the built X12
    };
    const std::vector<Case> cases = {
        {"as parsed", "850_sample.x12", [](rapidjson::Document&) {}, {{"16", "14"}, {"2"}, {"1"}}},
        {"a transaction set removed", "850_sample.x12",
         [](rapidjson::Document& d) { Erase(d, "/0/Groups/0/Transactions/0"); }, {{"14"}, {"1"}, {"1"}}},
        {"a transaction set copied", "850_sample.x12",
         [](rapidjson::Document& d) {
             rapidjson::Value& sets = *rapidjson::Pointer("/0/Groups/0/Transactions").Get(d);
             rapidjson::Value copy(sets[0], d.GetAllocator());
             sets.PushBack(copy, d.GetAllocator());
             // A control number of its own, as a receiver requires.
             SetText(d, "/0/Groups/0/Transactions/2/ST/TransactionSetControlNumber_2", "0003");
             SetText(d, "/0/Groups/0/Transactions/2/SE/TransactionSetControlNumber_2", "0003");
         },
         {{"16", "14", "16"}, {"3"}, {"1"}}},
        {"a segment removed", "850_sample.x12",
         [](rapidjson::Document& d) { Erase(d, "/0/Groups/0/Transactions/0/DTM"); }, {{"15", "14"}, {"2"}, {"1"}}},
        {"a loop removed", "850_sample.x12",
         [](rapidjson::Document& d) { Erase(d, "/0/Groups/0/Transactions/1/PartyLoop/1"); },
         {{"16", "12"}, {"2"}, {"1"}}},
        {"a segment added", "850_sample.x12",
         [](rapidjson::Document& d) {
             rapidjson::Value reference(rapidjson::kObjectType);
             reference.AddMember("ReferenceIdentificationQualifier_1", "ZZ", d.GetAllocator());
             reference.AddMember("ReferenceIdentification_2", "ADDED", d.GetAllocator());
             rapidjson::Pointer("/0/Groups/0/Transactions/1/REF").Get(d)->PushBack(reference, d.GetAllocator());
         },
         {{"16", "15"}, {"2"}, {"1"}}},
        {"a group removed", "mixed_sample.x12", [](rapidjson::Document& d) { Erase(d, "/0/Groups/0"); },
         {{"26"}, {"1"}, {"1"}}},
        {"counts wrong in the JSON", "850_sample.x12",
         [](rapidjson::Document& d) {
             SetText(d, "/0/Groups/0/Transactions/0/SE/NumberOfIncludedSegments_1", "999");
             SetText(d, "/0/Groups/0/Transactions/1/SE/NumberOfIncludedSegments_1", "not a number");
             SetText(d, "/0/Groups/0/GE/NumberOfIncludedSets_1", "-1");
             SetText(d, "/0/IEA/NumberOfIncludedGroups_1", "");
         },
         {{"16", "14"}, {"2"}, {"1"}}},
        {"count members missing", "mixed_sample.x12",
         [](rapidjson::Document& d) {
             Erase(d, "/0/Groups/0/Transactions/0/SE/NumberOfIncludedSegments_1");
             Erase(d, "/0/Groups/1/GE/NumberOfIncludedSets_1");
             Erase(d, "/0/IEA/NumberOfIncludedGroups_1");
         },
         {{"14", "26"}, {"1", "1"}, {"2"}}},
        {"count members last in their trailers", "850_sample.x12",
         [](rapidjson::Document& d) {
             rapidjson::Value& se = *rapidjson::Pointer("/0/Groups/0/Transactions/0/SE").Get(d);
             rapidjson::Value count(se["NumberOfIncludedSegments_1"], d.GetAllocator());
             se.EraseMember("NumberOfIncludedSegments_1");
             se.AddMember("NumberOfIncludedSegments_1", count, d.GetAllocator());
         },
         {{"16", "14"}, {"2"}, {"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.fixture);
        rapidjson::Document document;
        document.Parse(ParseJson(Fixture(c.fixture)).c_str());
        ASSERT_FALSE(document.HasParseError());
        c.edit(document);
        if (HasFatalFailure()) return;
        const std::string json = Serialized(document);

        const Built built = Build(json, "\n");
        ASSERT_EQ(built.status, X12TOOLS_OK);
        std::vector<std::string> segments;
        ASSERT_EQ(MergeAll(json, segments), X12TOOLS_OK);
        std::string merged;
        for (const std::string& segment : segments) merged += segment + "\n";
        EXPECT_EQ(merged, built.x12);

        EXPECT_EQ(CountsOf(ParseJson(built.x12)), c.counts) << built.x12;
        // A receiver validating the text finds its counts and control
        // structure sound: trailers missing, control numbers that disagree
        // or repeat, counts of segments, sets and groups.
        const std::vector<int> countAndControlCodes = {202, 203, 204, 207, 208, 303, 304, 305,
                                                       306, 401, 421, 422, 423, 425};
        for (const int code : ValidationCodes(built.x12))
            EXPECT_EQ(std::count(countAndControlCodes.begin(), countAndControlCodes.end(), code), 0)
                << "error " << code << " in\n" << built.x12;
    }
}

namespace {

// The JSON pointers of the arrays outside any segment: the document, each
// "Groups" and "Transactions", and the runs of loops and segments in a
// transaction set. A member whose name (up to its first "_") has at most
// three characters is a segment, as build reads it.
void ArraysOutsideSegments(const rapidjson::Value& value, const std::string& at, std::vector<std::string>& found) {
    if (value.IsArray()) {
        found.push_back(at);
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            ArraysOutsideSegments(value[i], at + "/" + std::to_string(i), found);
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            const std::string name = member.name.GetString();
            if (name.substr(0, name.find('_')).size() > 3) ArraysOutsideSegments(member.value, at + "/" + name, found);
            else if (member.value.IsArray()) found.push_back(at + "/" + name);  // a run of segments
        }
    }
}

// The document without its "Model" members, whose values build passes over.
void WithoutModels(rapidjson::Value& value) {
    if (value.IsArray()) {
        for (auto& item : value.GetArray()) WithoutModels(item);
    } else if (value.IsObject()) {
        value.EraseMember("Model");
        for (auto& member : value.GetObject()) WithoutModels(member.value);
    }
}

rapidjson::Value ValueOf(const std::string& json, rapidjson::Document::AllocatorType& allocator) {
    rapidjson::Document parsed;
    parsed.Parse(json.c_str(), json.size());
    return rapidjson::Value(parsed, allocator);
}

// A member whose name (up to its first "_") has at most three characters
// is a segment, as build reads it.
std::string TagOf(const std::string& name) { return name.substr(0, name.find('_')); }
bool IsSegmentName(const std::string& name) { return TagOf(name).size() <= 3; }

const std::vector<std::string> kEnvelopeTags = {"ISA", "GS", "GE", "IEA", "ST", "SE", "TA1"};
// Tags a reader takes for ST, SE and GS, in other letter cases.
const std::vector<std::string> kOtherCaseTags = {"st", "St", "sT", "se", "Gs"};
bool IsEnvelopeTag(const std::string& tag) {
    return std::find(kEnvelopeTags.begin(), kEnvelopeTags.end(), tag) != kEnvelopeTags.end();
}

// The JSON pointers of the objects outside any segment, in document order:
// interchanges, groups, transaction sets, TA1 objects, loop occurrences.
void ObjectsOutsideSegments(const rapidjson::Value& value, const std::string& at, std::vector<std::string>& found) {
    if (value.IsArray()) {
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            ObjectsOutsideSegments(value[i], at + "/" + std::to_string(i), found);
    } else if (value.IsObject()) {
        found.push_back(at);
        for (const auto& member : value.GetObject())
            if (!IsSegmentName(member.name.GetString()))
                ObjectsOutsideSegments(member.value, at + "/" + member.name.GetString(), found);
    }
}

using Members = std::vector<std::pair<std::string, rapidjson::Value>>;

// Takes the members of the object at `pointer` out, lets `change` rearrange
// them, and puts them back in that order under those names.
void Rearrange(rapidjson::Document& d, const std::string& pointer, const std::function<void(Members&)>& change) {
    rapidjson::Value& object = *rapidjson::Pointer(pointer.c_str()).Get(d);
    Members members;
    for (auto& member : object.GetObject())
        members.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                             std::move(member.value));
    object.RemoveAllMembers();
    change(members);
    for (auto& [name, value] : members)
        object.AddMember(rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), d.GetAllocator()),
                         value, d.GetAllocator());
}

// `tag`, or with the first free suffix "_2", "_3" ... when another member
// has that name, as parse names them.
std::string FreeName(const Members& members, const std::string& tag) {
    const auto taken = [&](const std::string& name) {
        return std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
    };
    std::string name = tag;
    for (int suffix = 2; taken(name); ++suffix) name = tag + "_" + std::to_string(suffix);
    return name;
}

// A segment's elements and components named by their positions alone,
// without the count of a trailer.
void NormaliseSegment(rapidjson::Value& segment, const std::string& tag,
                      rapidjson::Document::AllocatorType& allocator) {
    if (!segment.IsObject()) return;
    const bool trailer = tag == "SE" || tag == "GE" || tag == "IEA";
    for (auto member = segment.MemberBegin(); member != segment.MemberEnd();) {
        const std::string name = member->name.GetString();
        const std::string position = name.substr(name.find('_') + 1);
        if (trailer && position == "1") {
            member = segment.EraseMember(member);
            continue;
        }
        member->name.SetString(position.c_str(), allocator);
        if (member->value.IsObject()) NormaliseSegment(member->value, "", allocator);
        if (member->value.IsArray())
            for (auto& item : member->value.GetArray()) NormaliseSegment(item, "", allocator);
        ++member;
    }
}

// The data JSON as build and parse both keep it: no "Model" (build passes
// it over), no trailer counts (build writes the true ones), no empty arrays
// (parse writes "Groups" and "Transactions" even when they hold nothing),
// elements and components named by their positions alone (a segment
// renamed reads back under its template's element names). Adds the tags of
// the segments to `tags` in document order, which object equality leaves
// aside.
void Normalise(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator,
               std::vector<std::string>& tags) {
    if (value.IsArray()) {
        for (auto& item : value.GetArray()) Normalise(item, allocator, tags);
        return;
    }
    if (!value.IsObject()) return;
    value.EraseMember("Model");
    for (auto member = value.MemberBegin(); member != value.MemberEnd();) {
        const std::string name = member->name.GetString();
        if (member->value.IsArray() && member->value.Empty()) {
            member = value.EraseMember(member);
            continue;
        }
        if (!IsSegmentName(name)) {
            Normalise(member->value, allocator, tags);
        } else if (member->value.IsArray()) {
            for (auto& segment : member->value.GetArray()) {
                tags.push_back(TagOf(name));
                NormaliseSegment(segment, TagOf(name), allocator);
            }
        } else {
            tags.push_back(TagOf(name));
            NormaliseSegment(member->value, TagOf(name), allocator);
        }
        ++member;
    }
}

struct Shape {
    std::string what;
    std::function<void(rapidjson::Document&)> edit;
    // Compared after Normalise: the edit may move a trailer away from its
    // count, or rename a segment.
    bool normalised = false;
};

// Edits of the envelope of a data JSON document: each envelope segment
// (ISA, GS, GE, IEA, ST, SE, TA1) deleted, renamed to each other envelope
// tag, moved to each other place in its object and to the first and the
// last place of each other object outside segments; each segment renamed
// to each envelope tag and to ST, SE and GS in other letter cases; each
// transaction object moved into each loop's occurrences outside it.
std::vector<Shape> EnvelopeEdits(const rapidjson::Document& original) {
    std::vector<Shape> shapes;
    const auto add = [&](std::string what, std::function<void(rapidjson::Document&)> edit) {
        shapes.push_back({std::move(what), std::move(edit), true});
    };
    std::vector<std::string> objects;
    ObjectsOutsideSegments(original, "", objects);
    for (const std::string& holder : objects) {
        const rapidjson::Value& object = *rapidjson::Pointer(holder.c_str()).Get(original);
        const std::size_t count = object.MemberCount();
        std::size_t index = 0;
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member, ++index) {
            const std::string name = member->name.GetString();
            const std::string tag = TagOf(name);
            const std::string at = "'" + holder + "/" + name + "'";
            if (!IsSegmentName(name)) continue;
            for (const auto* tags : {&kEnvelopeTags, &kOtherCaseTags})
                for (const std::string& other : *tags) {
                    if (other == tag) continue;
                    add(at + " renamed " + other, [=](rapidjson::Document& d) {
                        Rearrange(d, holder, [&](Members& m) { m[index].first = FreeName(m, other); });
                    });
                }
            if (!IsEnvelopeTag(tag)) continue;
            add(at + " deleted",
                [=](rapidjson::Document& d) { Rearrange(d, holder, [&](Members& m) { m.erase(m.begin() + index); }); });
            for (std::size_t to = 0; to < count; ++to) {
                if (to == index) continue;
                add(at + " moved to " + std::to_string(to), [=](rapidjson::Document& d) {
                    Rearrange(d, holder, [&](Members& m) {
                        auto moved = std::move(m[index]);
                        m.erase(m.begin() + index);
                        m.insert(m.begin() + to, std::move(moved));
                    });
                });
            }
            for (const std::string& target : objects) {
                if (target == holder) continue;
                for (const bool first : {true, false})
                    add(at + " moved to the " + (first ? "start" : "end") + " of '" + target + "'",
                        [=](rapidjson::Document& d) {
                            std::pair<std::string, rapidjson::Value> moved;
                            Rearrange(d, holder, [&](Members& m) {
                                moved = std::move(m[index]);
                                m.erase(m.begin() + index);
                            });
                            Rearrange(d, target, [&](Members& m) {
                                moved.first = FreeName(m, tag);
                                m.insert(first ? m.begin() : m.end(), std::move(moved));
                            });
                        });
            }
        }
    }
    // The transaction objects, and the arrays of loop occurrences inside
    // them.
    std::vector<std::string> sets, loops;
    for (const std::string& object : objects) {
        const std::string array = object.substr(0, object.rfind('/'));
        if (array.size() >= 13 && array.compare(array.size() - 13, 13, "/Transactions") == 0) sets.push_back(object);
        else if (array.find("/Transactions/") != std::string::npos &&
                 rapidjson::Pointer(array.c_str()).Get(original)->IsArray() &&
                 std::find(loops.begin(), loops.end(), array) == loops.end())
            loops.push_back(array);
    }
    for (const std::string& set : sets)
        for (const std::string& loop : loops) {
            if (loop.rfind(set + "/", 0) == 0) continue;
            add("'" + set + "' moved into '" + loop + "'", [=](rapidjson::Document& d) {
                rapidjson::Value copy(*rapidjson::Pointer(set.c_str()).Get(d), d.GetAllocator());
                rapidjson::Pointer(loop.c_str()).Get(d)->PushBack(copy, d.GetAllocator());
                rapidjson::Pointer(set.c_str()).Erase(d);
            });
        }
    return shapes;
}

// The JSON pointers of the texts in a value (a segment's elements,
// components and repetitions), in document order.
void TextsOf(const rapidjson::Value& value, const std::string& at, std::vector<std::string>& found) {
    if (value.IsString()) {
        found.push_back(at);
    } else if (value.IsArray()) {
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) TextsOf(value[i], at + "/" + std::to_string(i), found);
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject()) TextsOf(member.value, at + "/" + member.name.GetString(), found);
    }
}

// Edits of the segments of a data JSON document: each ST without its
// element 1 or 2, or with element 1 empty; the text that ends each segment
// followed by CR, LF or CR LF; with `tagCharacters`, each tag with a
// control character or white space before, inside and after it.
std::vector<Shape> SegmentEdits(const rapidjson::Document& original, bool tagCharacters) {
    // C0 and C1 controls, DEL, and Unicode's white space outside them.
    static const std::vector<std::string> characters = {
        "\n", "\t", std::string(1, '\0'), "\x1B", "\x7F", "\xC2\x85", "\xC2\x9F", " ", "\xC2\xA0",
        "\xE1\x9A\x80", "\xE2\x80\x82", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80"};
    std::vector<Shape> shapes;
    const auto add = [&](std::string what, std::function<void(rapidjson::Document&)> edit) {
        shapes.push_back({std::move(what), std::move(edit), true});
    };
    const auto rename = [&](const std::string& holder, std::size_t index, const std::string& at,
                            const std::string& name) {
        add(at + " renamed '" + name + "'", [=](rapidjson::Document& d) {
            Rearrange(d, holder, [&](Members& m) { m[index].first = name; });
        });
    };
    std::vector<std::string> objects;
    ObjectsOutsideSegments(original, "", objects);
    for (const std::string& holder : objects) {
        const rapidjson::Value& object = *rapidjson::Pointer(holder.c_str()).Get(original);
        std::size_t index = 0;
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member, ++index) {
            const std::string name = member->name.GetString();
            const std::string tag = TagOf(name);
            if (!IsSegmentName(name)) continue;
            const std::string at = "'" + holder + "/" + name + "'";
            if (tagCharacters)
                for (const std::string& c : characters) {
                    const std::string rest = name.substr(tag.size());
                    rename(holder, index, at, c + name);
                    rename(holder, index, at, tag.substr(0, 1) + c + tag.substr(1) + rest);
                    rename(holder, index, at, tag + c + rest);
                }
            // Each segment object: the member's value, or each item of it.
            std::vector<std::string> segments;
            if (member->value.IsArray()) {
                for (rapidjson::SizeType i = 0; i < member->value.Size(); ++i)
                    segments.push_back(holder + "/" + name + "/" + std::to_string(i));
            } else {
                segments.push_back(holder + "/" + name);
            }
            for (const std::string& segment : segments) {
                const rapidjson::Value& value = *rapidjson::Pointer(segment.c_str()).Get(original);
                if (tag == "ST" && value.IsObject())
                    for (auto element = value.MemberBegin(); element != value.MemberEnd(); ++element) {
                        const std::string elementName = element->name.GetString();
                        const std::string position = elementName.substr(elementName.find('_') + 1);
                        if (position != "1" && position != "2") continue;
                        const std::string pointer = segment + "/" + elementName;
                        add("'" + pointer + "' deleted",
                            [=](rapidjson::Document& d) { rapidjson::Pointer(pointer.c_str()).Erase(d); });
                        if (position == "1")
                            add("'" + pointer + "' empty", [=](rapidjson::Document& d) {
                                rapidjson::Pointer(pointer.c_str()).Set(d, "");
                            });
                    }
                std::vector<std::string> texts;
                TextsOf(value, segment, texts);
                if (texts.empty()) continue;
                for (const auto& [lineBreak, shown] : {std::pair{"\r", "CR"}, {"\n", "LF"}, {"\r\n", "CR LF"}}) {
                    const std::string text = texts.back();
                    add("'" + text + "' followed by " + shown, [=](rapidjson::Document& d) {
                        rapidjson::Value& v = *rapidjson::Pointer(text.c_str()).Get(d);
                        const std::string ended = v.GetString() + std::string(lineBreak);
                        v.SetString(ended.c_str(), static_cast<rapidjson::SizeType>(ended.size()), d.GetAllocator());
                    });
                }
            }
        }
    }
    return shapes;
}

}  // namespace

// Builds the document of a shape and holds build to its rule: whatever it
// answers 0 for, merge writes the same and parse reads back with status 0
// as the document it came from (normalised when the shape asks); anything
// else build refuses with 501, and so does merge. Returns whether build
// answered 0.
bool Roads::BuildsBackOrRefuses(const rapidjson::Document& document, bool normalised) {
    const std::string json = Serialized(document);
    const Built built = Build(json, nullptr);
    std::vector<std::string> segments;
    EXPECT_EQ(MergeAll(json, segments), built.status);
    if (built.status != X12TOOLS_OK) {
        EXPECT_EQ(built.status, X12TOOLS_UNEXPECTED_ERROR);
        return false;
    }
    std::string merged;
    for (const std::string& segment : segments) merged += segment;
    EXPECT_EQ(merged, built.x12);

    std::string readJson;
    const int status = ParseOnce(built.x12, readJson);
    EXPECT_EQ(status, X12TOOLS_OK) << built.x12;
    if (status != X12TOOLS_OK) return true;
    rapidjson::Document readBack, expected;
    readBack.Parse(readJson.c_str());
    expected.CopyFrom(document, expected.GetAllocator());
    if (normalised) {
        std::vector<std::string> readTags, expectedTags;
        Normalise(readBack, readBack.GetAllocator(), readTags);
        Normalise(expected, expected.GetAllocator(), expectedTags);
        EXPECT_EQ(readTags, expectedTags) << built.x12;
    } else {
        WithoutModels(readBack);
        WithoutModels(expected);
    }
    EXPECT_TRUE(readBack == expected) << built.x12;
    return true;
}

// Whatever build answers 0 for, parse reads back with status 0 as the JSON
// it was built from ("Model", which build passes over, aside); anything else
// build refuses with 501, and a merge answers as build does. Held over the
// shapes a host's edit can give: items that are no objects among the arrays
// outside segments, values under "Model", objects, arrays, line breaks and
// long texts in ISA elements, and characters of every kind as each
// delimiter of each interchange, over two fixtures; over every fixture, the
// ISA as no object and an ISA element as an array, the envelope edits
// (each envelope segment deleted, renamed, moved; every segment renamed to
// an envelope tag and to ST, SE or GS in other letter cases; a transaction
// object moved into a loop) and the segment edits (an ST without its
// element 1 or 2, a segment's last text followed by a line break; over two
// fixtures, each tag holding a control character or white space), compared
// after Normalise.
TEST_F(Roads, WhatBuildAnswersZeroForReadsBackTheSame) {
    const std::vector<std::string> items = {"1", "true", "false", R"("x")", "null", "[]", "[{}]"};
    const std::vector<std::string> models = {R"("x")", "5", "true", "null", "{}", R"({"NTE":{"A_1":"INJECTED"}})",
                                             "[]", R"([{"NTE":{"A_1":"INJECTED"}}])", R"(["x"])"};
    // Letters and digits of several scripts, line breaks, controls, ASCII
    // marks, and characters outside the BMP.
    const std::vector<std::string> characters = {"Q",  "z",  "5",      "\xC3\xA9", "\xD9\xA3", "\n",
                                                 "\r", " ",  "\x1C",   "!",        "^",        ":",
                                                 "|",  "'",  "\xF0\x9F\x98\x80"};
    const std::vector<std::string> isaValues = {R"({"A_1":"b","B_2":"c"})", R"(["b","c"])", R"("0\n")",
                                                "\"" + std::string(1000, 'x') + "\""};
    // The ISA's own value, and arrays of one string in its elements.
    const std::vector<std::string> isas = {"[]", "null", R"("x")", "5"};
    const std::vector<std::pair<std::string, std::string>> isaArrays = {
        {"AuthorizationInformation_2", R"(["AB\rCD     "])"}, {"InterchangeControlVersionNumber_12", R"(["00501"])"},
        {"ComponentElementSeparator_16", R"([":"])"}};
    for (const std::string& fixture : X12Fixtures()) {
        const bool everyShape = fixture == "850_sample.x12" || fixture == "multi_separators.x12";
        const std::string parsed = ParseJson(Fixture(fixture));
        rapidjson::Document original;
        original.Parse(parsed.c_str());
        ASSERT_TRUE(original.IsArray());

        std::vector<Shape> shapes = EnvelopeEdits(original);
        for (Shape& shape : SegmentEdits(original, everyShape)) shapes.push_back(std::move(shape));
        std::vector<std::string> arrays;
        if (everyShape) ArraysOutsideSegments(original, "", arrays);
        for (const std::string& array : arrays)
            for (const std::string& item : items)
                for (const int where : {0, 1, -1})
                    shapes.push_back({"item " + item + " at " + std::to_string(where) + " of '" + array + "'",
                                      [=](rapidjson::Document& d) {
                                          rapidjson::Value& a = *rapidjson::Pointer(array.c_str()).Get(d);
                                          a.PushBack(ValueOf(item, d.GetAllocator()), d.GetAllocator());
                                          const rapidjson::SizeType last = a.Size() - 1;
                                          const rapidjson::SizeType to =
                                              where < 0 ? last : std::min<rapidjson::SizeType>(where, last);
                                          for (rapidjson::SizeType i = last; i > to; --i) a[i].Swap(a[i - 1]);
                                      }});
        for (rapidjson::SizeType i = 0; i < original.Size(); ++i) {
            const std::string interchange = std::string("/") + std::to_string(i);
            const std::string isa = interchange + "/ISA";
            for (const std::string& value : isas)
                shapes.push_back({"ISA " + value + " at '" + isa + "'", [=](rapidjson::Document& d) {
                                      rapidjson::Pointer(isa.c_str()).Set(d, ValueOf(value, d.GetAllocator()));
                                  }});
            shapes.push_back({"ISA as an array of one object at '" + isa + "'", [=](rapidjson::Document& d) {
                                  rapidjson::Value one(rapidjson::kArrayType);
                                  one.PushBack(rapidjson::Value(*rapidjson::Pointer(isa.c_str()).Get(d),
                                                                d.GetAllocator()),
                                               d.GetAllocator());
                                  rapidjson::Pointer(isa.c_str()).Set(d, one);
                              }});
            for (const auto& [element, value] : isaArrays)
                shapes.push_back({"ISA element " + value + " at '" + isa + "/" + element + "'",
                                  [=, element = element, value = value](rapidjson::Document& d) {
                                      rapidjson::Pointer((isa + "/" + element).c_str())
                                          .Set(d, ValueOf(value, d.GetAllocator()));
                                  }});
            if (!everyShape) continue;
            std::vector<std::string> holders = {interchange};
            const rapidjson::Value& groups = original[i]["Groups"];
            for (rapidjson::SizeType g = 0; g < groups.Size(); ++g) {
                const std::string group = interchange + "/Groups/" + std::to_string(g);
                holders.push_back(group);
                for (rapidjson::SizeType t = 0; t < groups[g]["Transactions"].Size(); ++t)
                    holders.push_back(group + "/Transactions/" + std::to_string(t));
            }
            for (const std::string& holder : holders)
                for (const std::string& model : models)
                    shapes.push_back({"Model " + model + " in '" + holder + "'", [=](rapidjson::Document& d) {
                                          rapidjson::Value& object = *rapidjson::Pointer(holder.c_str()).Get(d);
                                          object.EraseMember("Model");
                                          object.AddMember("Model", ValueOf(model, d.GetAllocator()),
                                                           d.GetAllocator());
                                      }});
            std::vector<std::string> delimiters = {interchange + "/SegmentDelimiter",
                                                   interchange + "/DataElementDelimiter"};
            for (const auto& element : original[i]["ISA"].GetObject()) {
                const std::string name = element.name.GetString();
                const std::string pointer = interchange + "/ISA/" + name;
                if (name.size() > 3 && name.compare(name.size() - 3, 3, "_16") == 0) delimiters.push_back(pointer);
                for (const std::string& value : isaValues)
                    shapes.push_back({"ISA value " + value.substr(0, 30) + " at '" + pointer + "'",
                                      [=](rapidjson::Document& d) {
                                          rapidjson::Pointer(pointer.c_str()).Set(d, ValueOf(value, d.GetAllocator()));
                                      }});
            }
            for (const std::string& delimiter : delimiters)
                for (const std::string& c : characters)
                    shapes.push_back({"delimiter U+" + std::to_string(static_cast<unsigned char>(c[0])) + "... at '" +
                                          delimiter + "'",
                                      [=](rapidjson::Document& d) {
                                          rapidjson::Value text(c.data(), static_cast<rapidjson::SizeType>(c.size()),
                                                                d.GetAllocator());
                                          rapidjson::Pointer(delimiter.c_str()).Set(d, text);
                                      }});
        }

        int accepted = 0;
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(fixture + ": " + shape.what);
            rapidjson::Document document;
            document.CopyFrom(original, document.GetAllocator());
            shape.edit(document);
            if (BuildsBackOrRefuses(document, shape.normalised)) ++accepted;
        }
        // The harmless shapes among them build: Model with a scalar,
        // delimiters a reader takes, a GE or an IEA dropped.
        EXPECT_GT(accepted, everyShape ? 20 : 1) << fixture;
    }
}

namespace {

// The segments of an X12 text, each with its terminator and the line end
// after it; each ISA gives the delimiters of the segments after it.
std::vector<std::string> SegmentsOf(const std::string& x12) {
    std::vector<std::string> segments;
    char terminator = '~';
    for (std::size_t at = 0; at < x12.size();) {
        if (x12.compare(at, 3, "ISA") == 0) {
            std::size_t field = at + 3;
            for (int element = 1; element < 16; ++element) field = x12.find(x12[at + 3], field + 1);
            terminator = x12[field + 2];
        }
        std::size_t end = std::min(x12.find(terminator, at), x12.size() - 1) + 1;
        while (end < x12.size() && (x12[end] == '\r' || x12[end] == '\n') && terminator != '\n') ++end;
        segments.push_back(x12.substr(at, end - at));
        at = end;
    }
    return segments;
}

std::string Joined(const std::vector<std::string>& segments) {
    std::string text;
    for (const std::string& segment : segments) text += segment;
    return text;
}

}  // namespace

// The other way round: whatever parse answers 0 for, build answers 0 for,
// and its X12 reads back as the same JSON (counts aside, which build writes
// true). Held over the envelope segments of every fixture's X12 deleted,
// repeated and moved elsewhere: parse takes a GE without GS, a GS twice, an
// IEA missing, a TA1 between groups and the like; and over every fixture
// cut after each segment, an input that ends without its SE, GE or IEA.
TEST_F(Roads, WhatParseAnswersZeroForBuildsBack) {
    for (const std::string& fixture : X12Fixtures()) {
        const std::vector<std::string> segments = SegmentsOf(Fixture(fixture));
        ASSERT_EQ(Joined(segments), Fixture(fixture));
        std::vector<bool> envelope;
        for (const std::string& segment : segments)
            envelope.push_back(
                IsEnvelopeTag(segment.substr(0, segment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))));
        // The boundaries a segment moves to: those next to an envelope
        // segment, and one inside each run of body segments (the others of
        // a run give the same envelope, inside a transaction set).
        std::vector<std::size_t> boundaries;
        for (std::size_t b = 0; b <= segments.size(); ++b) {
            const bool before = b > 0 && envelope[b - 1], after = b < segments.size() && envelope[b];
            const bool middle = b > 0 && b < segments.size() && !before && !after &&
                                (b + 1 == segments.size() || envelope[b + 1]);
            if (b == 0 || b == segments.size() || before || after || middle) boundaries.push_back(b);
        }
        std::vector<std::pair<std::string, std::vector<std::string>>> inputs;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            inputs.push_back({"cut after " + std::to_string(i), {segments.begin(), segments.begin() + i + 1}});
            if (!envelope[i]) continue;
            std::vector<std::string> without = segments;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            inputs.push_back({std::to_string(i) + " deleted", without});
            for (const std::size_t b : boundaries) {
                if (b == i + 1) continue;  // the same as b == i: a repetition
                std::vector<std::string> moved = segments;
                moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(b), segments[i]);
                if (b != i) moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(b < i ? i + 1 : i));
                inputs.push_back(
                    {std::to_string(i) + (b == i ? " repeated" : " moved to " + std::to_string(b)), moved});
            }
        }
        int accepted = 0;
        for (const auto& [what, mutated] : inputs) {
            SCOPED_TRACE(fixture + ": " + what);
            const std::string x12 = Joined(mutated);
            std::string json;
            if (ParseOnce(x12, json) != X12TOOLS_OK) continue;
            ++accepted;
            rapidjson::Document document;
            document.Parse(json.c_str());
            EXPECT_TRUE(BuildsBackOrRefuses(document, true)) << x12;
        }
        // Every cut input is among them.
        EXPECT_GE(accepted, static_cast<int>(segments.size())) << fixture;
    }
}

// The shapes the envelope checks were made for: each builds with 501.
TEST_F(Roads, EnvelopeShapesNoReaderTakesAreRefused) {
    using Edit = std::function<void(rapidjson::Document&)>;
    // The ISA of interchange `i` as an array of one object, after `edit`.
    const auto isaInArray = [](const char* i, Edit edit) {
        return [i, edit](rapidjson::Document& d) {
            edit(d);
            rapidjson::Value& isa = *rapidjson::Pointer((std::string(i) + "/ISA").c_str()).Get(d);
            rapidjson::Value one(rapidjson::kArrayType);
            one.PushBack(rapidjson::Value(isa, d.GetAllocator()), d.GetAllocator());
            isa = one;
        };
    };
    const auto set = [](std::string pointer, std::string json) {
        return [=](rapidjson::Document& d) {
            rapidjson::Pointer(pointer.c_str()).Set(d, ValueOf(json, d.GetAllocator()));
        };
    };
    const char* const isa16 = "/2/ISA/ComponentElementSeparator_16";
    const char* const ref04 = "/2/Groups/0/Transactions/0/REF/1/ReferenceIdentifier_4/ReferenceIdentification_2";
    const struct {
        const char* what;
        const char* fixture;
        Edit edit;
    } cases[] = {
        {"SE deleted (a reader answers 430)", "850_sample.x12",
         [](rapidjson::Document& d) { Erase(d, "/0/Groups/0/Transactions/0/SE"); }},
        {"GS deleted (211)", "850_sample.x12", [](rapidjson::Document& d) { Erase(d, "/0/Groups/0/GS"); }},
        {"BEG renamed SE (102)", "850_sample.x12",
         [](rapidjson::Document& d) {
             Rearrange(d, "/0/Groups/0/Transactions/0", [](Members& m) { m[1].first = FreeName(m, "SE"); });
         }},
        {"a transaction object in a loop's occurrences (430)", "850_sample.x12",
         [](rapidjson::Document& d) {
             rapidjson::Value set(*rapidjson::Pointer("/0/Groups/0/Transactions/1").Get(d), d.GetAllocator());
             rapidjson::Pointer("/0/Groups/0/Transactions/0/PartyLoop").Get(d)->PushBack(set, d.GetAllocator());
             Erase(d, "/0/Groups/0/Transactions/1");
         }},
        {"a later ISA in an array, a letter in its ISA16 (427)", "multi_separators.x12",
         isaInArray("/2", set(isa16, R"("A")"))},
        {"a later ISA in an array, a CR in its ISA02 (428)", "multi_separators.x12",
         isaInArray("/2", set("/2/ISA/AuthorizationInformation_2", R"("AB\rCD     ")"))},
        {"a later ISA in an array, 1,100 characters long (404)", "multi_separators.x12",
         isaInArray("/2", set("/2/ISA/AuthorizationInformation_2", '"' + std::string(1000, 'x') + '"'))},
        {"a later ISA in an array, ISA16 '!' and a composite written with ':'", "multi_separators.x12",
         isaInArray("/2", set(isa16, R"("!")"))},
        {"an ISA02 as an array of one string (501)", "multi_separators.x12",
         set("/2/ISA/AuthorizationInformation_2", R"(["AB\rCD     "])")},
        {"an ISA12 as an array of one string, a component holding '^'", "multi_separators.x12",
         [&](rapidjson::Document& d) {
             set("/2/ISA/InterchangeControlVersionNumber_12", R"(["00501"])")(d);
             set(ref04, R"("PROMO^7")")(d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rapidjson::Document document;
        document.Parse(ParseJson(Fixture(c.fixture)).c_str());
        c.edit(document);
        if (HasFatalFailure()) return;
        const std::string json = Serialized(document);
        EXPECT_EQ(Build(json, nullptr).status, X12TOOLS_UNEXPECTED_ERROR);
        std::vector<std::string> segments;
        EXPECT_EQ(MergeAll(json, segments), X12TOOLS_UNEXPECTED_ERROR);
    }
}

// A reader trims CR and LF where they end a segment's text, and only there:
// BEG05 ending in one is refused, BEG03 ending in one, with BEG05 after it,
// builds and reads back as it was.
TEST_F(Roads, ALineBreakReadsBackOnlyInsideASegment) {
    const std::string beg = "/0/Groups/0/Transactions/0/BEG/";
    for (const std::string lineBreak : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(lineBreak == "\r" ? "CR" : lineBreak == "\n" ? "LF" : "CR LF");
        rapidjson::Document ending, inside;
        ending.Parse(ParseJson(Fixture("850_sample.x12")).c_str());
        inside.CopyFrom(ending, inside.GetAllocator());
        SetText(ending, (beg + "Date_5").c_str(), ("20261215" + lineBreak).c_str());
        const std::string json = Serialized(ending);
        EXPECT_EQ(Build(json, nullptr).status, X12TOOLS_UNEXPECTED_ERROR);
        std::vector<std::string> segments;
        EXPECT_EQ(MergeAll(json, segments), X12TOOLS_UNEXPECTED_ERROR);
        SetText(inside, (beg + "PurchaseOrderNumber_3").c_str(), ("PO-1001" + lineBreak).c_str());
        EXPECT_TRUE(BuildsBackOrRefuses(inside, false));
    }
}

// With rule "ST" each transaction set is a part; with a loop rule each
// occurrence of the loop. Either way the parts and the final document hold
// the unsplit parse whole and in order.
TEST_F(Roads, SplitPartsCoverTheDocument) {
    struct Case {
        const char* fixture;
        std::string config;
        std::size_t parts;
    };
    const std::vector<Case> cases = {
        {"850_sample.x12", R"({"split":{"segment_id":"ST"}})", 2},
        {"mixed_sample.x12", R"({"split":{"segment_id":"ST"}})", 2},
        {"ta1_sample.x12", R"({"split":{"segment_id":"ST"}})", 1},
        {"850_sample.x12", R"({"split":{"segment_id":"PO1","segment_depth":1,"loop_id":"PO1"}})", 3},
        {"850_sample.x12", R"({"split":{"segment_id":"PO1","segment_depth":1,"loop_id":"N1"}})", 0},
        {"850_sample.x12", R"({"split":{"segment_id":"PO1","segment_depth":2}})", 0},
        {"856_sample.x12", R"({"split":{"segment_id":"HL","segment_depth":1}})", 1},
        {"856_sample.x12", R"({"split":{"segment_id":"HL","segment_depth":2}})", 2},
        {"856_sample.x12", R"({"split":{"segment_id":"HL","segment_depth":3}})", 3},
        {"mixed_sample.x12", R"({"split":{"segment_id":"HL","segment_depth":3}})", 3},
        {"850_sample.x12", R"({"split":{"segment_id":"NOPE"}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.config);
        const std::string x12 = Fixture(c.fixture);
        const std::string unsplit = ParseJson(x12);
        const SplitRun run = SplitAll(x12, c.config);
        ASSERT_EQ(run.status, X12TOOLS_OK);
        EXPECT_EQ(run.parts.size(), c.parts);
        EXPECT_EQ(run.jsonLength, 0);
        ExpectPartsCoverTheDocument(unsplit, run.parts, run.final);
        int total, jsonLength;
        std::uint8_t done;
        EXPECT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_SPLIT_NOT_STARTED);
    }
}

TEST_F(Roads, StartSplitChecksInOrder) {
    const std::string x12 = Fixture("850_sample.x12");
    const std::string good = R"({"split":{"segment_id":"ST"}})";
    struct Case {
        const char* what;
        const std::string* input;
        int mode;
        std::string config;
        bool nullConfig;
        int status;
    };
    const std::string noIsa = "GS*PO~";
    const std::vector<Case> cases = {
        {"config null", &x12, 1, "", true, X12TOOLS_INPUT_INVALID},
        {"config null value", &x12, 1, "null", false, X12TOOLS_CONFIG_INVALID},
        {"no split section", &x12, 1, "{}", false, X12TOOLS_CONFIG_INVALID},
        {"split null", &x12, 1, R"({"split":null})", false, X12TOOLS_CONFIG_INVALID},
        {"no segment id", &x12, 1, R"({"split":{"segment_depth":1}})", false, X12TOOLS_SPLIT_SEGMENT_BLANK},
        {"empty segment id", &x12, 5, R"({"split":{"segment_id":""}})", false, X12TOOLS_SPLIT_SEGMENT_BLANK},
        {"mode checked after the configuration", &x12, 5, good, false, X12TOOLS_MODE_INVALID},
        {"malformed configuration", &x12, 5, "[", false, X12TOOLS_UNEXPECTED_ERROR},
        {"no ISA header", &noIsa, 1, good, false, X12TOOLS_UNEXPECTED_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(x.StartSplit(Bytes(*c.input), Length(*c.input), c.mode, c.nullConfig ? nullptr : Bytes(c.config),
                               c.nullConfig ? 0 : Length(c.config)),
                  c.status);
    }
    EXPECT_EQ(x.StartSplit(nullptr, 3, 1, Bytes(good), Length(good)), X12TOOLS_INPUT_INVALID);
    x.ClearCache();
    EXPECT_EQ(x.StartSplit(Bytes(x12), Length(x12), 1, nullptr, 0), X12TOOLS_MAP_NOT_SET);
}

TEST_F(Roads, SplitResultsProtocol) {
    const std::string x12 = Fixture("850_sample.x12");
    const std::string config = R"({"split":{"segment_id":"ST"}})";
    int total = -7, jsonLength = -7;
    std::uint8_t done = 7;
    EXPECT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_SPLIT_NOT_STARTED);
    ASSERT_EQ(x.StartSplit(Bytes(x12), Length(x12), 1, Bytes(config), Length(config)), X12TOOLS_OK);
    EXPECT_EQ(x.Split(nullptr, &jsonLength, &done), X12TOOLS_OUTPUT_NULL);
    EXPECT_EQ(total, -7);

    // Two steps without get_result: the second part replaces the first.
    ASSERT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_OK);
    const int first = total;
    ASSERT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_OK);
    EXPECT_EQ(done, 0);
    std::string buffer(static_cast<std::size_t>(total), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
    EXPECT_EQ(x.GetResult(out, total - 1), X12TOOLS_RESULT_SIZE_MISMATCH);
    if (first != total) {
        EXPECT_EQ(x.GetResult(out, first), X12TOOLS_RESULT_SIZE_MISMATCH);
    }
    EXPECT_EQ(x.GetResult(out, total), X12TOOLS_OK);
    EXPECT_NE(buffer.find("\"0002\""), std::string::npos);
    EXPECT_EQ(x.GetResult(out, total), X12TOOLS_NO_RESULT);

    // A failed start_split leaves the split in progress as it was.
    const std::string bad = "{}";
    EXPECT_EQ(x.StartSplit(Bytes(x12), Length(x12), 1, Bytes(bad), Length(bad)), X12TOOLS_CONFIG_INVALID);
    ASSERT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_OK);
    EXPECT_EQ(done, 1);
    EXPECT_NE(TakeResult(total).find("\"Transactions\":[]"), std::string::npos);
}

// A split that met a data error answers its code on every later call and
// reads no further; a new split starts over.
TEST_F(Roads, SplitErrorStays) {
    std::string x12 = Fixture("850_sample.x12");
    x12.replace(x12.find("CTT*2*16~"), 9, "ZZZ*1~");
    const std::string config = R"({"split":{"segment_id":"ST"}})";
    ASSERT_EQ(x.StartSplit(Bytes(x12), Length(x12), 1, Bytes(config), Length(config)), X12TOOLS_OK);
    int total = -1, jsonLength = -1;
    std::uint8_t done = 7;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(x.Split(&total, &jsonLength, &done), 102);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(done, 0);
    }
    const std::string good = Fixture("850_sample.x12");
    const SplitRun run = SplitAll(good, config);
    EXPECT_EQ(run.status, X12TOOLS_OK);
    EXPECT_EQ(run.parts.size(), 2u);
}

// Modes 2 and 3 hand out the parts, then the rest of the document followed
// by the validation result of the whole input, as parse gives it; in mode 3
// it carries the acknowledgment. A split applies the "ack" section only
// beside a "validate" section: without one it writes a 999 whatever "ack"
// asks.
TEST_F(Roads, SplitInValidationModes) {
    std::string x12 = Fixture("850_sample.x12");
    x12.replace(x12.find("DTM*002*20261230"), 16, "DTM*002*20261330");
    const std::string errors =
        R"({"errors":[{"index":7,"element_index":2,"composite_index":1,"repetition_index":0,"code":26,)"
        R"("message":"Invalid date - the date format is incorrect"}],"errors_count":1,"data_count":34)";
    const std::string isa =
        "ISA*00*          *00*          *ZZ*RECEIVERID     *ZZ*SENDERID       *yymmdd*hhmm*U*00401*000000001*0*T*:~";
    const std::string loop = "AK2*850*0001~IK3*DTM*5**8~IK4*2*373*8*20261330~IK5*E~AK9*A*2*2*2~SE*8*0001~";
    const std::string ack999 = isa + "GS*FA*RECEIVERID*SENDERID*ccyymmdd*hhmm*1*X*005010X231A1~"
                               "ST*999*0001*005010X231A1~AK1*PO*1*004010~" + loop + "GE*1*1~IEA*1*000000001~";
    std::string ack997 = isa + "GS*FA*RECEIVERID*SENDERID*ccyymmdd*hhmm*1*X*004010~ST*997*0001~AK1*PO*1~" + loop +
                         "GE*1*1~IEA*1*000000001~";
    for (const char* ik : {"IK3", "IK4", "IK5"}) ack997.replace(ack997.find(ik), 3, std::string("AK") + ik[2]);
    struct Case {
        const char* name;
        int mode;
        std::string config;
        std::optional<std::string> ack;  // clock fields masked; none: no "ack" member
    };
    const Case cases[] = {
        {"mode 2", X12TOOLS_MODE_VALIDATE, R"({"split":{"segment_id":"ST"},"validate":{},"ack":{"gen997":true}})",
         std::nullopt},
        {"mode 3 with validate and ack", X12TOOLS_MODE_ACKNOWLEDGE,
         R"({"split":{"segment_id":"ST"},"validate":{},"ack":{"gen997":true}})", ack997},
        {"mode 3 with validate alone", X12TOOLS_MODE_ACKNOWLEDGE, R"({"split":{"segment_id":"ST"},"validate":{}})",
         ack999},
        {"mode 3 with ack alone", X12TOOLS_MODE_ACKNOWLEDGE, R"({"split":{"segment_id":"ST"},"ack":{"gen997":true}})",
         ack999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitRun run = SplitAll(x12, c.config, c.mode);
        EXPECT_EQ(run.parts.size(), 2u);
        ASSERT_EQ(run.status, X12TOOLS_OK);
        ASSERT_GT(run.jsonLength, 0);
        const std::string document = run.final.substr(0, static_cast<std::size_t>(run.jsonLength));
        const std::string validation = run.final.substr(static_cast<std::size_t>(run.jsonLength));
        EXPECT_EQ(X12ToolsTesting::JsonProblem(document), std::nullopt);
        EXPECT_EQ(X12ToolsTesting::JsonProblem(validation), std::nullopt);
        EXPECT_EQ(validation.rfind(errors, 0), 0u) << validation;
        const std::optional<std::string> ack = AckMember(validation);
        EXPECT_EQ(ack.has_value(), c.ack.has_value()) << validation;
        if (ack && c.ack) {
            EXPECT_EQ(WithoutClock(*ack), *c.ack);
        }
        int total = -1, jsonLength = -1;
        std::uint8_t done = 7;
        EXPECT_EQ(x.Split(&total, &jsonLength, &done), X12TOOLS_SPLIT_NOT_STARTED);
    }
}
