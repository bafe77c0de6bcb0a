/*
 * Turns the UTF-8 JSON text of a format set into an FSet by walking a forward-only JsonReader. A
 * Read call makes one reader and one binder for its document; the binder takes the root object,
 * passes known members to table or list readers, and these pass single records to the record
 * readers. All of them share the reader and its position, so each must consume exactly the value
 * it was called for, or the next member would be read from the wrong place. If a fault throws, the
 * partly filled set is freed with the unique_ptr that owns it.
 */
#include "formats/FSetContext.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/JsonReader.h"

namespace Rov::Uridodu {

namespace {

using Name = std::string_view;

// Fills the records of one document from a JsonReader. Each Read* function
// starts with the member's value not yet read and ends after its last token.
class FSetBinder {
public:
    // The binder only borrows the reader, which must outlive it.
    explicit FSetBinder(JsonReader& reader) : r_(reader) {}

    // Reads the first token itself, because ReadRoot expects the root object to be open already. A
    // root null leaves the pointer empty and is not a fault; any other non-object is refused.
    std::unique_ptr<FSet> ReadDocument() {
        r_.Read();
        std::unique_ptr<FSet> set;
        if (r_.TokenType() == JsonTokenType::StartObject) {
            set = std::make_unique<FSet>();
            ReadRoot(*set);
        } else if (r_.TokenType() != JsonTokenType::Null) {
            r_.Fail(JsonFault::UnexpectedKind);
        }
        // Without this last read, a document such as {} followed by a second value would pass
        // unnoticed.
        r_.Read();  // only white space may follow the value
        return set;
    }

private:
    // Names are compared byte for byte, so "codes" counts as unknown. Members that never appear
    // leave their field as the new FSet had it, which lets a caller tell an absent table from an
    // empty one.
    void ReadRoot(FSet& set) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Codes")
                ReadIdTable(set.Codes, &FSetBinder::ReadCode);
            else if (name == "Elements")
                ReadIdTable(set.Elements, &FSetBinder::ReadElement);
            else if (name == "Composites")
                ReadIdTable(set.Composites, &FSetBinder::ReadComposite);
            else if (name == "Segments")
                ReadIdTable(set.Segments, &FSetBinder::ReadSegment);
            else if (name == "Groups")
                ReadIdTable(set.Groups, &FSetBinder::ReadGroup);
            else if (name == "Messages")
                ReadMessages(set.Messages);
            else if (name == "Terms")
                ReadIdTable(set.Terms, &FSetBinder::ReadTerm);
            else if (name == "Rules")
                ReadRules(set.Rules);
            else if (name == "OrdinalIndex")
                set.OrdinalIndex = r_.ReadInt32();
            else
                r_.SkipValue();
        }
    }

    // --- tables and lists --------------------------------------------------

    template <class V>
    void ReadIdTable(std::optional<FSet::IdTable<V>>& field, void (FSetBinder::*readRecord)(V&)) {
        // The member pointer picks the record reader, so all integer-keyed tables share this loop.
        // Null leaves the field without a table, while {} gives a table with no entries.
        if (!r_.ReadStartObjectOrNull()) {
            field.reset();
            return;
        }
        // emplace destroys any table from an earlier member of the same name, so the two are never
        // merged.
        auto& table = field.emplace();
        while (r_.ReadProperty()) {
            int32_t key;
            // The key is parsed before the reader moves on to the value. key has no value when
            // parsing fails, so this relies on Fail not returning.
            if (!FSetContext::TryParseKey(r_.GetString(), key)) r_.Fail(JsonFault::InvalidIntegerKey);
            r_.ReadStartObject();
            // A fresh record for each entry means that a repeated key does not inherit members
            // from the earlier record.
            V record{};
            (this->*readRecord)(record);
            table.Set(key, std::move(record));
        }
    }

    // Works like ReadIdTable but keeps the key as text, so "7" and "007" are two different
    // messages here.
    void ReadMessages(std::optional<OrderedTable<std::string, Message>>& field) {
        if (!r_.ReadStartObjectOrNull()) {
            field.reset();
            return;
        }
        auto& table = field.emplace();
        while (r_.ReadProperty()) {
            // Copied into an own string because the reader advances through the whole record
            // before the key is used.
            std::string key(r_.GetString());
            r_.ReadStartObject();
            Message record{};
            ReadMessage(record);
            table.Set(key, std::move(record));
        }
    }

    void ReadRules(std::optional<FSet::RuleList>& field) {
        if (!r_.ReadStartArrayOrNull()) {
            field.reset();
            return;
        }
        auto& list = field.emplace();
        while (r_.ReadItem()) {
            // ReadItem has already made the element's first token current, so the token is checked
            // in place; ReadStartObject would read one token too far.
            ExpectRecord();
            auto rule = std::make_unique<Rule>();
            while (r_.ReadProperty()) {
                const Name name = r_.GetString();
                if (name == "Id")
                    rule->Id = r_.ReadInt32();
                else if (name == "SubRules")
                    ReadSubRules(rule->SubRules);
                else
                    r_.SkipValue();
            }
            list.push_back(std::move(rule));
        }
    }

    // The list is a plain vector, so null and [] both end as an empty list. Clearing first makes a
    // repeated member replace the earlier one.
    void ReadSubRules(std::vector<SubRule>& list) {
        list.clear();
        if (!r_.ReadStartArrayOrNull()) return;
        while (r_.ReadItem()) {
            ExpectRecord();
            // The reference stays valid because the list does not grow again until this record is
            // finished.
            SubRule& sub = list.emplace_back();
            while (r_.ReadProperty()) {
                if (r_.GetString() == "Elements") {
                    sub.Elements.clear();
                    // GetInt32 takes the current token, which ReadItem has just read, whereas
                    // ReadInt32 is used after a member name, where the value is still to come.
                    if (r_.ReadStartArrayOrNull())
                        while (r_.ReadItem()) sub.Elements.push_back(r_.GetInt32());
                } else {
                    r_.SkipValue();
                }
            }
        }
    }

    // A record inside a list: the current token must open an object.
    void ExpectRecord() {
        // Null gets its own fault, so the error tells a null record from a value of another kind.
        if (r_.TokenType() == JsonTokenType::StartObject) return;
        r_.Fail(r_.TokenType() == JsonTokenType::Null ? JsonFault::NullNotAllowed : JsonFault::UnexpectedKind);
    }

    // --- member values -----------------------------------------------------

    void ReadText(std::optional<std::string>& field) {
        // Null clears the field, even when an earlier member of the same name had set it; "" is
        // kept as a present, empty text.
        if (auto text = r_.ReadStringOrNull())
            field.emplace(*text);
        else
            field.reset();
    }

    OrdinalList ReadOrdinals() {
        // Null gives a null list and [] gives an empty one; the two stay distinct.
        if (!r_.ReadStartArrayOrNull()) return nullptr;
        // The scratch vector keeps its capacity from one array to the next. Sharing it is sound
        // because the items are plain integers, so no second ordinal array can start while one is
        // being read.
        ints_.clear();
        while (r_.ReadItem()) ints_.push_back(r_.GetInt32());
        // Copying from the range sizes the result to its contents and leaves the scratch vector
        // free for reuse.
        return std::make_shared<const std::vector<int32_t>>(ints_.begin(), ints_.end());
    }

    // Distinct texts in the order of their first occurrence. Rule sets are
    // short, so a linear search serves them; a hash set takes over for long
    // ones so that no document can make this quadratic.
    TextSet ReadTextSet() {
        if (!r_.ReadStartArrayOrNull()) return nullptr;
        constexpr size_t kLinearLimit = 16;
        auto texts = std::make_shared<std::vector<std::string>>();
        // Stays empty until the list holds 16 distinct texts, so short lists pay for no hashing.
        std::unordered_set<std::string> seen;
        while (r_.ReadItem()) {
            const std::string_view text = r_.GetString();
            if (texts->size() < kLinearLimit) {
                bool found = false;
                for (const auto& kept : *texts)
                    if (kept == text) {
                        found = true;
                        break;
                    }
                if (!found) texts->emplace_back(text);
                // Runs when the 16th distinct text is added and loads all 16 into the hash set.
                // From the next item on, only the hash set is asked, so a text missing from it
                // here would be added a second time.
                if (texts->size() == kLinearLimit) seen.insert(texts->begin(), texts->end());
            } else if (seen.emplace(text).second) {
                texts->emplace_back(text);
            }
        }
        return texts;
    }

    // --- records -------------------------------------------------------------

    void ReadCode(Code& code) {
        // Both known members are texts, so either may be null.
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "C")
                ReadText(code.C);
            else if (name == "P")
                ReadText(code.P);
            else
                r_.SkipValue();
        }
    }

    // Null clears Tag or T but is refused for Min and Max, which are read as plain integers.
    void ReadElement(Element& element) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Tag")
                ReadText(element.Tag);
            else if (name == "Min")
                element.Min = r_.ReadInt32();
            else if (name == "Max")
                element.Max = r_.ReadInt32();
            else if (name == "T")
                ReadText(element.T);
            else
                r_.SkipValue();
        }
    }

    // Rules drops duplicates, while S keeps repeated ordinals and their order.
    void ReadComposite(Composite& composite) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Tag")
                ReadText(composite.Tag);
            else if (name == "Rules")
                composite.Rules = ReadTextSet();
            else if (name == "S")
                composite.S = ReadOrdinals();
            else
                r_.SkipValue();
        }
    }

    void ReadSegment(Segment& segment) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Tag")
                ReadText(segment.Tag);
            else if (name == "FC")
                segment.FC = r_.ReadInt32();
            else if (name == "SC")
                segment.SC = r_.ReadInt32();
            else if (name == "Rules")
                segment.Rules = ReadTextSet();
            else if (name == "SeqC")
                ReadText(segment.SeqC);
            else if (name == "S")
                segment.S = ReadOrdinals();
            else
                r_.SkipValue();
        }
    }

    void ReadGroup(Group& group) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Tag")
                ReadText(group.Tag);
            else if (name == "S")
                group.S = ReadOrdinals();
            else
                r_.SkipValue();
        }
    }

    void ReadMessage(Message& message) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            if (name == "Format")
                ReadText(message.Format);
            else if (name == "Version")
                ReadText(message.Version);
            else if (name == "Model")
                ReadText(message.Model);
            else if (name == "Type")
                ReadText(message.Type);
            else if (name == "S")
                message.S = ReadOrdinals();
            else
                r_.SkipValue();
        }
    }

    void ReadTerm(Term& term) {
        while (r_.ReadProperty()) {
            const Name name = r_.GetString();
            // One-letter names are told apart by a switch on the character. Each known case ends
            // in continue, which goes on with the while loop; an unknown letter breaks out of the
            // switch and reaches SkipValue below.
            if (name.size() == 1) {
                switch (name[0]) {
                    case 'L': term.L = r_.ReadInt32(); continue;
                    case 'T': term.T = r_.ReadInt32(); continue;
                    case 'O': term.O = r_.ReadInt32(); continue;
                    case 'P': term.P = r_.ReadInt32(); continue;
                    case 'U': {
                        const auto unit = JsonReader::SingleUtf16Unit(r_.ReadString());
                        // SingleUtf16Unit gives no value unless the text is exactly one UTF-16
                        // unit, so "" and "MM" are refused. The dereference below relies on Fail
                        // not returning.
                        if (!unit) r_.Fail(JsonFault::NotOneCharacter);
                        term.U = *unit;
                        continue;
                    }
                    case 'R': ReadText(term.R); continue;
                    case 'D': ReadText(term.D); continue;
                    default: break;
                }
            } else if (name == "Id") {
                term.Id = r_.ReadInt32();
                continue;
            } else if (name == "PId") {
                term.PId = r_.ReadInt32();
                continue;
            }
            // Reached only by names that matched nothing; a known member that fell through to here
            // would lose the value after it.
            r_.SkipValue();
        }
    }

    JsonReader& r_;
    std::vector<int32_t> ints_;  // reused while an ordinal array is read
};

}  // namespace

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive together.
const FSetContext& FSetContext::Default() {
    static const FSetContext instance;
    return instance;
}

std::unique_ptr<FSet> FSetContext::Read(std::span<const uint8_t> utf8) const {
    // Only the pointer type changes; the bytes are not copied and must stay alive during the call.
    return Read(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::unique_ptr<FSet> FSetContext::Read(std::string_view utf8) const {
    JsonReader reader(utf8);
    return FSetBinder(reader).ReadDocument();
}

// key is written only on success, so callers must not use it after false.
bool FSetContext::TryParseKey(std::string_view text, int32_t& key) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // Refuses "", "+" and "-", which hold no digit.
    if (p == end) return false;
    // Leading zeros leave the sum at 0, so they never count against the range.
    uint64_t value = 0;
    for (; p != end; ++p) {
        // Characters below '0' wrap to a large unsigned number, so one comparison rejects
        // everything that is not a digit.
        const auto digit = static_cast<unsigned>(*p - '0');
        if (digit > 9) return false;
        value = value * 10 + digit;
        // Checking after every digit keeps value at or below 2^31 before the next multiplication,
        // so the 64-bit sum cannot overflow however long the text is.
        if (value > uint64_t{1} << 31) return false;
    }
    // The magnitude 2147483648 passes the loop but fits only with a minus sign: "-2147483648" is
    // accepted and "2147483648" is not.
    if (!negative && value > INT32_MAX) return false;
    // Negating in 64 bits is needed because 2147483648 has no positive int32_t form.
    key = static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    return true;
}

}  // namespace Rov::Uridodu
