#include "validation/MessageWalk.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "formats/FSet.h"
#include "formats/Failures.h"
#include "formats/SegmentHelper.h"
#include "validation/ValidationSet.h"

namespace Rov::Uridodu {
namespace {

constexpr int32_t kMandatoryMissing = 103;
constexpr int32_t kLoopTooOften = 104;
constexpr int32_t kSegmentTooOften = 105;

// Positions are counted from the ST's; they wrap rather than overflow.
int32_t Plus(int32_t position, uint32_t by) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(position) + by);
}

// The most uses a term allows. A format set may give 0 or a negative
// number: every use is then one too many.
uint32_t Most(const Term& term) {
    const int32_t most = SegmentHelper::GetMax(term);
    return most < 0 ? 0u : static_cast<uint32_t>(most);
}

bool Holds(std::span<const int32_t> list, int32_t ordinal) noexcept {
    return std::find(list.begin(), list.end(), ordinal) != list.end();
}

}  // namespace

MessageWalk::TermFacts& MessageWalk::LookUpFacts(int32_t ordinal, const FSet& set) {
    const auto at = static_cast<uint32_t>(ordinal);
    TermFacts* facts;
    if (at < kDenseLimit) {
        if (at >= _facts.size()) _facts.resize(at + 1);
        facts = &_facts[at];
    } else {
        facts = &_outside[ordinal];
    }
    if (!facts->Definition) {
        const Term& term = set.GetTerm(ordinal);
        facts->Most = Most(term);
        // The members of a loop or group are looked up when the walk meets
        // it, as a template whose group has none fails only then.
        if (term.T == KindLoop || term.T == KindAllGroup) facts->Members = *set.GetLoop(term.Id).S;
        facts->Definition = &term;
    }
    return *facts;
}

std::span<const int32_t> MessageWalk::StartsOf(int32_t ordinal, const FSet& set) {
    TermFacts& facts = FactsOf(ordinal, set);
    if (!facts.StartsKnown) {
        const int32_t one[1] = {ordinal};
        facts.Starts = set.GetSearchOrdinals(one);
        facts.StartsKnown = true;
    }
    return facts.Starts;
}

void MessageWalk::GatherLater(const Frame& frame, std::size_t after, const FSet& set) {
    _later.clear();
    for (std::size_t i = after + 1; i < frame.ChildCount; ++i) {
        const std::span<const int32_t> starts = StartsOf(ChildAt(frame, i), set);
        _later.insert(_later.end(), starts.begin(), starts.end());
    }
}

bool MessageWalk::MarkLater(const Frame& frame, std::size_t after, Step& step, const FSet& set) {
    if (frame.Owner == kOrdered) {
        GatherLater(frame, after, set);
        _marked = _later;
    } else {
        if (!step.LaterKnown) {
            GatherLater(frame, after, set);
            step.LaterBegin = static_cast<uint32_t>(_laterPool.size());
            step.LaterCount = static_cast<uint32_t>(_later.size());
            _laterPool.insert(_laterPool.end(), _later.begin(), _later.end());
            step.LaterKnown = true;
        }
        _marked = std::span<const int32_t>(_laterPool).subspan(step.LaterBegin, step.LaterCount);
    }
    if (++_stamp == 0) {
        std::fill(_mark.begin(), _mark.end(), 0u);
        _stamp = 1;
    }
    _laterOutside = false;
    for (const int32_t ordinal : _marked) {
        const auto at = static_cast<uint32_t>(ordinal);
        if (at >= kDenseLimit) {
            _laterOutside = true;
            continue;
        }
        if (at >= _mark.size()) _mark.resize(at + 1, 0u);
        _mark[at] = _stamp;
    }
    return !_marked.empty();
}

uint32_t MessageWalk::CutAt(const Frame& frame, std::size_t after, Step& step, uint32_t from, uint32_t end,
                            const FSet& set) {
    if (!MarkLater(frame, after, step, set)) return end;
    for (uint32_t k = from; k < end; ++k)
        if (IsLater(_ordinals[k])) return k;
    return end;
}

void MessageWalk::ReadSteps(const Frame& frame, std::vector<Step>& steps, const FSet& set) {
    steps.clear();
    for (std::size_t i = 0; i < frame.ChildCount; ++i) {
        const int32_t child = ChildAt(frame, i);
        const TermFacts& facts = FactsOf(child, set);
        const Term& term = *facts.Definition;
        Step step{child, child, facts.Most, Way::None, false};
        switch (term.T) {
        case KindSegment:
            step.How = Way::Segment;
            step.Mandatory = term.IsMandatory();
            break;
        case KindLoop:
            step.How = Way::Loop;
            step.Key = facts.Members.empty() ? INT32_MIN : facts.Members.front();
            step.Mandatory = term.IsMandatory();
            break;
        case KindAllGroup:
            step.How = Way::Group;
            break;
        default:
            break;
        }
        steps.push_back(step);
    }
}

std::span<MessageWalk::Step> MessageWalk::StepsOf(const Frame& frame, const FSet& set) {
    // Facts move when their table grows; the steps a frame walks must stay.
    static_assert(std::is_nothrow_move_constructible_v<TermFacts>);
    if (frame.Steps) return {frame.Steps, frame.ChildCount};
    if (frame.Owner == kOrdered) {
        ReadSteps(frame, _steps, set);
        return _steps;
    }
    if (frame.Owner == kTopLevel) {
        if (!_top || _topChildren != frame.Children || _top->size() != frame.ChildCount) {
            _topChildren = nullptr;
            std::vector<Step>& steps = _topLists[frame.Children];
            if (steps.size() != frame.ChildCount) ReadSteps(frame, steps, set);
            _top = &steps;
            _topChildren = frame.Children;
        }
        return *_top;
    }
    if (TermFacts& owner = FactsOf(frame.Owner, set); owner.StepsKnown) return owner.Steps;
    // Reading the members may grow the facts table: keep them apart until done.
    std::vector<Step> steps;
    ReadSteps(frame, steps, set);
    TermFacts& owner = FactsOf(frame.Owner, set);
    owner.Steps = std::move(steps);
    owner.StepsKnown = true;
    return owner.Steps;
}

void MessageWalk::Push(std::span<const int32_t> children, uint32_t begin, uint32_t end, uint32_t depth,
                       int32_t owner, Step* steps) {
    _stack.push_back(
        Frame{children.data(), 0, static_cast<uint32_t>(children.size()), begin, end, depth, owner, steps});
}

void MessageWalk::PushOrdered(std::span<const int32_t> children, uint32_t begin, uint32_t end, uint32_t depth) {
    const auto at = static_cast<uint32_t>(_orders.size());
    _orders.insert(_orders.end(), children.begin(), children.end());
    _stack.push_back(Frame{nullptr, at, static_cast<uint32_t>(children.size()), begin, end, depth, kOrdered, nullptr});
}

void MessageWalk::Run(std::span<const int32_t> ordinals, int32_t firstPosition, const Message& message,
                      const FSet& set, ValidationSet& result, int32_t maxErrors) {
    if (_set != &set) {
        _facts.clear();
        _outside.clear();
        _topChildren = nullptr;
        _top = nullptr;
        _topLists.clear();
        _laterPool.clear();
        _set = &set;
    }
    _ordinals = ordinals;
    const auto count = static_cast<uint32_t>(ordinals.size());
    // Frames hand out disjoint ranges, so each entry is consumed at most
    // once: counting them tells whether every one was.
    uint32_t consumed = 0;
    _stack.clear();
    _orders.clear();
    // A tree of terms is no deeper than it has terms; a frame deeper than
    // that can only come from loops that hold themselves.
    const std::size_t deepest = (set.Terms ? set.Terms->size() : 0) + 1;
    if (message.S) Push(*message.S, 0, count, 0, kTopLevel);
    const auto position = [firstPosition](uint32_t entry) { return Plus(firstPosition, entry); };
    int32_t last = firstPosition;

    while (!_stack.empty()) {
        if (result.ErrorsCount() >= maxErrors) return;
        const Frame frame = _stack.back();
        _stack.pop_back();
        if (frame.Depth > deepest) throw Failure("The transaction-set template holds a loop within itself.");
        uint32_t cursor = frame.Begin;
        const uint32_t end = frame.End;
        // A loop that no later child could cut took the rest of the frame;
        // the frame keeps those entries, but no later child may take them
        // again.
        bool taken = false;
        const std::span<Step> steps = StepsOf(frame, set);
        // A loop or group that begins at the cursor takes the entries up to
        // where a later child begins: one entry is one repetition, more are
        // cut into repetitions by `split` (given that end). The frame keeps
        // what follows; with no later child found it keeps the entries too,
        // but no later child may take them again.
        const auto takeRepetitions = [&](std::size_t ci, int32_t owner, std::span<const int32_t> members, auto split) {
            const uint32_t cut = CutAt(frame, ci, steps[ci], cursor + 1, end, set);
            if (cut - cursor == 1) {
                Push(members, cursor, cut, frame.Depth + 1, owner);
                last = position(cursor);
            } else {
                split(cut);
            }
            if (cut < end) cursor = cut;
            else taken = true;
        };

        const auto missingAt = [&]() { return cursor < end ? position(cursor) : Plus(last, 1); };
        for (std::size_t ci = 0; ci < steps.size(); ++ci) {
            Step& step = steps[ci];
            const int32_t child = step.Child;
            const uint32_t most = step.Most;
            const bool open = !taken && cursor < end;
            switch (step.How) {
            case Way::Segment: {
                if (!open || _ordinals[cursor] != child) {
                    if (step.Mandatory) result.AddError(child, missingAt(), kMandatoryMissing, set);
                    break;
                }
                uint32_t next = cursor;
                while (next < end && _ordinals[next] == child) ++next;
                consumed += next - cursor;
                if (next - cursor > most) result.AddError(child, position(cursor + most), kSegmentTooOften, set);
                last = position(next - 1);
                cursor = next;
                break;
            }
            case Way::Loop: {
                const int32_t trigger = step.Key;
                if (!open || _ordinals[cursor] != trigger) {
                    if (step.Mandatory) result.AddError(trigger, missingAt(), kMandatoryMissing, set);
                    break;
                }
                TermFacts& loop = FactsOf(child, set);
                const std::span<const int32_t> members = loop.Members;
                // The repetitions walk the steps the loop keeps; a loop met
                // for the first time reads them when its first one is walked.
                Step* const known = loop.StepsKnown ? loop.Steps.data() : nullptr;
                // One pass finds both where a later child takes over and
                // where each repetition begins. A later child's start is
                // tested first: a sibling loop built on the same loop shares
                // its trigger.
                const bool anyLater = MarkLater(frame, ci, step, set);
                uint32_t cut = end;
                uint32_t from = cursor;
                uint32_t repetitions = 1;
                for (uint32_t k = cursor + 1; k < end; ++k) {
                    const int32_t ordinal = _ordinals[k];
                    if (anyLater && IsLater(ordinal)) {
                        cut = k;
                        break;
                    }
                    if (ordinal != trigger) continue;
                    Push(members, from, k, frame.Depth + 1, child, known);
                    last = position(from);
                    from = k;
                    ++repetitions;
                }
                Push(members, from, cut, frame.Depth + 1, child, known);
                last = position(from);
                // A single entry is a single repetition, never one too many.
                if (cut - cursor > 1 && repetitions > most) result.AddError(child, last, kLoopTooOften, set);
                if (cut < end) cursor = cut;
                else taken = true;
                break;
            }
            case Way::Group: {
                const TermFacts& facts = FactsOf(child, set);
                const std::span<const int32_t> members = facts.Members;
                const bool mandatory = facts.Definition->IsMandatory();
                const std::span<const int32_t> starts = StartsOf(child, set);
                if (!open || !Holds(starts, _ordinals[cursor])) {
                    if (!starts.empty() && mandatory)
                        result.AddError(starts.front(), missingAt(), kMandatoryMissing, set);
                    break;
                }
                takeRepetitions(ci, child, members, [&](uint32_t cut) {
                    // A repetition ends where a member comes again after
                    // another one; a member repeated right after itself
                    // stays in its repetition.
                    const auto pushRepetition = [&](uint32_t from, uint32_t to) {
                        const std::span<const int32_t> order =
                            SegmentHelper::SortAllSequence(starts, members, _seen, _order);
                        if (order.data() == members.data()) Push(members, from, to, frame.Depth + 1, child);
                        else PushOrdered(order, from, to, frame.Depth + 1);
                        last = position(from);
                    };
                    _seen.assign(1, _ordinals[cursor]);
                    int32_t previous = _ordinals[cursor];
                    uint32_t from = cursor;
                    uint32_t repetitions = 1;
                    for (uint32_t k = cursor + 1; k < cut; ++k) {
                        const int32_t start = _ordinals[k];
                        if (!Holds(starts, start)) continue;
                        if (start != previous && Holds(_seen, start)) {
                            pushRepetition(from, k);
                            from = k;
                            _seen.assign(1, start);
                            ++repetitions;
                        } else if (!Holds(_seen, start)) {
                            _seen.push_back(start);
                        }
                        previous = start;
                    }
                    const int32_t firstSeen = _seen.front();
                    pushRepetition(from, cut);
                    if (repetitions > most) result.AddError(firstSeen, last, kLoopTooOften, set);
                });
                break;
            }
            case Way::None:
                break;
            }
        }
    }
    if (consumed != count)
        throw Failure("Validation failed!");
}

}  // namespace Rov::Uridodu
