#pragma once
// The check that no segment of a mode-1 parse is lost: every segment the
// parser placed reaches the document or a split part exactly once, a further
// occurrence of a term that may occur once too (the writer keeps it under a
// suffixed name). It finds a lost segment, loop or group occurrence, a lost
// envelope segment, a segment written twice, and a split part that never
// surfaces.
//
// How it counts, without knowing the template's shape in the output: every
// JSON object that is the value of a member, or an element of an array that
// is the value of a member, is counted under that member's name. A segment
// object is always written like that under its term's name (envelope
// segments under their tags), so for each segment name the count in the
// output must be the number of segments placed under that name; a name
// written with a suffix because its object already held it (_2, _3, ...)
// counts under the name it stands for. Names
// that a loop, any-order group or composite also uses, or that the envelope
// structure uses, are left out: their objects cannot be told apart.
//
// Values: every string in the output that holds element data must be a
// piece of the input, when the input is UTF-8 the reader did not have to
// repair (values are written as they stand in the data).
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FSet.h"
#include "x12/ParseSet.h"

namespace X12ToolsFuzzing {

class SegmentCoverage {
public:
    // format: the reader's format set after the parse; placed: where each
    // segment went (the reader must have kept them); input: the X12 bytes.
    SegmentCoverage(const Rov::Uridodu::FSet& format, const Rov::Uridodu::PlacedSegments& placed,
                    std::string_view input)
        : _input(input), _valuesFromInput(IsCleanUtf8(input)), _placedCount(placed.size()) {
        Expect(format, placed);
    }

    std::size_t PlacedCount() const noexcept { return _placedCount; }

    // Adds one JSON text handed out (the document or a split part).
    // Answers a problem with the values, if any.
    std::optional<std::string> Add(std::string_view json) {
        Counter counter{*this};
        rapidjson::MemoryStream stream(json.data(), json.size());
        rapidjson::Reader reader;
        reader.Parse<rapidjson::kParseIterativeFlag>(stream, counter);
        return counter.problem;
    }

    // After every text has been added: a problem with the segment counts, if any.
    std::optional<std::string> Problem() const {
        const std::map<std::string, int> found = FoldSuffixes();
        for (const auto& [name, expected] : _expected) {
            if (_excluded.count(name)) continue;
            const auto at = found.find(name);
            const int written = at == found.end() ? 0 : at->second;
            if (written != expected)
                return "segments named \"" + name + "\": " + std::to_string(expected) + " placed, " +
                       std::to_string(written) + " written";
        }
        return std::nullopt;
    }

private:
    // A name already taken in its object is written with the first free
    // suffix _2, _3, ...: such objects count under the name they stand for
    // (unless a template term carries the suffixed name itself).
    std::map<std::string, int> FoldSuffixes() const {
        std::map<std::string, int> folded;
        for (const auto& [name, count] : _found) {
            const std::size_t underscore = name.rfind('_');
            const bool suffixed = underscore != std::string::npos && underscore + 1 < name.size() &&
                                  name.find_first_not_of("0123456789", underscore + 1) == std::string::npos;
            const std::string base = suffixed ? name.substr(0, underscore) : name;
            folded[suffixed && !_termNames.count(name) && _expected.count(base) ? base : name] += count;
        }
        return folded;
    }

    static bool IsEnvelopeTag(std::string_view tag) {
        return tag == "ISA" || tag == "TA1" || tag == "GS" || tag == "GE" || tag == "IEA";
    }

    void Expect(const Rov::Uridodu::FSet& format, const Rov::Uridodu::PlacedSegments& placed) {
        using Rov::Uridodu::Term;
        for (const char* name : {"Groups", "Transactions", "Model", "SegmentDelimiter", "DataElementDelimiter"})
            _excluded.insert(name);
        if (format.Terms)
            for (const auto& [ordinal, term] : *format.Terms) {
                _termNames.insert(term.D.value_or(""));
                if (term.T == 4 || term.T == 6 || term.T == 7) _excluded.insert(term.D.value_or(""));
            }

        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Term& term = format.GetTerm(placed.Ordinal(i));
            const std::string tag = format.GetSegment(term.Id).Tag.value_or("");
            const bool envelope = !term.D && term.PId <= 0 && IsEnvelopeTag(tag);
            ++_expected[envelope ? tag : term.D.value_or("")];
        }
    }

    static bool IsCleanUtf8(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return false;
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
            if (length == 3) {
                const unsigned char d = static_cast<unsigned char>(text[i + 1]);
                if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return false;
            }
            if (length == 4) {
                const unsigned char d = static_cast<unsigned char>(text[i + 1]);
                if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90) || c > 0xF4) return false;
            }
            i += length;
        }
        return true;
    }

    // Counts the objects under each member name and checks the values.
    struct Counter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
        SegmentCoverage& owner;
        struct Frame {
            bool isObject;
            std::optional<std::string> name;  // the member this container is the value of (or lies in)
            std::string key;                  // objects: the member being read
        };
        std::vector<Frame> frames;
        std::optional<std::string> problem;

        explicit Counter(SegmentCoverage& o) : owner(o) {}

        std::optional<std::string> Owner() const {
            if (frames.empty()) return std::nullopt;
            return frames.back().isObject ? std::optional<std::string>(frames.back().key) : frames.back().name;
        }
        bool StartObject() {
            auto name = Owner();
            if (name) ++owner._found[*name];
            frames.push_back({true, std::move(name), {}});
            return true;
        }
        bool StartArray() {
            frames.push_back({false, Owner(), {}});
            return true;
        }
        bool EndObject(rapidjson::SizeType) { return frames.pop_back(), true; }
        bool EndArray(rapidjson::SizeType) { return frames.pop_back(), true; }
        bool Key(const char* text, rapidjson::SizeType length, bool) {
            frames.back().key.assign(text, length);
            return true;
        }
        bool String(const char* text, rapidjson::SizeType length, bool) {
            if (!owner._valuesFromInput || problem) return true;
            const std::string_view value(text, length);
            // The transaction's model name comes from the template, not the data.
            if (frames.back().isObject && frames.back().key == "Model") return true;
            // An input that ends right after ISA16 has no terminator: the reader
            // takes NUL, which the input need not hold.
            if (frames.back().isObject && frames.back().key == "SegmentDelimiter" && value == std::string_view("\0", 1))
                return true;
            if (owner._input.find(value) == std::string_view::npos)
                problem = "the value \"" + std::string(value) + "\" is not in the input";
            return true;
        }
    };

    std::string_view _input;
    bool _valuesFromInput;
    std::size_t _placedCount;
    std::map<std::string, int> _expected;  // segments placed, by name
    std::map<std::string, int> _found;
    std::set<std::string> _excluded;
    std::set<std::string> _termNames;
};

}  // namespace X12ToolsFuzzing
