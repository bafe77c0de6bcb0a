#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "x12/BaseReader.h"
#include "x12/MessageContext.h"
#include "x12/OperationMode.h"
#include "x12/ReadOptions.h"
#include "x12/SegmentValidator.h"

namespace Rov::Uridodu {

class IModelClient;
class JWriter;
class ParseSet;
class ValidationSet;

// The reader of one X12 input. Construction finds the delimiters in the ISA
// header (unless the options give them); Read then handles one segment at a
// time: it places the segment at its template position (ParseSet) and hands
// the placed segment to its consumers: in JSON mode the JSON writer
// (JWriter), which writes it into the parsed-interchange JSON, and in
// validation mode the validator, which checks it. Any failure while a
// segment is handled becomes a parse error and ends the reading. At the end
// of the input Flush closes the JSON and runs the validator's end pass.
// Each later ISA brings its own delimiters (see BaseReader::NextSegment);
// Separators() are always those of the interchange being read.
class X12Reader : public BaseReader {
public:
    // An ISA header is looked for in this many characters (UTF-16 units)
    // from where it starts: its delimiters must lie within them.
    static constexpr std::size_t HeaderWindow = 1024;

    // input: the caller's bytes, read in place; they must outlive the reader.
    // options may be null. A failure of the ISA analysis (std::runtime_error
    // or ParserException at position 0) ends the construction.
    // Every constructor runs InitSeparators first, before any other state of
    // the reader is set up. In validation mode makeValidator makes the
    // validator (with the options' ValidateOptions, or none: its defaults);
    // a reader in that mode without it fails to be built.
    X12Reader(std::string_view input, std::shared_ptr<const IModelClient> client, OperationMode mode,
              const ReadOptions* options, SegmentValidator::Factory makeValidator = nullptr);
    // A reader that only cuts segments (no template source, no output).
    explicit X12Reader(std::string_view input, const ReadOptions* options = nullptr);
    ~X12Reader() override;

    // Handles one segment; false at the end of the input and after a
    // recorded failure.
    bool Read();
    // Reads until Read answers false, then flushes unless told not to.
    void ReadToEnd(bool noFlush = false);
    // The end-of-input work (closing the JSON document, then the
    // validator's end pass), done once; a failure passes to the caller and
    // leaves it undone.
    void Flush();
    // The JSON published by the last Read step (a finished split part), or
    // the whole document after Flush; empty after a step that wrote nothing.
    // Fails with "Enable JSON mode." outside JSON mode.
    std::string_view GetJson() const;
    // The validation result once Flush has completed; null before. Fails
    // with "Enable Validate mode." outside validation mode.
    ValidationSet* GetErrors();
    // The acknowledgment settings of the validator; null without one.
    const Rov::Uridodu::AckOptions* AckOptions() const noexcept {
        return _validator ? &_validator->AckOptions() : nullptr;
    }

    OperationMode Mode() const noexcept { return _mode; }
    ParseSet& ParseContext() noexcept { return *_payload; }
    const ParseSet& ParseContext() const noexcept { return *_payload; }

    void Dispose() override;

protected:
    // The ISA header analysis over the first 1024 characters of the input.
    Rov::Uridodu::Separators ReadSeparators() override;
    // The same analysis at a later ISA; its failures are ParserExceptions
    // at the ISA's position, recorded as that segment's parse error.
    Rov::Uridodu::Separators ReadSeparatorsAt(std::string_view text) override;
    // The point of the read step where a later interchange's separators
    // take over: the segment cutting has just found its ISA, which is the
    // segment the step is about to handle. Whatever keeps its own copy of a
    // separator (the tag byte, the JSON writer; a validator too) takes them
    // here.
    void SeparatorsChanged() override;

private:
    void Clear() noexcept;
    bool Step();
    void RecordFailure(int32_t index);
    // The ST work: error 430 when a transaction set is still open, the
    // identity of the new one, its template. Leaves its id in _templateId.
    void StartTransactionSet(std::string_view segment);

    OperationMode _mode = OperationMode::Default;
    std::unique_ptr<ParseSet> _payload;
    std::unique_ptr<JWriter> _jsonWriter;
    std::unique_ptr<SegmentValidator> _validator;
    std::optional<std::string> _modelName;
    std::optional<std::string> _lastGroupHeader;
    int32_t _segmentCounter = 0;
    bool _flushed = false;
    bool _wroteSegment = false;  // the last Read step handed a segment to the JSON writer
    // The identity of the last transaction set and its template id, kept so
    // that the next ST of the same kind rebuilds neither.
    MessageContext _context;
    std::optional<std::string_view> _groupVersion;  // GS08 of _lastGroupHeader
    std::string _templateId;
    bool _contextKnown = false;  // _templateId is _context's id
    static constexpr int kTagByteUnknown = -2;
    int _tagByte = kTagByteUnknown;  // SegmentHelper::TagByte of the separators, once known
    std::u32string _headerWindow;    // a later header, decoded for its analysis
};

}  // namespace Rov::Uridodu
