#include "interface/X12Functions.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "formats/IModelClient.h"
#include "formats/ModelClientApi.h"
#include "formats/ModelClientMap.h"
#include "formats/TemplateMap.h"
#include "formats/TemplateResolverContext.h"
#include "interface/ParseConfig.h"
#include "validation/ValidationSet.h"
#include "validation/ValidationSetJson.h"
#include "validation/X12Ack.h"
#include "validation/X12Validator.h"
#include "x12/ByteBuffer.h"
#include "x12/ErrorSet.h"
#include "x12/ParseSet.h"
#include "x12/X12Reader.h"
#include "x12/X12Writer.h"
#include "text/Unicode.h"
#include "interface/LogFile.h"
#include "x12/ErrorsList.h"
#include "x12tools.h"

namespace Korvantis::X12::Tools {

static_assert(Rov::Uridodu::TemplateMap::MaxFileSize == X12TOOLS_MAX_FORMAT_SET_SIZE,
              "the header names the bound the templates map reads with");

using Rov::Uridodu::IModelClient;
using Rov::Uridodu::OperationMode;
using Rov::Uridodu::X12Reader;
using Rov::Uridodu::X12Writer;

// Everything the library keeps between calls. Reader and writer are held by
// shared_ptr so that a split or merge step keeps its own reference while it
// runs without the lock; a clear_cache on another thread cannot destroy them
// under it.
struct X12Functions::ProcessState {
    std::mutex _syncRoot;
    std::unique_ptr<LogFile> _logWriter;
    std::optional<std::vector<std::uint8_t>> _result;
    std::shared_ptr<X12Reader> _x12Reader;
    int _splitFailure = 0;  // the status a failed end of the split keeps answering
    std::shared_ptr<X12Writer> _x12Writer;
    std::shared_ptr<IModelClient> _modelClientMap;
    std::atomic<int> _minLogLevel{INT_MAX};
};

namespace {

// The library's destructor function runs both when the host unloads the
// library with dlclose and when the process exits. At exit nothing is
// freed: other host threads may still be inside the library, and the system
// takes the memory back anyway. The two are told apart by an atexit handler
// registered from the library: at exit it runs before the library's
// destructor functions, while dlclose runs the destructor functions first
// and the library's atexit handlers after them.
std::atomic<bool> exitWatched{false};
std::atomic<bool> processExiting{false};

void NoteProcessExit() noexcept { processExiting.store(true); }

}  // namespace

X12Functions::ProcessState& X12Functions::State() noexcept {
    // Made on the first call of any export, never at load time, in storage
    // of its own that is never destroyed: the lock and the members stay
    // valid for a host thread still calling in while the process exits. The
    // unload empties the members (Unload).
    alignas(ProcessState) static unsigned char storage[sizeof(ProcessState)];
    static ProcessState* const state = [] {
        exitWatched.store(std::atexit(NoteProcessExit) == 0);
        return new (storage) ProcessState();
    }();
    return *state;
}

void X12Functions::DropOwned(ProcessState& s) {
    s._result.reset();
    // Nothing in a reader's or writer's destruction reads the host's input.
    s._x12Reader.reset();
    s._x12Writer.reset();
    s._modelClientMap.reset();
    // After the reader: a split's output buffers become the spare on release.
    Rov::Uridodu::ByteBuffer::ReleaseSpare();
    if (s._logWriter) {
        s._logWriter->Close();
        s._logWriter.reset();
    }
    s._minLogLevel.store(INT_MAX);
}

void X12Functions::Unload() noexcept {
    if (!exitWatched.load() || processExiting.load()) return;
    try {
        // No host thread should be inside the library now. Should one still
        // hold the lock, the state is left as it is rather than waited on
        // without end.
        auto& s = State();
        std::unique_lock lock(s._syncRoot, std::defer_lock);
        for (int attempt = 0; !lock.try_lock(); ++attempt) {
            if (attempt == 1000) throw std::runtime_error("The process state is still in use.");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DropOwned(s);
    } catch (...) {
        // What could not be freed stays; an unload never fails.
    }
    Rov::Uridodu::ByteBuffer::ReleaseSpare();
    Rov::Uridodu::ModelClientApi::ReleaseShared();
    Rov::Uridodu::ErrorsList::ReleaseCatalogue();
}

// ---- state access ----------------------------------------------------------

std::shared_ptr<IModelClient> X12Functions::ModelClient() {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    return s._modelClientMap;
}

void X12Functions::StoreModelClient(std::shared_ptr<IModelClient> client) {
    auto& s = State();
    std::shared_ptr<IModelClient> previous;
    std::lock_guard lock(s._syncRoot);
    previous = std::exchange(s._modelClientMap, std::move(client));
}

std::shared_ptr<X12Reader> X12Functions::SplitReader() {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    return s._x12Reader;
}

std::shared_ptr<X12Writer> X12Functions::MergeWriter() {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    return s._x12Writer;
}

void X12Functions::StoreSplitReader(std::shared_ptr<X12Reader> reader) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    s._x12Reader = std::move(reader);
    s._splitFailure = 0;
}

int X12Functions::SplitFailure(const std::shared_ptr<X12Reader>& reader) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    return s._x12Reader == reader ? s._splitFailure : 0;
}

int X12Functions::RecordSplitFailure(const std::shared_ptr<X12Reader>& reader, int status) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    if (s._x12Reader == reader) s._splitFailure = status;
    return status;
}

void X12Functions::StoreMergeWriter(std::shared_ptr<X12Writer> writer) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    s._x12Writer = std::move(writer);
}

void X12Functions::EndSplit(const std::shared_ptr<X12Reader>& reader) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    if (s._x12Reader == reader) s._x12Reader.reset();
}

void X12Functions::EndMerge(const std::shared_ptr<X12Writer>& writer) {
    auto& s = State();
    std::lock_guard lock(s._syncRoot);
    if (s._x12Writer == writer) s._x12Writer.reset();
}

void X12Functions::SetPendingResult(std::vector<std::uint8_t> result) {
    auto& s = State();
    std::optional<std::vector<std::uint8_t>> previous;
    std::lock_guard lock(s._syncRoot);
    previous = std::move(s._result);
    if (result.empty())
        s._result.reset();
    else
        s._result = std::move(result);
}

// ---- helpers ---------------------------------------------------------------

OperationMode X12Functions::FromMode(int mode) noexcept {
    switch (mode) {
        case X12TOOLS_MODE_PARSE:
            return OperationMode::Json;
        case X12TOOLS_MODE_VALIDATE:
            return OperationMode::Json | OperationMode::Validate;
        case X12TOOLS_MODE_ACKNOWLEDGE:
            return OperationMode::Json | OperationMode::Validate | OperationMode::Ack;
        default:
            return OperationMode::Default;
    }
}

int X12Functions::OutputSize(std::initializer_list<std::size_t> pieces) {
    std::size_t total = 0;
    for (std::size_t piece : pieces) {
        if (piece > static_cast<std::size_t>(INT_MAX) - total)
            throw std::length_error("The result is larger than 2147483647 bytes and cannot be returned.");
        total += piece;
    }
    return static_cast<int>(total);
}

int X12Functions::CopyOutput(std::initializer_list<std::string_view> pieces, int size, std::uint8_t* output,
                             int outputCapacity) noexcept {
    if (size > outputCapacity) return X12TOOLS_BUFFER_TOO_SMALL;
    if (output == nullptr) return X12TOOLS_OUTPUT_NULL;
    std::uint8_t* at = output;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    return X12TOOLS_OK;
}

int X12Functions::Fail(std::string_view message) noexcept {
    Report(message);
    return X12TOOLS_UNEXPECTED_ERROR;
}

void X12Functions::Report(std::string_view message) noexcept {
    Log(4, message);
    Trace(message);
}

void X12Functions::ReportRecordedFailures(const std::vector<Rov::Uridodu::ErrorSet>& errors) noexcept {
    // Level 4 is the level of every failure line, so above it there is
    // nothing to write (and Trace needs 1 or lower).
    if (State()._minLogLevel.load(std::memory_order_relaxed) > 4) return;
    for (const auto& error : errors) {
        if (!error.IsFailure()) continue;
        try {
            Report(error.Message + " (segment " + std::to_string(error.Index) + ")");
        } catch (...) {
            // Logging never changes a status.
        }
    }
}

int X12Functions::Fail(const Rov::Uridodu::ParserException& e) noexcept {
    char message[96];
    std::snprintf(message, sizeof message, "ParserException: error code %d at segment %d", e.Code, e.Index);
    return Fail(message);
}

void X12Functions::Log(int level, std::string_view message) noexcept {
    auto& s = State();
    if (level < s._minLogLevel.load(std::memory_order_relaxed)) return;
    try {
        std::string line = LogFile::MessageLine(std::chrono::system_clock::now(), level, message);
        std::lock_guard lock(s._syncRoot);
        if (s._logWriter) s._logWriter->WriteLine(line);
    } catch (...) {
        // A line that cannot be written is lost; logging never changes a status.
    }
}

namespace {

// One write, so that lines of concurrent calls do not interleave. SIGPIPE is
// held back on this thread meanwhile: standard error may be a pipe whose
// reader has gone, and the signal's default action would end the host. A
// SIGPIPE this write raised is taken back before the mask is restored; one
// that was already pending stays for the host.
void WriteToStandardError(const std::string& line) noexcept {
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask) != 0) return;
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EPIPE && !wasPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace

void X12Functions::Trace(std::string_view message) noexcept {
    if (State()._minLogLevel.load(std::memory_order_relaxed) > 1) return;
    try {
        // The same entry as the log's, escaped alike: a terminal shows
        // standard error, and an escape sequence there acts.
        std::string line;
        LogFile::AppendEscaped(line, message);
        line.push_back('\n');
        WriteToStandardError(line);
    } catch (...) {
    }
}

// ---- the exports -----------------------------------------------------------

int X12Functions::Parse(const std::uint8_t* x12, int x12Length, int mode, const std::uint8_t* config,
                        int configLength, std::uint8_t* output, int outputCapacity, int* total,
                        int* jsonLength) noexcept {
    if (x12 == nullptr || x12Length <= 0) return X12TOOLS_INPUT_INVALID;
    if (outputCapacity < 0) return X12TOOLS_CAPACITY_NEGATIVE;
    std::shared_ptr<IModelClient> client;
    try {
        client = ModelClient();
    } catch (...) {
        return Fail("The templates map could not be read from the process state.");
    }
    if (!client) return X12TOOLS_MAP_NOT_SET;
    const OperationMode flags = FromMode(mode);
    if (flags == OperationMode::Default) return X12TOOLS_MODE_INVALID;
    if (total == nullptr || jsonLength == nullptr) return X12TOOLS_OUTPUT_NULL;
    *total = 0;
    *jsonLength = 0;
    return Guard([&] {
        return RunParse(std::move(client), x12, x12Length, flags, config, configLength, output, outputCapacity, *total,
                        *jsonLength);
    });
}

int X12Functions::StartSplit(const std::uint8_t* x12, int x12Length, int mode, const std::uint8_t* config,
                             int configLength) noexcept {
    if (x12 == nullptr || x12Length <= 0) return X12TOOLS_INPUT_INVALID;
    std::shared_ptr<IModelClient> client;
    try {
        client = ModelClient();
    } catch (...) {
        return Fail("The templates map could not be read from the process state.");
    }
    if (!client) return X12TOOLS_MAP_NOT_SET;
    if (config == nullptr || configLength <= 0) return X12TOOLS_INPUT_INVALID;
    return Guard([&] { return RunStartSplit(std::move(client), x12, x12Length, mode, config, configLength); });
}

int X12Functions::Split(int* total, int* jsonLength, std::uint8_t* done) noexcept {
    std::shared_ptr<X12Reader> reader;
    try {
        reader = SplitReader();
    } catch (...) {
        return Fail("The split could not be read from the process state.");
    }
    if (!reader) return X12TOOLS_SPLIT_NOT_STARTED;
    if (total == nullptr || jsonLength == nullptr || done == nullptr) return X12TOOLS_OUTPUT_NULL;
    *done = 0;
    *total = 0;
    *jsonLength = 0;
    return Guard([&] { return RunSplit(reader, *total, *jsonLength, *done); });
}

int X12Functions::GetResult(std::uint8_t* buffer, int size) noexcept {
    if (buffer == nullptr || size <= 0) return X12TOOLS_INPUT_INVALID;
    return Guard([&] {
        auto& s = State();
        std::optional<std::vector<std::uint8_t>> taken;
        std::lock_guard lock(s._syncRoot);
        if (!s._result) return X12TOOLS_NO_RESULT;
        if (s._result->size() != static_cast<std::size_t>(size)) return X12TOOLS_RESULT_SIZE_MISMATCH;
        std::memcpy(buffer, s._result->data(), s._result->size());
        taken = std::move(s._result);
        s._result.reset();
        return X12TOOLS_OK;
    });
}

int X12Functions::Build(const std::uint8_t* json, int length, const char* postfix, std::uint8_t* output,
                        int outputCapacity, int* written) noexcept {
    if (json == nullptr || length <= 0) return X12TOOLS_INPUT_INVALID;
    if (outputCapacity < 0) return X12TOOLS_CAPACITY_NEGATIVE;
    if (written == nullptr) return X12TOOLS_OUTPUT_NULL;
    return Guard([&] { return RunBuild(json, length, postfix, output, outputCapacity, *written); });
}

int X12Functions::StartMerge(const std::uint8_t* json, int length) noexcept {
    if (json == nullptr || length <= 0) return X12TOOLS_INPUT_INVALID;
    return Guard([&] { return RunStartMerge(json, length); });
}

int X12Functions::Merge(int* segmentLength) noexcept {
    std::shared_ptr<X12Writer> writer;
    try {
        writer = MergeWriter();
    } catch (...) {
        return Fail("The merge could not be read from the process state.");
    }
    if (!writer) return X12TOOLS_MERGE_NOT_STARTED;
    if (segmentLength == nullptr) return X12TOOLS_OUTPUT_NULL;
    return Guard([&] {
        *segmentLength = 0;
        return RunMerge(writer, *segmentLength);
    });
}

int X12Functions::SetMap(const std::uint8_t* json, int length) noexcept {
    if (json == nullptr || length <= 0) return X12TOOLS_INPUT_INVALID;
    return Guard([&] { return RunSetMap(json, length); });
}

char* X12Functions::GetErrorMessage(int errorCode) noexcept {
    static constexpr char fallback[] = "Contact " X12TOOLS_SUPPORT_ADDRESS;
    State();  // as every export's first call does: the state and its exit watch
    std::string_view text = fallback;
    try {
        if (const auto* entry = Rov::Uridodu::ErrorsList::FindMessage(errorCode)) text = entry->Message;
    } catch (const std::exception& e) {
        Fail(Rov::Uridodu::MessageOf(e));
    } catch (...) {
        Fail("An unknown failure was raised.");
    }
    // Catalogue entries live for the rest of the process, so text stays valid.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        Fail("Insufficient memory to continue the execution of the program.");
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

int X12Functions::ClearCache() noexcept {
    return Guard([] {
        auto& s = State();
        std::lock_guard lock(s._syncRoot);
        DropOwned(s);
        return X12TOOLS_OK;
    });
}

int X12Functions::InitLogger(const std::uint8_t* path, int pathLength, int level) noexcept {
    if (path == nullptr || pathLength <= 0) return X12TOOLS_INPUT_INVALID;
    try {
        const std::string file =
            LogFile::PathFromBytes({reinterpret_cast<const char*>(path), static_cast<std::size_t>(pathLength)});
        LogFile::CreateParentDirectories(file);
        auto& s = State();
        std::lock_guard lock(s._syncRoot);
        if (auto previous = std::move(s._logWriter)) previous->Close();
        s._logWriter = LogFile::Open(file);
        s._minLogLevel.store(level);
        s._logWriter->WriteLine(LogFile::OpeningLine(std::chrono::system_clock::now()));
        return X12TOOLS_OK;
    } catch (...) {
        return X12TOOLS_LOGGER_FAILED;
    }
}

int X12Functions::ShutdownLogger() noexcept {
    try {
        auto& s = State();
        std::lock_guard lock(s._syncRoot);
        if (s._logWriter) {
            s._logWriter->WriteLine(LogFile::ClosingLine(std::chrono::system_clock::now()));
            s._logWriter->Close();
        }
        s._logWriter.reset();
        s._minLogLevel.store(INT_MAX);
        return X12TOOLS_OK;
    } catch (...) {
        return X12TOOLS_LOGGER_FAILED;
    }
}

int X12Functions::GetAppVersion(int* version) noexcept {
    if (version == nullptr) return X12TOOLS_OUTPUT_NULL;
    *version = AppVersion;
    return X12TOOLS_OK;
}

// ---- the work behind the exports ------------------------------------------

int X12Functions::RunSetMap(const std::uint8_t* json, int length) {
    auto resolver = Rov::Uridodu::TemplateResolverContext::Default().ReadTemplateResolver(
        {json, static_cast<std::size_t>(length)});
    if (!resolver) return X12TOOLS_MAP_INVALID;
    // Made before the lock is taken; stored whole, so no caller sees it half made.
    StoreModelClient(std::make_shared<Rov::Uridodu::ModelClientMap>(std::move(*resolver)));
    return X12TOOLS_OK;
}

int X12Functions::RunParse(std::shared_ptr<IModelClient> client, const std::uint8_t* x12, int x12Length,
                           OperationMode flags, const std::uint8_t* config, int configLength, std::uint8_t* output,
                           int outputCapacity, int& total, int& jsonLength) {
    std::optional<ParseConfig> configuration;
    if (config != nullptr && configLength > 0) {
        configuration = ParseConfig::Read(
            std::string_view(reinterpret_cast<const char*>(config), static_cast<std::size_t>(configLength)));
        if (!configuration) return X12TOOLS_CONFIG_INVALID;
    }
    // parse ignores the "split" section.
    Rov::Uridodu::ReadOptions settings;
    if (configuration && configuration->Validate) settings = configuration->Validate->ToReadOptions();

    // The caller's bytes are read in place.
    X12Reader reader(std::string_view(reinterpret_cast<const char*>(x12), static_cast<std::size_t>(x12Length)),
                     std::move(client), flags, &settings, &Rov::Uridodu::X12Validator::Make);
    struct DisposeAtExit {
        X12Reader& reader;
        ~DisposeAtExit() { reader.Dispose(); }
    } dispose{reader};

    reader.ReadToEnd(true);
    // A recorded 501 or 502 is logged before the flush: in modes 2 and 3 it
    // makes the end-of-input validation fail, which would otherwise leave
    // only that failure's message in the log.
    const auto& errors = reader.ParseContext().Errors();
    if (errors && !errors->empty()) ReportRecordedFailures(*errors);
    reader.Flush();
    if (errors && !errors->empty()) return errors->front().Code;
    const std::string_view json = reader.GetJson();
    if (json.empty()) return X12TOOLS_PARSER_FAILED;
    total = OutputSize({json.size()});
    Rov::Uridodu::ByteBuffer validation;
    if (HasFlag(flags, OperationMode::Validate)) {
        // parse takes the acknowledgment settings from the "ack" section,
        // whether or not there is a "validate" section.
        const Rov::Uridodu::AckOptions ack =
            configuration && configuration->Ack ? configuration->Ack->ToAckOptions() : Rov::Uridodu::AckOptions{};
        if (const int status = ValidationOutput(reader, ack, validation)) return status;
        total = OutputSize({json.size(), validation.Size()});
        jsonLength = static_cast<int>(json.size());
    }
    return CopyOutput({json, validation.View()}, total, output, outputCapacity);
}

int X12Functions::ValidationOutput(X12Reader& reader, const Rov::Uridodu::AckOptions& ack,
                                   Rov::Uridodu::ByteBuffer& output) {
    Rov::Uridodu::ValidationSet* result = reader.GetErrors();
    if (result == nullptr) return X12TOOLS_VALIDATION_FAILED;
    if (HasFlag(reader.Mode(), OperationMode::Ack)) {
        // Each acknowledgment interchange takes the separators of the
        // interchange it answers; the reader's stand in for one without.
        Rov::Uridodu::X12Ack writer;
        result->SetAck(writer.Generate(*result, reader.Separators(), ack));
    }
    Rov::Uridodu::ValidationSetJson::Write(*result, output);
    if (output.Size() == 0) return X12TOOLS_VALIDATION_SERIALIZER_FAILED;
    return X12TOOLS_OK;
}

int X12Functions::RunStartSplit(std::shared_ptr<IModelClient> client, const std::uint8_t* x12, int x12Length,
                                int mode, const std::uint8_t* config, int configLength) {
    const std::optional<ParseConfig> configuration = ParseConfig::Read(
        std::string_view(reinterpret_cast<const char*>(config), static_cast<std::size_t>(configLength)));
    if (!configuration || !configuration->Split) return X12TOOLS_CONFIG_INVALID;
    if (configuration->Split->SegmentId.empty()) return X12TOOLS_SPLIT_SEGMENT_BLANK;
    Rov::Uridodu::ReadOptions settings;
    if (configuration->Validate) settings = configuration->Validate->ToReadOptions();
    settings.Splitter = configuration->Split;
    // Unlike parse, the mode is checked after the configuration.
    const OperationMode flags = FromMode(mode);
    if (flags == OperationMode::Default) return X12TOOLS_MODE_INVALID;
    // Without a "validate" section the acknowledgment keeps the validator's
    // defaults, whatever "ack" asks.
    if (mode == X12TOOLS_MODE_ACKNOWLEDGE && settings.ValidateOptions)
        settings.ValidateOptions->AckOptions =
            configuration->Ack ? configuration->Ack->ToAckOptions() : Rov::Uridodu::AckOptions{};
    // Built before the lock is taken; a failure leaves a split in progress as
    // it was. The caller's bytes are read in place until the split ends.
    auto reader = std::make_shared<X12Reader>(
        std::string_view(reinterpret_cast<const char*>(x12), static_cast<std::size_t>(x12Length)),
        std::move(client), flags, &settings, &Rov::Uridodu::X12Validator::Make);
    StoreSplitReader(std::move(reader));
    return X12TOOLS_OK;
}

int X12Functions::RunSplit(const std::shared_ptr<X12Reader>& reader, int& total, int& jsonLength,
                           std::uint8_t& done) {
    // A split that has failed answers the same again without reading on.
    if (const int status = SplitFailure(reader)) return status;
    const auto firstError = [&reader]() -> int {
        const auto& errors = reader->ParseContext().Errors();
        return errors && !errors->empty() ? errors->front().Code : 0;
    };
    if (const int code = firstError()) return code;
    // Errors this call's reading records are reported once, when they
    // appear; later calls answer the same code quietly.
    const auto newError = [&reader, &firstError]() -> int {
        const int code = firstError();
        if (code != 0) ReportRecordedFailures(*reader->ParseContext().Errors());
        return code;
    };
    while (reader->Read()) {
        if (const int code = newError()) return code;
        const std::string_view part = reader->GetJson();
        if (!part.empty()) {
            total = OutputSize({part.size()});
            SetPendingResult(std::vector<std::uint8_t>(part.begin(), part.end()));
            return X12TOOLS_OK;
        }
    }
    if (const int code = newError()) return code;

    // The end of the input: what remains of the document, then in modes 2
    // and 3 the validation result.
    try {
        reader->Flush();
        const std::string_view json = reader->GetJson();
        if (json.empty()) return RecordSplitFailure(reader, X12TOOLS_PARSER_FAILED);
        total = OutputSize({json.size()});
        Rov::Uridodu::ByteBuffer validation;
        if (HasFlag(reader->Mode(), OperationMode::Validate)) {
            // A split acknowledges with its reader's settings.
            const Rov::Uridodu::AckOptions* settings = reader->AckOptions();
            if (const int status =
                    ValidationOutput(*reader, settings ? *settings : Rov::Uridodu::AckOptions{}, validation))
                return RecordSplitFailure(reader, status);
            total = OutputSize({json.size(), validation.Size()});
            jsonLength = static_cast<int>(json.size());
        }
        const std::string_view tail = validation.View();
        std::vector<std::uint8_t> result;
        result.reserve(static_cast<std::size_t>(total));
        result.insert(result.end(), json.begin(), json.end());
        result.insert(result.end(), tail.begin(), tail.end());
        SetPendingResult(std::move(result));
    } catch (...) {
        RecordSplitFailure(reader, X12TOOLS_UNEXPECTED_ERROR);
        throw;
    }
    reader->Dispose();
    EndSplit(reader);
    done = 1;
    return X12TOOLS_OK;
}

int X12Functions::RunBuild(const std::uint8_t* json, int length, const char* postfix, std::uint8_t* output,
                           int outputCapacity, int& written) {
    Rov::Uridodu::X12Writer writer(
        std::string_view(reinterpret_cast<const char*>(json), static_cast<std::size_t>(length)));
    // The postfix is text like every other: ill-formed UTF-8 is repaired, not
    // passed into the X12.
    std::string after;
    if (postfix != nullptr) Rov::Uridodu::Unicode::AppendRepairedUtf8(after, postfix);
    // Written into a buffer that starts from the process's spare mapping, so
    // a repeated build does not fault its pages in again.
    // Refused as soon as it grows past what an int length can hand back.
    Rov::Uridodu::ByteBuffer out;
    writer.WriteToEnd(after, out, static_cast<std::size_t>(INT_MAX));
    const std::string_view text = out.View();
    if (text.empty()) return X12TOOLS_NO_RESULT;
    written = OutputSize({text.size()});
    return CopyOutput({text}, written, output, outputCapacity);
}

int X12Functions::RunStartMerge(const std::uint8_t* json, int length) {
    // Made (and its head read) before the lock is taken; a failure leaves a
    // merge in progress as it was.
    auto writer = std::make_shared<X12Writer>(
        std::string_view(reinterpret_cast<const char*>(json), static_cast<std::size_t>(length)));
    StoreMergeWriter(std::move(writer));
    return X12TOOLS_OK;
}

int X12Functions::RunMerge(const std::shared_ptr<X12Writer>& writer, int& segmentLength) {
    if (!writer->Write()) {
        // A document that held no segment at all has nothing to hand out, as
        // build says for it.
        const bool wroteNothing = !writer->WroteSegment();
        EndMerge(writer);
        if (wroteNothing) {
            SetPendingResult({});
            return X12TOOLS_NO_RESULT;
        }
        return X12TOOLS_OK;
    }
    const std::string_view segment = writer->Segment();
    if (segment.empty()) {
        SetPendingResult({});
        return X12TOOLS_NO_RESULT;
    }
    const int size = OutputSize({segment.size()});
    SetPendingResult(std::vector<std::uint8_t>(segment.begin(), segment.end()));
    segmentLength = size;
    return X12TOOLS_OK;
}

}  // namespace Korvantis::X12::Tools
