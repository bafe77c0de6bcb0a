#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Failures.h"
#include "x12/OperationMode.h"
#include "x12/ParserException.h"

namespace Rov::Uridodu {
class AckOptions;
class ByteBuffer;
class ErrorSet;
class IModelClient;
class X12Reader;
class X12Writer;
}  // namespace Rov::Uridodu

namespace Korvantis::X12::Tools {

// The thirteen exported functions and the process-wide state they share.
// Every public method is noexcept: a failure never crosses into the host.
class X12Functions {
public:
    X12Functions() = delete;

    // The exports (see include/x12tools.h).
    static int Parse(const std::uint8_t* x12, int x12Length, int mode, const std::uint8_t* config, int configLength,
                     std::uint8_t* output, int outputCapacity, int* total, int* jsonLength) noexcept;
    static int StartSplit(const std::uint8_t* x12, int x12Length, int mode, const std::uint8_t* config,
                          int configLength) noexcept;
    static int Split(int* total, int* jsonLength, std::uint8_t* done) noexcept;
    static int GetResult(std::uint8_t* buffer, int size) noexcept;
    static int Build(const std::uint8_t* json, int length, const char* postfix, std::uint8_t* output,
                     int outputCapacity, int* written) noexcept;
    static int StartMerge(const std::uint8_t* json, int length) noexcept;
    static int Merge(int* segmentLength) noexcept;
    static int SetMap(const std::uint8_t* json, int length) noexcept;
    static char* GetErrorMessage(int errorCode) noexcept;
    static int ClearCache() noexcept;
    static int InitLogger(const std::uint8_t* path, int pathLength, int level) noexcept;
    static int ShutdownLogger() noexcept;
    static int GetAppVersion(int* version) noexcept;

    static constexpr int AppVersion = 100;

    // Host mode number to reader flags: 1 Json, 2 Json+Validate,
    // 3 Json+Validate+Ack, anything else Default.
    static Rov::Uridodu::OperationMode FromMode(int mode) noexcept;

    // Sums the byte sizes of the pieces of one result. A result must fit the
    // int size out-values, so a total above INT_MAX throws std::length_error
    // (the export then reports 501) instead of wrapping.
    static int OutputSize(std::initializer_list<std::size_t> pieces);

    // The caller's-buffer protocol once size has been reported: 1 when size
    // exceeds outputCapacity, 627 when output is NULL, otherwise the pieces are
    // copied one after another to the start of output and 0 is returned.
    static int CopyOutput(std::initializer_list<std::string_view> pieces, int size, std::uint8_t* output,
                          int outputCapacity) noexcept;

    // Process-state access for the export bodies; each takes the lock.
    static std::shared_ptr<Rov::Uridodu::IModelClient> ModelClient();
    static void StoreModelClient(std::shared_ptr<Rov::Uridodu::IModelClient> client);
    static std::shared_ptr<Rov::Uridodu::X12Reader> SplitReader();
    static std::shared_ptr<Rov::Uridodu::X12Writer> MergeWriter();
    // Store a new split reader or merge writer, releasing the previous one.
    static void StoreSplitReader(std::shared_ptr<Rov::Uridodu::X12Reader> reader);
    static void StoreMergeWriter(std::shared_ptr<Rov::Uridodu::X12Writer> writer);
    // End the split or merge that used this reader or writer; a newer one
    // stored meanwhile is kept.
    static void EndSplit(const std::shared_ptr<Rov::Uridodu::X12Reader>& reader);
    static void EndMerge(const std::shared_ptr<Rov::Uridodu::X12Writer>& writer);
    // The status a split whose end step failed keeps answering (0 when it
    // has not failed), and recording it for the split of this reader.
    static int SplitFailure(const std::shared_ptr<Rov::Uridodu::X12Reader>& reader);
    static int RecordSplitFailure(const std::shared_ptr<Rov::Uridodu::X12Reader>& reader, int status);
    // Replaces the pending result (split, merge); an empty one drops it.
    static void SetPendingResult(std::vector<std::uint8_t> result);

    // The library's unload (its destructor function): frees what the library
    // owns (the process state's members, the spare output mapping, the HTTP
    // client and libcurl's global state when this library set it up, the
    // error catalogue) without touching host memory. Does nothing when the
    // process is exiting rather than unloading the library, or before the
    // first call of any export.
    static void Unload() noexcept;

private:
    struct ProcessState;
    static ProcessState& State() noexcept;
    // Drops the pending result, the split, the merge, the templates client,
    // the spare output mapping and the log file (no closing line), and turns
    // logging off. The caller holds the lock. Throws when closing the log
    // fails.
    static void DropOwned(ProcessState& s);

    // The boundary step: runs work, turning any failure into 501 with a
    // level-4 log line and a trace. Locks taken inside work are released by
    // unwinding before the failure is logged.
    template <class Work>
    static int Guard(Work&& work) noexcept {
        try {
            return work();
        } catch (const Rov::Uridodu::ParserException& e) {
            return Fail(e);
        } catch (const std::bad_alloc&) {
            return Fail("Insufficient memory to continue the execution of the program.");
        } catch (const std::exception& e) {
            return Fail(Rov::Uridodu::MessageOf(e));
        } catch (...) {
            return Fail("An unknown failure was raised.");
        }
    }
    static int Fail(std::string_view message) noexcept;
    static int Fail(const Rov::Uridodu::ParserException& e) noexcept;
    // A failure's message as the boundary step reports it: a level-4 log
    // line, and the trace.
    static void Report(std::string_view message) noexcept;
    // A 501 or 502 that a reader recorded reaches the caller as a bare code,
    // without the message that says what failed; each is reported as a
    // boundary failure, its message followed by " (segment N)" (the 1-based
    // position). The status stays the recorded code. For parse and split.
    static void ReportRecordedFailures(const std::vector<Rov::Uridodu::ErrorSet>& errors) noexcept;
    static void Log(int level, std::string_view message) noexcept;
    static void Trace(std::string_view message) noexcept;

    // The work behind the exports, run inside Guard after the argument checks.
    static int RunSetMap(const std::uint8_t* json, int length);
    static int RunParse(std::shared_ptr<Rov::Uridodu::IModelClient> client, const std::uint8_t* x12, int x12Length,
                        Rov::Uridodu::OperationMode flags, const std::uint8_t* config, int configLength,
                        std::uint8_t* output, int outputCapacity, int& total, int& jsonLength);
    static int RunStartSplit(std::shared_ptr<Rov::Uridodu::IModelClient> client, const std::uint8_t* x12,
                             int x12Length, int mode, const std::uint8_t* config, int configLength);
    static int RunSplit(const std::shared_ptr<Rov::Uridodu::X12Reader>& reader, int& total, int& jsonLength,
                        std::uint8_t& done);
    static int RunBuild(const std::uint8_t* json, int length, const char* postfix, std::uint8_t* output,
                        int outputCapacity, int& written);
    static int RunStartMerge(const std::uint8_t* json, int length);
    static int RunMerge(const std::shared_ptr<Rov::Uridodu::X12Writer>& writer, int& segmentLength);
    // The step that closes parse and the last step of a split in modes 2 and
    // 3: the validation result of the flushed reader, in mode 3 with the
    // acknowledgment written with `ack`, serialised as the validation-result
    // JSON into `output`. Answers 0, or 618 when the reader holds no
    // validation result, or 619 when its JSON came out empty.
    static int ValidationOutput(Rov::Uridodu::X12Reader& reader, const Rov::Uridodu::AckOptions& ack,
                                Rov::Uridodu::ByteBuffer& output);
};

}  // namespace Korvantis::X12::Tools
