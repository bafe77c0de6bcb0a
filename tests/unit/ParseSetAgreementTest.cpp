// ParseSet places segments through a table compiled from the format set; it
// must decide exactly as the plain walk over FSet::TryMatch does: the same
// positions, the same errors, the same failures at the same segment. This
// file runs both over the project's fixtures and over random templates
// (including broken ones: missing terms, empty groups, loops opening with a
// loop, code lists that do not exist) fed with random segments, also with
// odd codes and delimiters.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "InlineFormatSet.h"
#include "formats/FSet.h"
#include "formats/FSetContext.h"
#include "formats/IModelClient.h"
#include "x12/MessageContext.h"
#include "x12/ParseSet.h"
#include "text/Unicode.h"

using namespace Rov::Uridodu;
using Testing::InlineFormatSet;
using Testing::Stars;

namespace {

class NoClient : public IModelClient {
public:
    std::future<FormatBytes> GetFormat(std::string_view, std::string_view, std::string_view, std::string_view,
                                       std::string_view) const override {
        std::promise<FormatBytes> bytes;
        bytes.set_value({});
        return bytes.get_future();
    }
};

MessageContext Context(const std::string& name) {
    MessageContext context;
    context.Version = "004010";
    context.Agency = "ASC";
    context.Name = name;
    return context;
}

// What one step gave: the placed ordinal, nothing (-1), or a failure's text.
struct Outcome {
    int32_t ordinal = -1;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return o.failure.empty() ? out << o.ordinal : out << "failure: " << o.failure;
}

// The walk written straight from the description of the parser: a list of
// candidate ordinals tried front to back with FSet::TryMatch.
class Reference {
public:
    explicit Reference(const FSet& set) : set_(set) {}

    void Start(const MessageContext& context) {
        const std::string id = context.GetId();
        if (!set_.Messages->Contains(id))  // the source has nothing for it
            throw std::runtime_error("Format not found in Pellavine for format=X12 agency=ASC version=004010 message=" +
                                     context.Name + ".");
        const Message& message = set_.GetMessage(id);
        path_.assign(message.S->begin(), message.S->end());
    }
    void Stop() { path_.clear(); }
    bool IsParsing() const { return !path_.empty(); }

    std::optional<int32_t> Parse(int32_t index, std::string_view segment, std::string_view tag,
                                 const Separators* separators) {
        int32_t control = -1;
        if (path_.empty() && set_.TryGetFromControls(tag, control)) {
            data.emplace_back(index, control);
            return control;
        }
        for (std::size_t i = 0; i < path_.size(); ++i) {
            MatchResult result = set_.TryMatch(segment, tag, path_[i], separators, index);
            if (!result.Matched()) continue;
            // A segment is placed only at a segment term, never at a loop's
            // first member marked otherwise.
            if (const int32_t kind = set_.GetTerm(result.Ordinal).T; kind != KindSegment)
                throw std::runtime_error("Unexpected term type " + std::to_string(kind) + " for segment " +
                                         std::string(tag) + " at term id = " + std::to_string(result.Ordinal));
            path_.erase(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(i));
            path_.insert(path_.begin(), result.Next->begin(), result.Next->end());
            data.emplace_back(index, result.Ordinal);
            return result.Ordinal;
        }
        if (set_.TryGetFromControls(tag, control)) {
            data.emplace_back(index, control);
            errors.emplace_back(index, 202, "");
            path_.clear();
            return control;
        }
        errors.emplace_back(index + 1, 102, ErrorSet::WidenTag(std::string(tag)));
        return std::nullopt;
    }

    std::vector<std::pair<int32_t, int32_t>> data;
    std::vector<std::tuple<int, int, std::string>> errors;

private:
    const FSet& set_;
    std::vector<int32_t> path_;
};

template <class F>
Outcome Run(F step) {
    Outcome outcome;
    try {
        auto ordinal = step();
        outcome.ordinal = ordinal ? *ordinal : -1;
    } catch (const std::exception& e) {
        outcome.failure = e.what();
        if (outcome.failure.empty()) outcome.failure = "?";
    }
    return outcome;
}

template <class F>
std::string LoopIdOf(F lookup) {
    try {
        auto id = lookup();
        return id ? "=" + std::string(*id) : "none";
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

// Feeds the segments to a ParseSet and to the reference walk over the same
// format set, the way the read loop does, and compares every step.
// element is the data element separator the segments are written with.
void Agree(ParseSet& payload, const std::vector<std::string>& segments, const Separators* separators,
           const std::string& label, const std::string& element = "*") {
    Reference reference(*payload.Format());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::string& segment = segments[k];
        const auto index = static_cast<int32_t>(k);
        const std::string tag = segment.substr(0, segment.find(element));
        if (tag == "ST") {
            const std::size_t name = tag.size() + element.size();
            const MessageContext context = Context(segment.size() > name ? segment.substr(name, 3) : "");
            const bool open = payload.IsParsing();
            ASSERT_EQ(open, reference.IsParsing()) << label << " at " << k;
            if (open) {
                payload.AddError(index, 430);
                reference.errors.emplace_back(index + 1, 430, "");
            }
            const Outcome started = Run([&] {
                payload.StartParsing(context);
                return std::optional<int32_t>();
            });
            const Outcome expected = Run([&] {
                reference.Start(context);
                return std::optional<int32_t>();
            });
            ASSERT_EQ(started, expected) << label << " ST at " << k;
            if (!started.failure.empty()) continue;
        }
        const Outcome got = Run([&] { return payload.Parse(index, segment, tag, separators); });
        const Outcome want = Run([&] { return reference.Parse(index, segment, tag, separators); });
        ASSERT_EQ(got, want) << label << " segment " << k << " '" << segment << "'";
        ASSERT_EQ(payload.IsParsing(), reference.IsParsing()) << label << " at " << k;
        if (got.failure.empty() && got.ordinal >= 0) {
            if (tag == "SE") {
                payload.StopParsing();
                reference.Stop();
            }
            EXPECT_EQ(LoopIdOf([&] { return payload.GetParentLoopId(got.ordinal); }),
                      LoopIdOf([&] { return payload.Format()->GetParentLoopId(got.ordinal); }))
                << label << " loop id of " << got.ordinal;
        }
    }

    std::vector<std::pair<int32_t, int32_t>> data;
    if (const PlacedSegments* placed = payload.Data())
        for (std::size_t i = 0; i < placed->size(); ++i) data.emplace_back(placed->Position(i), placed->Ordinal(i));
    EXPECT_EQ(data, reference.data) << label;
    std::vector<std::tuple<int, int, std::string>> errors;
    if (payload.Errors())
        for (const auto& e : *payload.Errors()) errors.emplace_back(e.Index, e.Code, e.Tag.value_or(""));
    EXPECT_EQ(errors, reference.errors) << label;
}

std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(X12TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> FixtureSegments(const std::string& name) {
    std::stringstream text(Fixture(name));
    std::vector<std::string> segments;
    std::string segment;
    while (std::getline(text, segment, '~')) {
        const auto first = segment.find_first_not_of("\r\n");
        if (first != std::string::npos) segments.push_back(segment.substr(first));
    }
    return segments;
}

// --- random templates -----------------------------------------------------------

// What random templates and segments are made of. Values are written with
// '*' between elements and ':' between components.
struct Alphabet {
    std::vector<std::string> tags;
    std::vector<std::string> values;
    std::vector<std::pair<int32_t, std::string>> codes;
    std::vector<int32_t> lists;  // FC and SC picked from these; 0 is none, an id without entry is allowed
};

const Alphabet& Plain() {
    static const Alphabet alphabet{{"AA", "BB", "CC", "HL", "NM1", "N1"},
                                   {"", "A", "B", "X", "Q", "A:Z", "B,X", "HL"},
                                   {{2001, ",A,"}, {2002, ",B,X,"}, {2003, ""}, {2004, ",HL,A,"}},
                                   {0, 0, 0, 2001, 2002, 2003, 2004, 2009}};
    return alphabet;
}

// Letter case, codes around the length where packed comparison stops,
// non-ASCII codes, lists that are not framed, a list of many codes, long tags.
const Alphabet& Odd() {
    static const Alphabet alphabet{
        {"AA", "aa", "HL", "hl", "N1", "SEVENTG", "LONGTAG0", "LONGTAG01", "LONGTAG02", ""},
        {"", "a", "A", "b", "ab", "AB", "Ab:z", "SEVENCD", "sevenCD", "EIGHTCDE", "eightcde", "LONGCODE1",
         "\u00e9", "\u00c9", "\u00e9:A", "A,B", "x y", "A12", "a7", "Z9", "zz"},
        {{2001, ",A,"},
         {2002, ",ab,B,"},
         {2003, ""},
         {2004, ",LONGCODE1,sevencd,"},
         {2005, ",\u00c9,EIGHTCDE,"},
         {2006, "A,B"},
         {2007, ",,A,"},
         {2008, ",A1,A2,A3,A4,A5,A6,A7,A8,A9,A10,A11,A12,a7,b,"},
         {2010, "A,ab,"}},
        {0, 0, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010}};
    return alphabet;
}

class TemplateGenerator {
public:
    explicit TemplateGenerator(uint32_t seed, const Alphabet& alphabet = Plain()) : rng_(seed), abc_(alphabet) {}

    // A template with ST first and SE last, and random members between.
    std::unique_ptr<FSet> Make() {
        InlineFormatSet f;
        for (const auto& [id, list] : abc_.codes) f.Codes(id, list);
        set_ = &f;
        next_ = 44;
        segmentId_ = groupId_ = 1000;
        std::vector<int32_t> top = {NewSegment(0, "ST")};
        for (int n = Rand(6); n-- > 0;) top.push_back(NewMember(0, 3));
        top.push_back(NewSegment(0, "SE"));
        f.Message("x", top).OrdinalIndex(next_ + Rand(3));
        return f.Take();
    }

    // Segments from the same small alphabet, with qualifiers that sometimes fit.
    std::vector<std::string> Input(std::size_t count, const std::vector<std::string>& messages) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) {
            const int pick = Rand(40);
            if (pick == 0) {
                out.push_back("ST*" + messages[static_cast<std::size_t>(Rand(static_cast<int>(messages.size())))] +
                              "*1");
            } else if (pick < 3) {
                out.push_back("SE*1*1");
            } else if (pick == 3) {
                const char* envelope[] = {"GE*1*1", "IEA*1*1", "ISA*00", "GS*PO", "TA1*1"};
                out.push_back(envelope[Rand(5)]);
            } else {
                std::string segment = Pick(abc_.tags);
                for (int e = Rand(5); e-- > 0;) segment += "*" + Pick(abc_.values);
                out.push_back(segment);
            }
        }
        return out;
    }

    int Rand(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    template <class T>
    const T& Pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(Rand(static_cast<int>(from.size())))];
    }

private:
    int32_t NewSegment(int32_t parent, const char* tag = nullptr) {
        const int32_t ordinal = next_++;
        const int32_t id = segmentId_++;
        Segment s;
        if (tag || Rand(25) != 0) s.Tag = tag ? std::string(tag) : Pick(abc_.tags);
        if (!tag) {
            s.FC = Pick(abc_.lists);
            s.SC = Pick(abc_.lists);
        }
        set_->Set().Segments->Set(id, std::move(s));
        set_->Term(ordinal, KindSegment, id, parent);
        return ordinal;
    }

    // A term whose id names a segment while its kind says element or
    // composite.
    int32_t NewMarkedSegment(int32_t parent) {
        const int32_t ordinal = NewSegment(parent);
        const int32_t id = segmentId_ - 1;
        set_->Term(ordinal, Rand(2) ? KindElement : KindComposite, id, parent);
        return ordinal;
    }

    int32_t NewGroup(int32_t parent, int depth, int32_t kind) {
        const int32_t ordinal = next_++;
        const int32_t id = groupId_++;
        std::vector<int32_t> members;
        if (Rand(40) != 0) {  // sometimes a group without members
            if (kind == KindLoop && depth > 0 && Rand(12) == 0)
                members.push_back(NewGroup(ordinal, depth - 1, KindLoop));  // a loop opening with a loop
            else if (kind == KindLoop && Rand(30) == 0)
                members.push_back(NewMarkedSegment(ordinal));  // a loop opening with a segment marked otherwise
            else
                members.push_back(NewSegment(ordinal));
            for (int n = Rand(4); n-- > 0;) members.push_back(NewMember(ordinal, depth - 1));
        }
        set_->Group(id, "L" + std::to_string(id), members);
        set_->Term(ordinal, kind, id, parent);
        return ordinal;
    }

    int32_t NewMember(int32_t parent, int depth) {
        const int pick = Rand(40);
        if (pick == 0) return next_++;  // an ordinal nothing defines
        if (pick == 1) {
            const int32_t ordinal = next_++;
            set_->Term(ordinal, Rand(2) ? KindElement : KindComposite, 1, parent);
            return ordinal;
        }
        if (depth <= 0 || pick < 22) return NewSegment(parent);
        return NewGroup(parent, depth, pick < 34 ? KindLoop : KindAllGroup);
    }

    std::mt19937 rng_;
    const Alphabet& abc_;
    InlineFormatSet* set_ = nullptr;
    int32_t next_ = 44;
    int32_t segmentId_ = 1000;
    int32_t groupId_ = 1000;
};

}  // namespace

TEST(ParseSetAgreement, FixturesPlaceAsTryMatchDoes) {
    const Separators separators = Stars();
    for (const char* input : {"850_sample.x12", "856_sample.x12", "mixed_sample.x12"}) {
        ParseSet payload;
        payload.SetFormat(FSet::CreateInstance("X12"));
        payload.SetModelClient(std::make_shared<NoClient>());
        // Both templates merged up front, as two STs would fetch them.
        for (const char* message : {"850", "856"}) {
            auto set = FSetContext::Default().Read(Fixture(std::string(message) + "_004010.json"));
            payload.MergeFormat(std::move(set), Context(message).GetId());
        }
        auto segments = FixtureSegments(input);
        Agree(payload, segments, &separators, input);

        // The same input shuffled a little: segments dropped, repeated, swapped.
        std::mt19937 rng(7);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::string> mixed;
            for (const auto& s : segments) {
                const auto r = rng() % 10;
                if (r == 0) continue;
                mixed.push_back(s);
                if (r == 1) mixed.push_back(s);
                if (r == 2 && mixed.size() > 1) std::swap(mixed[mixed.size() - 1], mixed[mixed.size() - 2]);
            }
            ParseSet again;
            again.SetFormat(FSet::CreateInstance("X12"));
            again.SetModelClient(std::make_shared<NoClient>());
            for (const char* message : {"850", "856"}) {
                auto set = FSetContext::Default().Read(Fixture(std::string(message) + "_004010.json"));
                again.MergeFormat(std::move(set), Context(message).GetId());
            }
            Agree(again, mixed, &separators, std::string(input) + " round " + std::to_string(round));
        }
    }
}

// Merges two generated templates (the second lands past the first) and
// answers an input that mixes their transaction sets with unknown ones.
std::vector<std::string> TwoTemplates(ParseSet& payload, TemplateGenerator& generator) {
    payload.SetFormat(FSet::CreateInstance("X12"));
    payload.SetModelClient(std::make_shared<NoClient>());
    payload.MergeFormat(generator.Make(), Context("850").GetId());
    payload.MergeFormat(generator.Make(), Context("856").GetId());
    auto input = generator.Input(150, {"850", "856", "999"});
    input.insert(input.begin(), "ST*850*1");
    return input;
}

TEST(ParseSetAgreement, RandomTemplatesPlaceAsTryMatchDoes) {
    const Separators separators = Stars();
    Separators noComponent = Stars();
    noComponent.ComponentDataElement.reset();
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        TemplateGenerator generator(seed);
        ParseSet payload;
        auto input = TwoTemplates(payload, generator);
        const Separators* chosen = seed % 10 == 0 ? (seed % 20 == 0 ? nullptr : &noComponent) : &separators;
        Agree(payload, input, chosen, "seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

// Codes and tags that stress how candidates are told apart (letter case,
// codes of seven and eight bytes, non-ASCII codes, lists without framing,
// long tags), with delimiters of one and several bytes, and one character
// used as both element and component separator.
TEST(ParseSetAgreement, OddCodesAndDelimitersPlaceAsTryMatchDoes) {
    struct Delimiters {
        char32_t element;
        char32_t component;
    };
    const Delimiters choices[] = {
        {U'*', U':'}, {U'\u00A7', U'\u2192'}, {U'*', U'\u2192'}, {U'\u00A7', U':'}, {U'|', U'|'}, {U'\U0001F600', U'^'},
    };
    for (uint32_t seed = 1; seed <= 240; ++seed) {
        const Delimiters& d = choices[seed % std::size(choices)];
        Separators separators = Stars();
        separators.DataElement = d.element;
        separators.ComponentDataElement = d.component;
        const std::string element = Unicode::ToUtf8(d.element);
        const std::string component = Unicode::ToUtf8(d.component);

        TemplateGenerator generator(seed, Odd());
        ParseSet payload;
        auto input = TwoTemplates(payload, generator);
        for (std::string& segment : input) {
            std::string written;
            for (const char c : segment) written += c == '*' ? element : c == ':' ? component : std::string(1, c);
            segment = std::move(written);
        }
        Agree(payload, input, &separators, "seed " + std::to_string(seed), element);
        if (HasFatalFailure()) return;
    }
}
