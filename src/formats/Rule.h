#pragma once
#include <cstdint>
#include <vector>

namespace Rov::Uridodu {

// One operand list of a balancing rule: Elements[0] is a segment term
// ordinal, the rest are 1-based element positions within that segment.
// An absent list and an empty one are treated alike (a rule needs at least
// a segment and one position), so both read as empty.
class SubRule {
public:
    std::vector<int32_t> Elements;
};

// A balancing rule of a format set: the number of its formula and its
// operand lists, as the format-set document gives them. The running sums
// kept while a transaction set is validated belong to the evaluation and are
// added next to these fields by it.
class Rule {
public:
    int32_t Id = 0;                 // formula number, 1 to 10
    std::vector<SubRule> SubRules;  // operand lists; the first names the total
};

}  // namespace Rov::Uridodu
