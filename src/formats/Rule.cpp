/*
 * Turns a rule's operand lists into a flat key table, adds element values to the matching sums and
 * compares those sums by a numbered formula. Init has to run first: until it sets the total's
 * segment, Add ignores what it is given. Add calls Validate itself when the total's segment
 * returns, so one group is judged before the next begins. A key and its sum share one index in
 * _keys and _sums, and the formulas address operands by that index.
 */
#include "formats/Rule.h"

#include <stdexcept>
#include <string>

#include "formats/Failures.h"


// The rule record belongs to the format set; its evaluation reports into the
// validation result, so this source reaches into the validation layer.
namespace Rov::Uridodu {
namespace {

constexpr int32_t BalancingFailed = 51;

[[noreturn]] void Malformed(int32_t id, const char* what) {
    throw Failure("Rule with id = " + std::to_string(id) + " " + what);
}

}  // namespace

// Builds the table in a local vector and stores it after the last check, so a throw leaves the
// members as they were. A list {5, 2, 3} gives the keys (5, 2) and (5, 3).
void Rule::Init() {
    if (SubRules.empty()) Malformed(Id, "has no sub-rules.");
    if (SubRules[0].Elements.size() < 2) Malformed(Id, "has no total element.");
    std::vector<Key> keys;
    for (const SubRule& sub : SubRules) {
        if (sub.Elements.empty()) Malformed(Id, "has a sub-rule without a segment.");
        const int32_t segment = sub.Elements[0];
        for (std::size_t i = 1; i < sub.Elements.size(); ++i) {
            const Key key(segment, sub.Elements[i]);
            for (const Key& known : keys)
                if (known == key)
                    throw Failure("Rule with id = " + std::to_string(Id) + " names segment " +
                                  std::to_string(key.first) + " position " +
                                  std::to_string(key.second) + " twice.");
            keys.push_back(key);
        }
    }
    _totalSegment = SubRules[0].Elements[0];
    _totalPosition = SubRules[0].Elements[1];
    _keys = std::move(keys);
    _sums.assign(_keys.size(), Decimal());
}

void Rule::Add(int32_t segment, int32_t index, int32_t element, int32_t position, std::string_view text,
               RuleErrorSink& result, const FSet& set) {
    if (segment == 0 || _totalSegment == 0) return;
    std::size_t k = 0;
    while (k < _keys.size() && (_keys[k].first != segment || _keys[k].second != position)) ++k;
    // Leaving before the repetition test means that an element which is no operand never closes a
    // group.
    if (k == _keys.size()) return;
    // Must come before the new value is stored: with the total last seen at index 4, an operand of
    // that segment at index 9 first has the old sums compared and cleared.
    if (IsRepetition(segment, index)) Validate(result, set);
    if (segment == _totalSegment && position == _totalPosition) {
        _totalIndex = index;
        _totalElement = element;
    }
    if (auto value = Decimal::Parse(text)) _sums[k] += *value;
}

void Rule::Validate(RuleErrorSink& result, const FSet& set) {
    switch (Id) {
    case 1: Validate1(result, set); break;
    case 2: Validate2(result, set); break;
    case 3: Validate3(result, set); break;
    case 4: Validate4(result, set); break;
    case 5: Validate5(result, set); break;
    case 6: Validate6(result, set); break;
    case 7: Validate7(result, set); break;
    case 8: Validate8(result, set); break;
    case 9: Validate9(result, set); break;
    case 10: Validate10(result, set); break;
    default: throw Failure("Rule with id = " + std::to_string(Id) + " does not exist.");
    }
    // Reached after a mismatch and after a formula that skipped its check, so old sums never enter
    // the next group.
    _totalIndex = 0;
    _totalElement = 0;
    for (Decimal& sum : _sums) sum = Decimal();
}

Decimal Rule::Sum(std::size_t first, std::size_t last) const {
    Decimal total;
    for (std::size_t i = first; i <= last; ++i) total += _sums[i];
    return total;
}

void Rule::Report(std::size_t operand, RuleErrorSink& result, const FSet& set) const {
    // The position comes from the document and may be any 32-bit value; it is
    // made 0-based here and 1-based again by AddError, both with wrap-around.
    const auto elementPosition = static_cast<int32_t>(static_cast<uint32_t>(_totalPosition) - 1u);
    result.AddError(_totalSegment, _totalIndex, _totalElement, elementPosition, 0, 0, BalancingFailed,
                    _sums[operand].ToString(), set);
}

void Rule::Validate1(RuleErrorSink& result, const FSet& set) {
    if (_sums.size() == 2 && _sums[0] != _sums[1]) Report(0, result, set);
}

void Rule::Validate2(RuleErrorSink& result, const FSet& set) {
    // The size test comes first because Sum does not check its bounds. With s0 = 100, s2..s7
    // adding to 30 and s8..s13 to 20, s1 must be 50.
    if (_sums.size() == 14 && _sums[0] - Sum(2, 7) - Sum(8, 13) != _sums[1]) Report(1, result, set);
}

void Rule::Validate3(RuleErrorSink& result, const FSet& set) {
    if (_sums.size() == 8 && _sums[0] - Sum(2, 7) != _sums[1]) Report(1, result, set);
}

void Rule::Validate4(RuleErrorSink& result, const FSet& set) {
    if (_sums.size() != 8) return;
    // s1 = -5 demands s0 = 0; s1 = 100 with s2..s7 adding to 30 demands s0 = 70.
    const bool failed = _sums[1].Sign() < 0 ? !_sums[0].IsZero() : _sums[1] - Sum(2, 7) != _sums[0];
    if (failed) Report(0, result, set);
}

void Rule::Validate5(RuleErrorSink& result, const FSet& set) { Validate1(result, set); }
void Rule::Validate6(RuleErrorSink& result, const FSet& set) { Validate1(result, set); }

void Rule::Validate7(RuleErrorSink& result, const FSet& set) {
    // A zero or negative s2 skips the comparison.
    if (_sums.size() == 3 && _sums[2].Sign() > 0 && _sums[1] + _sums[2] != _sums[0]) Report(0, result, set);
}

void Rule::Validate8(RuleErrorSink& result, const FSet& set) { Validate7(result, set); }

void Rule::Validate9(RuleErrorSink& result, const FSet& set) {
    if (_sums.size() == 3 && _sums[1] + _sums[2] != _sums[0]) Report(0, result, set);
}

void Rule::Validate10(RuleErrorSink& result, const FSet& set) { Validate1(result, set); }

}  // namespace Rov::Uridodu
