#pragma once
// Small format sets built in code, for tests that need a handful of terms
// without a format-set document.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/FSet.h"
#include "formats/Separators.h"

namespace Rov::Uridodu::Testing {

class InlineFormatSet {
public:
    // Every table present and empty, as in a document that names them all.
    InlineFormatSet() {
        set_->Codes.emplace();
        set_->Elements.emplace();
        set_->Composites.emplace();
        set_->Segments.emplace();
        set_->Groups.emplace();
        set_->Messages.emplace();
        set_->Terms.emplace();
    }

    InlineFormatSet& Codes(int32_t id, std::optional<std::string> list) {
        set_->Codes->Set(id, Code{std::move(list), std::nullopt});
        return *this;
    }
    InlineFormatSet& Element(int32_t id, std::string tag, std::string type = "X12_AN", int32_t min = 0,
                             int32_t max = 0) {
        set_->Elements->Set(id, Rov::Uridodu::Element{std::move(tag), min, max, std::move(type)});
        return *this;
    }
    InlineFormatSet& Composite(int32_t id, std::string tag, std::vector<int32_t> members = {}) {
        Rov::Uridodu::Composite c;
        c.Tag = std::move(tag);
        c.S = MakeOrdinalList(std::move(members));
        set_->Composites->Set(id, std::move(c));
        return *this;
    }
    // Relational syntax rule texts of a segment or composite defined before.
    InlineFormatSet& SegmentRules(int32_t id, std::vector<std::string> texts) {
        set_->Segments->Find(id)->Rules = std::make_shared<const std::vector<std::string>>(std::move(texts));
        return *this;
    }
    InlineFormatSet& CompositeRules(int32_t id, std::vector<std::string> texts) {
        set_->Composites->Find(id)->Rules = std::make_shared<const std::vector<std::string>>(std::move(texts));
        return *this;
    }
    InlineFormatSet& Segment(int32_t id, std::string tag, int32_t fc = 0, int32_t sc = 0,
                             std::vector<int32_t> elements = {}) {
        Rov::Uridodu::Segment s;
        s.Tag = std::move(tag);
        s.FC = fc;
        s.SC = sc;
        s.S = MakeOrdinalList(std::move(elements));
        set_->Segments->Set(id, std::move(s));
        return *this;
    }
    // The sequence-number setting of a segment defined before.
    InlineFormatSet& SeqC(int32_t segmentId, std::string setting) {
        set_->Segments->Find(segmentId)->SeqC = std::move(setting);
        return *this;
    }
    InlineFormatSet& Group(int32_t id, std::optional<std::string> tag, std::vector<int32_t> members) {
        set_->Groups->Set(id, Rov::Uridodu::Group{std::move(tag), MakeOrdinalList(std::move(members))});
        return *this;
    }
    InlineFormatSet& Message(std::string key, std::vector<int32_t> top) {
        Rov::Uridodu::Message m;
        m.S = MakeOrdinalList(std::move(top));
        set_->Messages->Set(key, std::move(m));
        return *this;
    }
    InlineFormatSet& Term(int32_t ordinal, int32_t kind, int32_t id, int32_t parent = 0,
                          std::optional<std::string> repeat = "1", std::optional<std::string> name = std::nullopt,
                          int32_t level = 0) {
        Rov::Uridodu::Term t;
        t.Id = id;
        t.L = level;
        t.T = kind;
        t.O = ordinal;
        t.U = u'O';
        t.R = std::move(repeat);
        t.D = std::move(name);
        t.PId = parent;
        set_->Terms->Set(ordinal, std::move(t));
        return *this;
    }
    InlineFormatSet& Rule(int32_t id, std::vector<std::vector<int32_t>> subRules) {
        if (!set_->Rules) set_->Rules.emplace();
        auto rule = std::make_unique<Rov::Uridodu::Rule>();
        rule->Id = id;
        for (auto& elements : subRules) rule->SubRules.push_back(SubRule{std::move(elements)});
        set_->Rules->push_back(std::move(rule));
        return *this;
    }
    InlineFormatSet& OrdinalIndex(int32_t value) {
        set_->OrdinalIndex = value;
        return *this;
    }

    FSet& Set() { return *set_; }
    std::unique_ptr<FSet> Take() { return std::move(set_); }

private:
    std::unique_ptr<FSet> set_ = std::make_unique<FSet>();
};

// A template segment with n elements, for code that reads only how many
// (the control records split their header and trailer by it).
inline Rov::Uridodu::Segment SegmentOfElements(const char* tag, int n) {
    Rov::Uridodu::Segment s;
    s.Tag = tag;
    std::vector<int32_t> ordinals;
    for (int i = 1; i <= n; ++i) ordinals.push_back(1000 + i);
    s.S = MakeOrdinalList(std::move(ordinals));
    return s;
}

// The message of the exception the action throws, or "(no failure)".
inline std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// The delimiters most test interchanges use: ~ * and :.
inline Separators Stars() {
    Separators s;
    s.Segment = U'~';
    s.DataElement = U'*';
    s.ComponentDataElement = U':';
    return s;
}

}  // namespace Rov::Uridodu::Testing
