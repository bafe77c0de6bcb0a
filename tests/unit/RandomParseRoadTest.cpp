// Random templates and random disordered inputs through the whole parse road
// (read loop, parser, JSON writer, with and without split rules). Whatever the
// input, every JSON handed out is well-formed, no object repeats a member
// name, and every segment the parser placed reaches the document or a part
// once, a repeat of something that may occur only once too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "JsonChecks.h"
#include "ReaderFixtures.h"
#include "formats/FSet.h"
#include "formats/IModelClient.h"
#include "validation/X12Validator.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"
#include "x12/X12Writer.h"

using namespace Rov::Uridodu;
using namespace Rov::Uridodu::Testing;
using X12ToolsTesting::JsonProblem;

namespace {

// Tags repeat across positions and levels, so that one tag can be placed at
// several template positions and names meet in one object.
const char* const kTags[] = {"AAA", "BBB", "CCC", "REF", "DTM", "N1"};

// A random transaction-set template written as a format-set document, and
// the segments of an input that follows it.
class RandomTemplate {
public:
    // allRepeatable: every term may repeat, so no repeat takes a suffixed
    // name. writerNames: every segment's name starts with its tag, as the
    // X12 writer needs to write it back.
    // forms: the element forms by tag, shared by the templates of one input.
    RandomTemplate(std::mt19937& random, std::map<std::string, std::vector<unsigned>>& forms, const std::string& message,
                   int idBase, bool allRepeatable, bool writerNames)
        : _random(random), _forms(forms), _message(message), _nextId(idBase), _allRepeatable(allRepeatable),
          _writerNames(writerNames) {
        _st = AddSegment("ST", "ST", 0, 0, "1", {"TransactionSetIdentifierCode_1", "TransactionSetControlNumber_2",
                                                 "ImplementationConventionReference_3"});
        _top = Items(0, 0, 0, 2 + Roll(5));
        _se = AddSegment("SE", "SE", 0, 0, "1", {"NumberOfIncludedSegments_1", "TransactionSetControlNumber_2"});
    }

    std::string Document() const {
        std::string top = std::to_string(_st);
        for (int32_t o : _top) (top += ',') += std::to_string(o);
        top += "," + std::to_string(_se);
        return "{\"Codes\":{},\"Elements\":{" + Join(_elements) + "},\"Composites\":{" + Join(_composites) +
               "},\"Segments\":{" + Join(_segments) + "},\"Groups\":{" + Join(_groups) + "},\"Messages\":{\"" +
               _message + "_005010ASCX12\":{\"Format\":\"X12\",\"Version\":\"005010\",\"Model\":\"M" + _message +
               "\",\"Type\":\"" + _message + "\",\"S\":[" + top + "]}},\"Terms\":{" + Join(_terms) +
               "},\"OrdinalIndex\":" + std::to_string(_next) + "}";
    }

    // One transaction set's segments (tag, elements), following the template
    // loosely: optional items left out, repeats of any item.
    std::vector<std::vector<std::string>> Message(const std::string& control) {
        std::vector<std::vector<std::string>> out;
        out.push_back({"ST", _message, control, "005010"});
        Walk(_top, out);
        out.push_back({"SE", "", control});
        return out;
    }

    // Split rules worth trying on this template: its loop triggers at their
    // level, with and without the loop id, and any segment.
    std::vector<Splitter> Rules() const {
        std::vector<Splitter> rules = {Splitter{std::nullopt, "ST", 0}};
        for (const auto& [ordinal, item] : _items) {
            if (item.kind != KindLoop) continue;
            const Item& trigger = _items.at(item.members.front());
            rules.push_back(Splitter{std::nullopt, trigger.tag, trigger.level});
            rules.push_back(Splitter{item.tag, trigger.tag, trigger.level});
        }
        rules.push_back(Splitter{std::nullopt, kTags[0], 1});
        return rules;
    }

private:
    struct Item {
        int32_t kind = KindSegment;
        std::string tag;  // a segment's tag, a loop's id
        int32_t level = 0;
        bool repeatable = false;
        std::vector<int32_t> members;
        std::vector<unsigned> forms;  // of a segment's elements after the first: simple, repeatable, composite
    };

    unsigned Roll(unsigned n) { return static_cast<unsigned>(_random() % n); }

    // An element's form by tag and position, the same at every position of
    // the tag, so that a segment placed at another position of its tag
    // still fits there.
    unsigned FormOf(const std::string& tag, std::size_t index) {
        std::vector<unsigned>& forms = _forms[tag];
        while (forms.size() <= index) forms.push_back(Roll(3));
        return forms[index];
    }

    static std::string Join(const std::vector<std::string>& entries) {
        std::string joined;
        for (const std::string& entry : entries) joined += (joined.empty() ? "" : ",") + entry;
        return joined;
    }

    std::string Repeat(bool loop) {
        if (_allRepeatable) return ">1";
        const char* const choices[] = {"1", ">1", "3"};
        return choices[Roll(loop ? 2 : 3)];
    }

    // Names meet on purpose: the tag itself, a name a rename would give, the
    // member the transaction object ends with, the empty name.
    std::string SegmentName(const std::string& tag) {
        switch (Roll(12)) {
        case 0: return tag + "_2";
        case 1: return tag + "_Other";
        case 2: return _writerNames ? tag : "Model";
        case 3: return _writerNames ? tag : "";
        default: return tag;
        }
    }

    void AddTerm(int32_t ordinal, int32_t id, int32_t level, int32_t kind, const std::string& repeat,
                 const std::string& name, int32_t parent, int position) {
        _terms.push_back("\"" + std::to_string(ordinal) + "\":{\"Id\":" + std::to_string(id) + ",\"L\":" +
                         std::to_string(level) + ",\"T\":" + std::to_string(kind) + ",\"O\":" + std::to_string(ordinal) +
                         ",\"P\":" + std::to_string(position) + ",\"U\":\"O\",\"R\":\"" + repeat + "\",\"D\":\"" + name +
                         "\",\"PId\":" + std::to_string(parent) + "}");
    }

    int32_t AddElement(const std::string& name, int32_t level, int32_t parent, int position, const std::string& repeat) {
        const int32_t ordinal = _next++, id = _nextId++;
        AddTerm(ordinal, id, level, KindElement, repeat, name, parent, position);
        _elements.push_back("\"" + std::to_string(id) + "\":{\"Tag\":\"" + std::to_string(position) +
                            "\",\"Min\":1,\"Max\":30,\"T\":\"X12_AN\"}");
        return ordinal;
    }

    int32_t AddSegment(const std::string& tag, const std::string& name, int32_t level, int32_t parent,
                       const std::string& repeat, std::vector<std::string> names = {}) {
        const int32_t ordinal = _next++, id = _nextId++;
        AddTerm(ordinal, id, level, KindSegment, repeat, name, parent, 1);
        Item item{KindSegment, tag, level, repeat != "1", {}, {}};
        if (names.empty()) {
            const int count = 1 + static_cast<int>(Roll(3));
            // Now and then a faulty template names two elements alike.
            for (int i = 1; i <= count; ++i)
                names.push_back(i > 1 && Roll(8) == 0 ? "E1_1" : "E" + std::to_string(i) + "_" + std::to_string(i));
        }
        std::string elements;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int position = static_cast<int>(i) + 1;
            int32_t element;
            const unsigned form = i == 0 ? 0 : FormOf(tag, i);
            if (form == 2) {
                // A composite of two components.
                element = _next++;
                const int32_t compositeId = _nextId++;
                AddTerm(element, compositeId, level + 1, KindComposite, "1", names[i], ordinal, position);
                const int32_t k1 = AddElement("K1_1", level + 2, element, 1, "1");
                const int32_t k2 = AddElement(Roll(8) == 0 ? "K1_1" : "K2_2", level + 2, element, 2, "1");
                _composites.push_back("\"" + std::to_string(compositeId) + "\":{\"Tag\":\"C" +
                                      std::to_string(compositeId) + "\",\"S\":[" + std::to_string(k1) + "," +
                                      std::to_string(k2) + "]}");
            } else {
                element = AddElement(names[i], level + 1, ordinal, position, form == 1 ? ">1" : "1");
            }
            item.forms.push_back(form);
            elements += (i ? "," : "") + std::to_string(element);
        }
        item.forms.erase(item.forms.begin());
        _segments.push_back("\"" + std::to_string(id) + "\":{\"Tag\":\"" + tag + "\",\"FC\":0,\"SC\":0,\"S\":[" +
                            elements + "]}");
        _items[ordinal] = item;
        return ordinal;
    }

    int32_t AddContainer(int32_t kind, const std::string& name, const std::string& loopId, int32_t level,
                         int32_t parent, int depth) {
        const int32_t ordinal = _next++, id = _nextId++;
        const std::string repeat = Repeat(true);
        AddTerm(ordinal, id, level, kind, repeat, name, parent, 1);
        std::vector<int32_t> members;
        if (kind == KindLoop) {
            const char* tag = kTags[Roll(std::size(kTags))];
            members.push_back(AddSegment(tag, SegmentName(tag), level + 1, ordinal, Repeat(false)));
            const std::vector<int32_t> rest = Items(level + 1, ordinal, depth + 1, Roll(4));
            members.insert(members.end(), rest.begin(), rest.end());
        } else {
            // Any-order members: segments and loops.
            const unsigned count = 1 + Roll(3);
            for (unsigned i = 0; i < count; ++i) {
                if (Roll(3) == 0) {
                    members.push_back(AddContainer(KindLoop, Roll(2) ? "PartyLoop" : "OtherLoop", "LA", level + 1,
                                                   ordinal, depth + 1));
                } else {
                    const char* tag = kTags[Roll(std::size(kTags))];
                    members.push_back(AddSegment(tag, SegmentName(tag), level + 1, ordinal, Repeat(false)));
                }
            }
        }
        std::string list;
        for (int32_t m : members) {
            if (!list.empty()) list += ',';
            list += std::to_string(m);
        }
        _groups.push_back("\"" + std::to_string(id) + "\":{\"Tag\":\"" + loopId + "\",\"S\":[" + list + "]}");
        _items[ordinal] = Item{kind, loopId, level, repeat != "1", members, {}};
        return ordinal;
    }

    std::vector<int32_t> Items(int32_t level, int32_t parent, int depth, unsigned count) {
        std::vector<int32_t> items;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned roll = Roll(10);
            if (depth < 3 && roll < 2) {
                const char* names[] = {"PartyLoop", "ItemLoop", "PartyLoop_2"};
                const char* ids[] = {"L1", "L2"};
                items.push_back(AddContainer(KindLoop, names[Roll(3)], ids[Roll(2)], level, parent, depth));
            } else if (depth < 3 && roll < 3) {
                items.push_back(AddContainer(KindAllGroup, Roll(2) ? "Details" : "PartyLoop", "ALL", level, parent, depth));
            } else {
                const char* tag = kTags[Roll(std::size(kTags))];
                items.push_back(AddSegment(tag, SegmentName(tag), level, parent, Repeat(false)));
            }
        }
        return items;
    }

    void Walk(const std::vector<int32_t>& items, std::vector<std::vector<std::string>>& out) {
        for (int32_t ordinal : items) {
            if (Roll(4) == 0) continue;  // left out
            const Item& item = _items.at(ordinal);
            const unsigned times = 1 + Roll(item.repeatable ? 3 : 1) + (Roll(8) == 0 ? 1 : 0);
            for (unsigned t = 0; t < times; ++t) {
                if (item.kind == KindSegment) {
                    out.push_back(Segment(item));
                } else if (item.kind == KindLoop) {
                    out.push_back(Segment(_items.at(item.members.front())));
                    Walk({item.members.begin() + 1, item.members.end()}, out);
                } else {
                    std::vector<int32_t> members = item.members;
                    std::shuffle(members.begin(), members.end(), _random);
                    Walk(members, out);
                }
            }
        }
    }

    std::vector<std::string> Segment(const Item& item) {
        // Repetition separators only in repeatable elements: the X12 writer
        // refuses a delimiter inside a value.
        const char* const values[] = {"a", "b&c", "\xC3\xA9", "<x>", "d^e", "f^^g"};
        std::vector<std::string> segment = {item.tag, ""};  // the first element carries the marker
        for (unsigned form : item.forms) {
            if (Roll(4) == 0) segment.push_back("");
            else if (form == 2) segment.push_back(Roll(2) ? "x:y" : ":y");
            else segment.push_back(values[Roll(form == 1 ? 6 : 4)]);
        }
        return segment;
    }

    std::mt19937& _random;
    std::map<std::string, std::vector<unsigned>>& _forms;
    std::string _message;
    int32_t _next = 44;
    int32_t _nextId;
    bool _allRepeatable;
    bool _writerNames;
    int32_t _st = 0, _se = 0;
    std::vector<int32_t> _top;
    std::map<int32_t, Item> _items;
    std::vector<std::string> _terms, _elements, _composites, _segments, _groups;
};

// Answers each message's own document.
const std::string kHeader =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*^*00501*000000001*0*T*:~";

// The element that carries a segment's marker: element 2 (the control
// number) for ST, whose element 1 names the template, and for the trailers,
// whose element 1 the X12 writer writes as the true count; else element 1.
std::size_t MarkerField(const std::vector<std::string>& segment) {
    const std::string& tag = segment[0];
    return tag == "ST" || tag == "SE" || tag == "GE" || tag == "IEA" ? 2 : 1;
}

// One input: interchanges of groups of transaction sets, then disordered:
// segments dropped, repeated, swapped, moved, and TA1, GS, GE, ST, IEA and
// ISA segments put anywhere.
// disorder: segments are dropped, swapped, repeated and strewn about.
std::vector<std::vector<std::string>> RandomInput(std::mt19937& random, std::vector<RandomTemplate>& templates,
                                                  bool disorder = true) {
    auto roll = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::vector<std::vector<std::string>> in;
    const unsigned interchanges = 1 + roll(2);
    for (unsigned i = 0; i < interchanges; ++i) {
        if (i > 0) in.push_back({"ISA"});
        if (roll(4) == 0) in.push_back({"TA1", "", "261217", "0930", "A", "000"});
        const unsigned groups = roll(3);
        for (unsigned g = 0; g < groups; ++g) {
            in.push_back({"GS", "", "S", "R", "20261217", "0930", "1", "X", "005010"});
            const unsigned sets = roll(3);
            for (unsigned s = 0; s < sets; ++s) {
                auto set = templates[roll(static_cast<unsigned>(templates.size()))].Message(std::to_string(s + 1));
                in.insert(in.end(), set.begin(), set.end());
            }
            in.push_back({"GE", "", "1"});
        }
        in.push_back({"IEA", "", "000000001"});
    }
    if (!disorder) return in;
    const std::vector<std::vector<std::string>> envelope = {
        {"TA1", "", "261217", "0930", "A", "000"}, {"GS", "", "S", "R", "20261217", "0930", "1", "X", "005010"},
        {"GE", "", "1"}, {"IEA", "", "1"}, {"ISA"}, {"ST", "850", "", "005010"}, {"SE", "", "1"}};
    std::vector<std::vector<std::string>> mixed;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned r = roll(100);
        if (r < 4) continue;
        if (r < 7 && i + 1 < in.size()) std::swap(in[i], in[i + 1]);
        mixed.push_back(in[i]);
        if (r >= 7 && r < 12) mixed.push_back(in[i]);
        if (r >= 12 && r < 16) mixed.push_back(envelope[roll(static_cast<unsigned>(envelope.size()))]);
        if (r >= 16 && r < 19) mixed.push_back(in[roll(static_cast<unsigned>(in.size()))]);
    }
    return mixed;
}

struct Reading {
    std::string document;
    std::vector<std::string> parts;
    std::vector<int32_t> placed;  // the ordinal of each non-empty segment, 0 when not placed
    // The read recorded no error.
    bool clean = true;
};

Reading Read(const std::string& input, const std::shared_ptr<const IModelClient>& client, const std::optional<Splitter>& rule,
         std::size_t segments) {
    ReadOptions options;
    options.Splitter = rule;
    X12Reader reader(input, client, OperationMode::Json, &options);
    reader.ParseContext().SetKeepData(true);
    Reading run;
    while (reader.Read()) {
        const std::string_view json = reader.GetJson();
        if (!json.empty()) run.parts.emplace_back(json);
    }
    reader.Flush();
    run.document = reader.GetJson();
    run.placed.assign(segments, 0);
    std::size_t stop = segments;
    run.clean = !reader.ParseContext().Errors() || reader.ParseContext().Errors()->empty();
    if (const auto& errors = reader.ParseContext().Errors())
        for (const ErrorSet& e : *errors)
            if (e.Code != 102 && e.Code != 202 && e.Code != 430) stop = std::min(stop, static_cast<std::size_t>(e.Index - 1));
    if (const auto* data = reader.ParseContext().Data())
        for (std::size_t n = 0; n < data->size(); ++n) {
            const auto at = static_cast<std::size_t>(data->Position(n));
            if (at < stop) run.placed[at] = data->Ordinal(n);
        }
    return run;
}

TEST(RandomParseRoad, NoRepeatedNamesAndNothingLost) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        const bool allRepeatable = round % 4 == 0;
        const bool writerNames = round % 3 != 0;
        std::map<std::string, std::vector<unsigned>> forms;
        std::vector<RandomTemplate> templates;
        templates.emplace_back(random, forms, "850", 1000000, allRepeatable, writerNames);
        templates.emplace_back(random, forms, "856", 2000000, allRepeatable, writerNames);
        auto client = std::make_shared<TemplatesByMessage>();
        client->documents.emplace("850", templates[0].Document());
        client->documents.emplace("856", templates[1].Document());

        const std::vector<std::vector<std::string>> segments = RandomInput(random, templates);
        std::string input = kHeader;
        std::vector<std::string> markers = {""};  // the header carries none
        for (std::size_t i = 0; i < segments.size(); ++i) {
            std::vector<std::string> segment = segments[i];
            std::string text;
            if (segment[0] == "ISA") {
                text = kHeader.substr(0, kHeader.size() - 1);
                markers.emplace_back();
            } else {
                markers.push_back("q" + std::to_string(i) + "q");
                segment[MarkerField(segment)] = markers.back();
                for (const std::string& field : segment) text += (text.empty() ? "" : "*") + field;
            }
            input += text + "~";
        }

        std::vector<Splitter> rules = templates[round % 2].Rules();
        const std::optional<Splitter> rule = rules[static_cast<std::size_t>(random() % rules.size())];
        const Reading whole = Read(input, client, std::nullopt, markers.size());
        const Reading split = Read(input, client, rule, markers.size());
        ASSERT_EQ(whole.placed, split.placed);

        SCOPED_TRACE("round " + std::to_string(round) + ", rule " + rule->SegmentId + " " +
                     std::to_string(rule->SegmentDepth) + " " + rule->LoopId.value_or("") + "\n" + input);
        for (const Reading* run : {&whole, &split}) {
            ASSERT_EQ(JsonProblem(run->document), std::nullopt) << run->document;
            for (const std::string& part : run->parts) {
                ASSERT_EQ(JsonProblem(part), std::nullopt) << part;
                ASSERT_EQ(part.front(), '{');
            }
        }
        ASSERT_TRUE(whole.parts.empty());

        // Each placed segment is written once, in the document or in a part,
        // a repeat of what may occur once too (under a suffixed name).
        std::string splitText = split.document;
        for (const std::string& part : split.parts) splitText += part;
        for (std::size_t i = 0; i < markers.size(); ++i) {
            if (whole.placed[i] == 0 || markers[i].empty()) continue;
            const std::string quoted = "\"" + markers[i] + "\"";
            for (const std::string* text : {&whole.document, static_cast<const std::string*>(&splitText)}) {
                std::size_t count = 0;
                for (std::size_t at = text->find(quoted); at != std::string::npos; at = text->find(quoted, at + 1)) ++count;
                EXPECT_EQ(count, 1u) << markers[i] << " placed at " << whole.placed[i];
            }
        }
        // The X12 writer gives the placed segments back with their tags, in
        // input order: renamed members and TA1 objects included. It refuses
        // only the document of an input the reader refused (an envelope out
        // of order).
        if (writerNames) {
            std::vector<std::string> kept;
            for (std::size_t i = 0; i < markers.size(); ++i)
                if (whole.placed[i] != 0 && !markers[i].empty()) kept.push_back(segments[i - 1][0] + " " + markers[i]);
            X12Writer writer(whole.document);
            writer.InitSeparators();
            std::vector<std::string> written;
            try {
                while (writer.Write()) {
                    const std::string_view segment = writer.Segment();
                    const std::size_t marker = segment.find("*q");
                    if (marker == std::string_view::npos) continue;
                    const std::size_t end = segment.find_first_of("*~", marker + 1);
                    written.push_back(std::string(segment.substr(0, segment.find('*'))) + " " +
                                      std::string(segment.substr(marker + 1, end - marker - 1)));
                }
                EXPECT_EQ(written, kept);
            } catch (const std::runtime_error& e) {
                EXPECT_FALSE(whole.clean) << e.what();
            }
        }
        if (HasFailure()) break;
    }
}

// The structure walk follows wherever the parser placed segments: over the
// same random templates and disordered inputs, the end of a validating read
// never finds a segment the walk could not reach ("Validation failed!").
// Transaction sets holding parse errors are not walked; all others must be
// followed whole. Every other input is in template order, so that every
// transaction set of it is walked.
TEST(RandomParseRoad, TheStructureWalkFollowsTheParser) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 300; ++round) {
        std::map<std::string, std::vector<unsigned>> forms;
        std::vector<RandomTemplate> templates;
        templates.emplace_back(random, forms, "850", 1000000, round % 4 == 0, true);
        templates.emplace_back(random, forms, "856", 2000000, round % 4 == 0, true);
        auto client = std::make_shared<TemplatesByMessage>();
        client->documents.emplace("850", templates[0].Document());
        client->documents.emplace("856", templates[1].Document());
        std::string input = kHeader;
        for (const std::vector<std::string>& segment : RandomInput(random, templates, round % 2 == 0)) {
            std::string text;
            if (segment[0] == "ISA") text = kHeader.substr(0, kHeader.size() - 1);
            else
                for (const std::string& field : segment) text += (text.empty() ? "" : "*") + field;
            input += text + "~";
        }
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + input);
        ValidateOptions options;
        options.SNIPLevel = 4;
        options.MaxErrors = 1000000;
        ReadOptions read;
        read.ValidateOptions = options;
        X12Reader reader(input, client, OperationMode::Json | OperationMode::Validate, &read, &X12Validator::Make);
        try {
            reader.ReadToEnd(false);
            ASSERT_NE(reader.GetErrors(), nullptr);
        } catch (const std::exception& e) {
            // A failure recorded while reading (an ST without control
            // number, say) stops the validation as it should.
            bool critical = false;
            for (const ErrorSet& error : reader.ParseContext().Errors().value_or(std::vector<ErrorSet>{}))
                critical = critical || error.Code == 501 || error.Code == 502;
            ASSERT_TRUE(critical) << e.what() << "\n" << client->documents["850"] << "\n"
                                  << client->documents["856"];
            ASSERT_STREQ(e.what(), "Validation was aborted due to critical parsing errors.");
        }
    }
}

}  // namespace
