/*
 * Chained calls each store one definition in an FSet owned by the builder, and Set() then hands
 * that set out by reference. The builder must therefore outlive any use of the set. FailureOf
 * turns an action's exception into text that a test can compare.
 */
#pragma once
// Builds small format sets in code for unit tests, without the JSON reader.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "formats/FSet.h"

namespace Rov::Uridodu::Testing {

class TestFormatBuilder {
public:
    // The tables are created up front because the adding calls use them without a check. Those
    // without an adding call here, such as Messages, can be filled through Set().
    TestFormatBuilder() {
        set_.Codes.emplace();
        set_.Elements.emplace();
        set_.Composites.emplace();
        set_.Segments.emplace();
        set_.Groups.emplace();
        set_.Messages.emplace();
        set_.Terms.emplace();
    }

    // A term; R defaults to "1".
    TestFormatBuilder& Term(int32_t ordinal, int32_t kind, int32_t id, int32_t parent = 0,
                            std::optional<std::string> repeat = "1", std::optional<std::string> name = std::nullopt,
                            int32_t level = 0) {
        // The full name is needed, since plain Term means this method inside the class.
        Rov::Uridodu::Term term;
        term.Id = id;
        term.L = level;
        term.T = kind;
        term.O = ordinal;
        // Every term gets this value; a test wanting another must change it through Set().
        term.U = u'M';
        term.R = std::move(repeat);
        term.D = std::move(name);
        term.PId = parent;
        // Terms are stored under their ordinal, not their id, unlike the other definitions.
        set_.Terms->Set(ordinal, std::move(term));
        return *this;
    }
    TestFormatBuilder& SegmentDef(int32_t id, std::string tag, int32_t fc = 0, int32_t sc = 0,
                                  std::vector<int32_t> elements = {}) {
        Rov::Uridodu::Segment segment;
        segment.Tag = std::move(tag);
        segment.FC = fc;
        segment.SC = sc;
        segment.S = MakeOrdinalList(std::move(elements));
        set_.Segments->Set(id, std::move(segment));
        return *this;
    }
    TestFormatBuilder& GroupDef(int32_t id, std::optional<std::string> tag, std::vector<int32_t> members) {
        Rov::Uridodu::Group group;
        group.Tag = std::move(tag);
        group.S = MakeOrdinalList(std::move(members));
        set_.Groups->Set(id, std::move(group));
        return *this;
    }
    TestFormatBuilder& CodeDef(int32_t id, std::optional<std::string> codes) {
        Rov::Uridodu::Code code;
        code.C = std::move(codes);
        set_.Codes->Set(id, std::move(code));
        return *this;
    }

    FSet& Set() { return set_; }

private:
    FSet set_;
};

// Gives the exception's message, or a fixed text when nothing is thrown. Only types derived from
// std::exception are caught.
inline std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace Rov::Uridodu::Testing
