#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "formats/FormatRecords.h"

namespace Rov::Uridodu {

class FSet;
class ValidationSet;

// The structure check of one transaction set: its placed segments, from ST
// to SE, walked against the transaction-set template to find mandatory
// segments and loops that are missing (103), loops repeated more often than
// allowed (104, at the trigger of the last repetition) and segments used
// more often than allowed (105, at the first one too many). An any-order
// group is walked in the order its members arrived.
//
// The walk reads only the template ordinals the parser recorded, never the
// segment texts. Its frames are index ranges into those ordinals; loops and
// groups are split into repetitions by narrowing ranges. One instance serves
// a validator for all its transaction sets and keeps its buffers, so a walk
// allocates nothing once they have grown; what it learns of the template
// (the segments that begin each term) is kept for the life of the format set.
class MessageWalk {
public:
    // Walks the ordinals of one transaction set (ST first, SE last) against
    // the template's top-level terms. The segment of ordinals[i] stands at
    // input position firstPosition + i. Errors go to result through its
    // segment form; the walk ends quietly once result holds maxErrors
    // errors. Fails with "Validation failed!" when a segment was consumed by
    // no segment term of the template: the parser placed it where the
    // template does not lead. Lookups of terms and loops the format set
    // lacks fail as the format set does.
    void Run(std::span<const int32_t> ordinals, int32_t firstPosition, const Message& message, const FSet& set,
             ValidationSet& result, int32_t maxErrors);

private:
    struct Step;
    // A range of entries still to match against a list of children.
    struct Frame {
        const int32_t* Children;  // into the template, or null: into _orders
        uint32_t OrderBegin;      // when in _orders
        uint32_t ChildCount;
        uint32_t Begin;           // entries [Begin, End)
        uint32_t End;
        uint32_t Depth;           // frames above it
        int32_t Owner;            // the loop or group whose template members are the children, or one below
        Step* Steps;              // the owner's, when known at the push; else looked up when walked
    };
    static constexpr int32_t kTopLevel = -1;  // the transaction set's own list
    static constexpr int32_t kOrdered = -2;   // members in arrival order, in _orders
    // How the walk meets one child of a list: what it is, the ordinal that
    // begins it at the cursor and what it allows, read once per list.
    enum class Way : uint8_t { Segment, Loop, Group, None };
    struct Step {
        int32_t Child;
        int32_t Key;     // a segment's own ordinal, a loop's trigger
        uint32_t Most;
        Way How;
        bool Mandatory;  // reported missing when not met (a group answers it itself)
        bool LaterKnown = false;  // the starts of the children after it, kept in _laterPool
        uint32_t LaterBegin = 0;
        uint32_t LaterCount = 0;
    };
    // What the walk reads of one term, looked up once per term.
    struct TermFacts {
        const Term* Definition = nullptr;  // null: not looked up yet
        uint32_t Most = 0;                 // SegmentHelper::GetMax, 0 for 0 or less
        std::span<const int32_t> Members;  // of a loop or any-order group
        bool StartsKnown = false;
        std::vector<int32_t> Starts;       // the ordinals that can begin the term
        bool StepsKnown = false;
        std::vector<Step> Steps;           // of the members, when it is a loop or group
    };
    // The facts of a term; the reference lasts until the next call.
    TermFacts& FactsOf(int32_t ordinal, const FSet& set) {
        const auto at = static_cast<uint32_t>(ordinal);
        if (at < _facts.size() && _facts[at].Definition) return _facts[at];
        return LookUpFacts(ordinal, set);
    }
    TermFacts& LookUpFacts(int32_t ordinal, const FSet& set);
    // The ordinals that can begin a term. The view stays valid for the life
    // of the walk object: each list lives on the heap of its own.
    std::span<const int32_t> StartsOf(int32_t ordinal, const FSet& set);
    // The steps of a frame's children. Members taken from the template keep
    // theirs with their loop or group; other lists are read into _steps,
    // which the next call reuses. Each child's facts are looked up in order,
    // as a walk of the list would.
    std::span<Step> StepsOf(const Frame& frame, const FSet& set);
    void ReadSteps(const Frame& frame, std::vector<Step>& steps, const FSet& set);
    int32_t ChildAt(const Frame& frame, std::size_t i) const noexcept {
        return frame.Children ? frame.Children[i] : _orders[frame.OrderBegin + i];
    }
    // Marks the ordinals that can begin the children after child `after` (of
    // step `step`) of the frame, for IsLater; answers whether there is any.
    // A list the walk keeps keeps them with the step.
    bool MarkLater(const Frame& frame, std::size_t after, Step& step, const FSet& set);
    void GatherLater(const Frame& frame, std::size_t after, const FSet& set);
    bool IsLater(int32_t ordinal) const noexcept {
        const auto at = static_cast<uint32_t>(ordinal);
        if (at < _mark.size()) return _mark[at] == _stamp;
        return _laterOutside && std::find(_marked.begin(), _marked.end(), ordinal) != _marked.end();
    }
    // The entry where the children after child `after` of the frame take
    // over: the first entry from `from` on that one of them can begin; `end`
    // when none does.
    uint32_t CutAt(const Frame& frame, std::size_t after, Step& step, uint32_t from, uint32_t end, const FSet& set);
    // A repetition of a loop (its members from the template) or of an
    // any-order group (members in arrival order, kept in _orders).
    void Push(std::span<const int32_t> children, uint32_t begin, uint32_t end, uint32_t depth, int32_t owner,
              Step* steps = nullptr);
    void PushOrdered(std::span<const int32_t> children, uint32_t begin, uint32_t end, uint32_t depth);

    std::span<const int32_t> _ordinals;
    std::vector<Frame> _stack;
    std::vector<int32_t> _orders;   // member orders of any-order repetitions, for the frames of one walk
    std::vector<Step> _steps;       // of a list of members in arrival order
    // Transaction-set lists by their first child, for the life of the format
    // set; _top is the one walked last.
    std::unordered_map<const int32_t*, std::vector<Step>> _topLists;
    const int32_t* _topChildren = nullptr;
    std::vector<Step>* _top = nullptr;
    std::vector<int32_t> _laterPool;  // the later starts that steps keep
    std::vector<int32_t> _order;    // scratch of SortAllSequence
    std::vector<int32_t> _seen;     // starts met in one any-order repetition
    std::vector<int32_t> _later;    // starts of the terms after a loop or group
    // _later as a table by ordinal: an entry equal to _stamp is marked. A
    // new stamp forgets the old marks without a pass over the table.
    std::vector<uint32_t> _mark;
    uint32_t _stamp = 0;
    std::span<const int32_t> _marked;  // the marked ordinals
    bool _laterOutside = false;     // some of them lie past the table
    const FSet* _set = nullptr;     // the format set the facts describe
    // By ordinal: ordinals are small and dense; the few far outside live in a map.
    static constexpr uint32_t kDenseLimit = 1u << 20;
    std::vector<TermFacts> _facts;
    std::unordered_map<int32_t, TermFacts> _outside;
};

}  // namespace Rov::Uridodu
