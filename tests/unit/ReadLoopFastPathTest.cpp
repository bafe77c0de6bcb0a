// The read loop's per-segment shortcuts checked against the plain forms they
// stand in for: the tag word search against GetTag, the in-place identity
// against BuildContext, block-wise segment cutting against a naive splitter,
// and the read loop's own tag classification and identity reuse.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "formats/Failures.h"
#include "formats/IModelClient.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"
#include "x12/ParserException.h"
#include "x12/ReadOptions.h"
#include "x12/SegmentHelper.h"
#include "text/Unicode.h"
#include "x12/X12Reader.h"
#include "ReaderFixtures.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;

namespace {

Separators Standard(char32_t element = U'*') {
    Separators s;
    s.DataElement = element;
    s.ComponentDataElement = U':';
    s.Segment = U'~';
    s.RepetitionDataElement = U'^';
    return s;
}

// What a call gives: its text, or the failure's code (431) or message.
template <typename F>
std::string Outcome(F&& call) {
    try {
        return "ok:" + std::string(call());
    } catch (const ParserException& e) {
        return "code:" + std::to_string(e.Code) + "@" + std::to_string(e.Index);
    } catch (const std::exception& e) {
        return std::string("failure:") + e.what();
    }
}

TEST(ReadTag, AgreesWithGetTag) {
    const char* segments[] = {"ST*850*0001", "SE*2*1", "N1*ST*X", "PO1*1", "ABCD*E", "ABC*", "AB*C", "A*BC",
                              "*ABC", "*AB", "**", "*", "", "SE", "IEA", "ABCD", "A:B*C", "A~B*C", "AB:C",
                              "\u00E9*X", "\u00E9\u00E9*X", "\u00E9\u00E9\u00E9", "\U0001F600*AB", "N1\u00A6X*Y",
                              "REF\u00A6A*B", "TOOLONGTAG*1"};
    Separators noComponent = Standard();
    noComponent.ComponentDataElement.reset();
    Separators noTerminator = Standard();
    noTerminator.Segment.reset();
    const Separators sets[] = {Standard(), Standard(U'\u00A6'), Standard(U'\0'), Standard(U'A'), noComponent,
                               noTerminator};
    for (const Separators& separators : sets) {
        for (const char* segment : segments) {
            SCOPED_TRACE(std::string(segment) + " element " + std::to_string(separators.DataElement));
            EXPECT_EQ(Outcome([&] { return SegmentHelper::ReadTag(segment, separators, 5); }),
                      Outcome([&] { return SegmentHelper::GetTag(segment, &separators, 5); }));
        }
    }
}

std::string Describe(const MessageContext& c) {
    return c.Format + "|" + c.Version + "|" + c.Agency + "|" + c.Name + "|" + (c.Model ? *c.Model : "<none>") + "|" +
           c.GetId();
}

// One context carried through a run of transaction sets: after every update
// it holds what BuildContext gives, the change flag says whether anything
// moved, and a failure leaves it untouched.
TEST(UpdateContext, AgreesWithBuildContext) {
    struct Step {
        std::string st;
        std::optional<std::string> gs;
        std::optional<std::string> model;
        char32_t element = U'*';
    };
    const std::string gs4010 = "GS*PO*S*R*20261217*0930*1*X*004010";
    const std::string gsHipaa = "GS*HC*S*R*20261217*0930*1*X*005010X222A1";
    const std::vector<Step> steps = {
        {"ST*850*0001", gs4010, std::nullopt},
        {"ST*850*0002", gs4010, std::nullopt},                // same identity
        {"ST*850*0003*004010", gs4010, std::nullopt},        // ST03 says the same
        {"ST*856*0004", gs4010, std::nullopt},                // another message
        {"ST*856*0005", gsHipaa, std::nullopt},               // another version and agency
        {"ST*856*0006*004010VICS", gsHipaa, std::nullopt},    // ST03 wins
        {"ST*856*0007*004010VICS", gsHipaa, std::string("m")},  // a model
        {"ST*856*0008*004010VICS", gsHipaa, std::string("")},
        {"ST*856*0009*004010VICS", gsHipaa, std::nullopt},
        {"ST*856", gsHipaa, std::nullopt},                    // 210: no ST02
        {"ST**1", gsHipaa, std::nullopt},                     // 210: empty ST01
        {"ST*850*1*", gsHipaa, std::nullopt},                 // 211: empty ST03
        {"ST*850*1", std::nullopt, std::nullopt},             // 211: no GS
        {"ST*850*1", std::string("GS*PO*S*R"), std::nullopt},  // 211: short GS
        {"ST*850*1*004010*extra", std::nullopt, std::nullopt},
        {"ST\u00A6850\u00A61", std::string("GS\u00A6A\u00A6B\u00A6C\u00A6D\u00A6E\u00A6F\u00A6X\u00A6004010UCS"),
         std::nullopt, U'\u00A6'},
        {"ST*850*1", std::string("GS*A*B*C*D*E*F*X*004010I20*more"), std::nullopt},
    };
    MessageContext carried;
    std::optional<std::string> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.st);
        const Separators separators = Standard(step.element);
        const std::string expected = Outcome([&] {
            return Describe(SegmentHelper::BuildContext(
                step.st, step.gs ? std::optional<std::string_view>(*step.gs) : std::nullopt, &separators, 9,
                step.model));
        });
        const std::optional<std::string_view> groupVersion =
            step.gs ? SegmentHelper::GroupVersion(*step.gs, separators) : std::nullopt;
        bool changed = false;
        const std::string got = Outcome([&] {
            changed = SegmentHelper::UpdateContext(carried, step.st, groupVersion, &separators, 9, step.model);
            return Describe(carried);
        });
        EXPECT_EQ(got, expected);
        if (expected.rfind("ok:", 0) == 0) {
            EXPECT_EQ(changed, !before || "ok:" + *before != expected);
            before = Describe(carried);
        } else if (before) {
            EXPECT_EQ(Describe(carried), *before) << "a failure must leave the context as it was";
        }
    }
    EXPECT_THROW(SegmentHelper::UpdateContext(carried, "ST*850*1*004010", std::nullopt, nullptr, 0, std::nullopt),
                 std::exception);
}

// The segments of an input as the reader's rules cut them, written plainly:
// split at the terminator, drop CR and LF after each terminator and leading
// white space from each segment; a rest without terminator is one more
// segment.
std::vector<std::string> NaiveSegments(const std::string& input, char terminator) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < input.size()) {
        const std::size_t hit = input.find(terminator, pos);
        const std::string_view piece =
            std::string_view(input).substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
        out.emplace_back(Unicode::TrimStartWhiteSpace(piece));
        if (hit == std::string::npos) break;
        pos = hit + 1;
        while (pos < input.size() && (input[pos] == '\r' || input[pos] == '\n')) ++pos;
    }
    return out;
}

std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        char32_t c;
        p += Unicode::DecodeUtf8(p, end, c);
        auto put = [&](char32_t unit) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>(unit >> 8));
        };
        if (c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Random runs of short and long segments, empty segments, line breaks and
// blanks, so that terminators fall at every offset of the 64-byte scan
// blocks, at their ends and right before the end of the input.
TEST(SegmentCuttingModel, RandomInputsMatchTheNaiveSplitter) {
    const std::string isa = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*"
                            "00401*000000001*0*T*:~";
    const char* pieces[] = {"\r\n", "\n", "\r", " ", "\t", "~", "~~", "\u00E9", "\U0001F600", "*", ":", "A", "N1",
                            "ST*850*0001", "HL*1**S"};
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        std::string input = isa;
        const int count = static_cast<int>(random() % 60);
        for (int s = 0; s < count; ++s) {
            const int length = static_cast<int>(random() % (s % 7 == 0 ? 140 : 12));
            for (int k = 0; k < length; ++k) {
                if (random() % 4 == 0) input += pieces[random() % std::size(pieces)];
                else input.push_back(static_cast<char>('A' + random() % 26));
            }
            if (random() % 9 != 0) input += '~';
            if (random() % 3 == 0) input += pieces[random() % 4];
        }
        if (round % 5 == 0) input += "\xC3";  // a character cut off at the end
        SCOPED_TRACE(input);
        const std::vector<std::string> expected = NaiveSegments(
            round % 5 == 0 ? input.substr(0, input.size() - 1) + "\uFFFD" : input, '~');

        X12Reader direct(input);
        std::vector<std::string> got;
        while (auto segment = direct.ReadSegment()) got.emplace_back(*segment);
        EXPECT_EQ(got, expected);

        if (round % 5 != 0) {
            const std::string wide = Utf16(input);  // the reader reads it in place
            X12Reader transcoded(wide);
            got.clear();
            while (auto segment = transcoded.ReadSegment()) got.emplace_back(*segment);
            EXPECT_EQ(got, expected);
        }
    }
}


// Answers every request with the 850 fixture document and keeps what was
// asked for.
class RecordingClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view format, std::string_view agency, std::string_view version,
                                       std::string_view name, std::string_view model) const override {
        Requests.push_back(std::string(name) + "/" + std::string(version) + "/" + std::string(agency) + "/" +
                           std::string(format) + "/" + std::string(model));
        const std::string document = Fixture("850_004010.json");
        std::promise<FormatBytes> promise;
        promise.set_value(FormatBytes(document.begin(), document.end()));
        return promise.get_future();
    }
    mutable std::vector<std::string> Requests;
};


// ST, SE and GS are recognised in any letter case; a transaction set of
// another version or message after one already read gets its own template.
TEST(ReadLoopTags, ClassificationAndIdentityReuse) {
    const std::string set = "BEG*00*SA*P1**20261215~";
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> requests;
        std::vector<std::pair<int, int>> errors;  // code, 1-based position
    };
    const std::vector<Case> cases = {
        {"same kind twice: one request",
         kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~" + set + "SE*3*0001~ST*850*0002~" + set +
             "SE*3*0002~GE*2*1~IEA*1*000000001~",
         {"850/004010/ASC/X12/"},
         {}},
        {"a later group of another version",
         kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~" + set +
             "SE*3*0001~GE*1*1~GS*PO*S*R*20261217*0930*2*X*004010VICS~ST*850*0002~" + set +
             "SE*3*0002~GE*1*2~GS*PO*S*R*20261217*0930*3*X*004010~ST*850*0003~" + set +
             "SE*3*0003~GE*1*3~IEA*3*000000001~",
         {"850/004010/ASC/X12/", "850/004010VICS/VICS/X12/"},
         {}},
        {"ST03 overrides the group, then the group again",
         kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001*005010X222A1~" + set + "SE*3*0001~ST*850*0002~" +
             set + "SE*3*0002~GE*2*1~IEA*1*000000001~",
         {"850/005010X222A1/HIPAA/X12/", "850/004010/ASC/X12/"},
         {}},
        {"lower-case st starts a transaction set without being placed",
         kISA + "GS*PO*S*R*20261217*0930*1*X*004010~st*850*0001~ST*850*0002~" + set +
             "SE*3*0002~GE*1*1~IEA*1*000000001~",
         {"850/004010/ASC/X12/"},
         {{102, 3}, {430, 4}}},
        {"mixed-case Se closes nothing: the next ST finds the set open",
         kISA + "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~" + set + "Se*3*0001~ST*850*0002~" + set +
             "SE*3*0002~GE*2*1~IEA*1*000000001~",
         {"850/004010/ASC/X12/"},
         {{102, 5}, {430, 6}}},
        {"a GS in lower case is not kept as the group",
         kISA + "gs*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~" + set + "SE*3*0001~IEA*1*000000001~",
         {},
         {{102, 2}, {211, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = std::make_shared<RecordingClient>();
        X12Reader reader(c.input, client, OperationMode::Json, nullptr);
        reader.ReadToEnd(false);
        EXPECT_EQ(client->Requests, c.requests);
        std::vector<std::pair<int, int>> recorded;
        if (const auto& errors = reader.ParseContext().Errors())
            for (const ErrorSet& e : *errors) recorded.emplace_back(e.Code, e.Index);
        EXPECT_EQ(recorded, c.errors);
        EXPECT_FALSE(reader.GetJson().empty());
    }
}


// ReadToEnd runs the read steps in one loop of its own: what it records and
// hands out is what calling Read until false, then Flush, gives.
TEST(ReadLoopTags, ReadToEndMatchesReadingStepByStep) {
    const std::string fixture = Fixture("850_004010.json");
    const std::vector<std::shared_ptr<const IModelClient>> clients = {
        std::make_shared<AnsweringClient>([&] { return FormatBytes(fixture.begin(), fixture.end()); }),
        std::make_shared<AnsweringClient>([] { return FormatBytes(); }),
        std::make_shared<AnsweringClient>([]() -> FormatBytes { throw FormatServiceError("Service said 403."); }),
        std::make_shared<AnsweringClient>([]() -> FormatBytes { throw std::runtime_error("disk on fire"); }),
    };
    const std::string gs = "GS*PO*S*R*20261217*0930*1*X*004010~";
    const std::string set = "ST*850*0001~BEG*00*SA*P1**20261215~SE*3*0001~";
    const std::vector<std::string> inputs = {
        kISA + gs + set + set + "GE*2*1~IEA*1*000000001~",
        kISA + gs + "ST*850*0001~BEGIN~" + set + "IEA*1*000000001~",    // 431
        kISA + "ST*850*0001~" + set + "IEA*1*000000001~",                // 211
        kISA + gs + "ST*850*0001~~ZZZ*1~\r\n" + set + "IEA*1*000000001~",  // 102, 430
        kISA + gs + set + "IEA*1*000000001",                             // no final terminator
    };
    for (std::size_t c = 0; c < clients.size(); ++c) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(std::to_string(c) + ": " + input);
            X12Reader stepwise(input, clients[c], OperationMode::Json, nullptr);
            while (stepwise.Read()) {
            }
            stepwise.Flush();
            X12Reader whole(input, clients[c], OperationMode::Json, nullptr);
            whole.ReadToEnd(false);
            auto describe = [](const X12Reader& reader) {
                std::vector<std::tuple<int, int, std::string>> out;
                if (const auto& errors = reader.ParseContext().Errors())
                    for (const ErrorSet& e : *errors) out.emplace_back(e.Code, e.Index, e.Message);
                return out;
            };
            EXPECT_EQ(describe(whole), describe(stepwise));
            EXPECT_EQ(whole.GetJson(), stepwise.GetJson());
            // Both go on with the same segment after a failure.
            EXPECT_EQ(whole.Read(), stepwise.Read());
            EXPECT_EQ(describe(whole), describe(stepwise));
        }
    }
}

}  // namespace
