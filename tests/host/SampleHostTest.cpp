// Runs the sample host program (examples/x12parse.c) as a user would, with
// its standard streams on files, and checks what a careful Unix tool does:
// exit codes, which stream gets what, and why a file failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AckText.h"
#include "HostLibrary.h"

// POSIX leaves this declaration to the program. It is handed to the child, which so runs with the
// environment of the test.
extern char** environ;

namespace {

// If the program could not be started, exit keeps its -1 and err holds the reason.
struct Outcome {
    int exit = -1;  // the exit status, or minus the signal that ended it
    std::string out, err;
};

// Runs x12parse with args; standard input from stdinPath, standard output to
// stdoutPath (a file of the scratch folder when empty).
Outcome RunSampleHost(const std::filesystem::path& scratch, const std::vector<std::string>& args,
                      const std::string& stdinPath = "/dev/null", const std::string& stdoutPath = "") {
    const std::string outPath = stdoutPath.empty() ? (scratch / "stdout").string() : stdoutPath;
    const std::string errPath = (scratch / "stderr").string();
    // The strings must all be in place before pointers to them are taken, since a growing vector
    // moves its elements. The first entry is the path of the program itself.
    std::vector<std::string> argvText{X12PARSE_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvText) argv.push_back(arg.data());
    // The argument list of posix_spawn ends with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // These actions run in the child, so the streams of the test itself are not touched. O_TRUNC
    // empties the two output files, which lets several runs share one scratch folder.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    Outcome outcome;
    const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number and does not report through errno.
    if (spawned != 0) {
        outcome.err = std::string("posix_spawn: ") + std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    // A signal may interrupt the wait. Without the retry, status would still be 0 and would read
    // as a clean exit.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 2 gives 2, an end by signal 11 gives -11, so a crash cannot match an
    // expected exit code.
    outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // A path given by the caller may be a device such as /dev/full, so it is not read back and out
    // stays empty.
    if (stdoutPath.empty()) outcome.out = ReadWholeFile(outPath);
    outcome.err = ReadWholeFile(errPath);
    return outcome;
}

// Gives each test a scratch folder named after it, with the fixture map as a file and an empty
// subfolder that serves where a path must not be a regular file. All of it is removed afterwards.
class SampleHost : public testing::Test {
protected:
    std::filesystem::path dir;
    std::string map;

    void SetUp() override {
        dir = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "folder");
        map = (dir / "map.json").string();
        std::ofstream(map) << FixtureMap();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

const std::string kData = X12TOOLS_TEST_DATA;

}  // namespace

TEST_F(SampleHost, ExitCodesStreamsAndReasons) {
    const std::string input = kData + "/850_sample.x12";
    // The program ends the JSON with a line break that the library's output does not have.
    const std::string parsed = Fixture("850_sample.parsed.json") + "\n";
    const std::string split = (dir / "split.json").string();
    std::ofstream(split) << R"({"split":{"segment_id":"ST"}})";
    const std::string noTemplate = (dir / "810.x12").string();
    std::ofstream(noTemplate) << "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*"
                                 "00401*000000001*0*T*:~GS*IN*S*R*20261217*0930*1*X*004010~ST*810*0001~SE*2*0001~"
                                 "GE*1*1~IEA*1*000000001~";
    const std::string usage = "usage: x12parse";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string stdinPath = "/dev/null";
        std::string stdoutPath;  // empty: captured
        int exit;
        std::string out;      // the whole of standard output, or its start when outIsPrefix
        bool outIsPrefix;
        std::string errHolds;  // empty: standard error stays empty
    };
    // Exit code 2 means the command line was wrong, 1 that the work failed, 0 success or --help.
    // The status line goes to standard error even on success, so standard output holds nothing but
    // the result. Writes to /dev/full fail with ENOSPC, which the program has to notice and
    // report.
    const std::vector<Case> cases = {
        {"--help prints usage on standard output", {"--help"}, "/dev/null", "", 0, usage, true, ""},
        {"no operands", {}, "/dev/null", "", 2, "", false, usage},
        {"too many operands", {map, "1", map, input, input}, "/dev/null", "", 2, "", false, usage},
        {"mode that is no mode", {map, "x", input}, "/dev/null", "", 2, "", false, "MODE must be 1, 2 or 3"},
        {"mode out of range", {map, "4", input}, "/dev/null", "", 2, "", false, "MODE must be 1, 2 or 3"},
        {"unknown option", {"--fast", map, "1", input}, "/dev/null", "", 2, "", false, "unknown option --fast"},
        {"--library without its path", {"--library"}, "/dev/null", "", 2, "", false, usage},
        {"--log without its path", {"--log"}, "/dev/null", "", 2, "", false, "--log needs a path"},
        {"log that cannot be opened", {"--log", (dir / "folder").string(), map, "1", input}, "/dev/null", "", 1, "",
         false, "cannot open the log file " + (dir / "folder").string()},
        {"standard input twice", {map, "1", "-", "-"}, input, "", 2, "", false, "only one file argument may be -"},
        {"missing input", {map, "1", (dir / "none.x12").string()}, "/dev/null", "", 1, "", false,
         std::strerror(ENOENT)},
        {"folder as input", {map, "1", (dir / "folder").string()}, "/dev/null", "", 1, "", false,
         std::strerror(EISDIR)},
        {"missing map", {(dir / "none.json").string(), "1", input}, "/dev/null", "", 1, "", false,
         std::strerror(ENOENT)},
        {"missing library", {"--library", (dir / "none.so").string(), map, "1", input}, "/dev/null", "", 1, "",
         false, "cannot load the library"},
        {"input from standard input", {map, "1", "-"}, input, "", 0, parsed, false, "parse: status 0"},
        {"map from standard input", {"-", "1", input}, map, "", 0, parsed, false, "parse: status 0"},
        {"library named explicitly", {"--library", X12TOOLS_LIBRARY_PATH, map, "1", input}, "/dev/null", "", 0,
         parsed, false, "parse: status 0"},
        {"a data error is a failure", {map, "1", noTemplate}, "/dev/null", "", 1, "", false, "parse: status 201"},
        {"full disk on parse", {map, "1", input}, "/dev/null", "/dev/full", 1, "", false, std::strerror(ENOSPC)},
        {"full disk on split", {"split", map, "1", split, input}, "/dev/null", "/dev/full", 1, "", false,
         std::strerror(ENOSPC)},
        {"build from standard input", {"build", "-"}, kData + "/850_sample.parsed.json", "", 0,
         "ISA*00*", true, "build: status 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = RunSampleHost(dir, c.args, c.stdinPath, c.stdoutPath);
        EXPECT_EQ(o.exit, c.exit) << o.err;
        // Without outIsPrefix the match is exact, so an empty out demands that nothing was
        // printed. For /dev/full this says nothing, as that output is not captured.
        if (c.outIsPrefix)
            EXPECT_EQ(o.out.substr(0, c.out.size()), c.out);
        else
            EXPECT_EQ(o.out, c.out);
        if (c.errHolds.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.errHolds), std::string::npos) << o.err;
    }
}

// Mode 3 prints the data JSON, the validation result, then the acknowledgment
// it carries as X12 text one segment a line, each interchange cut at its own
// terminator ("'" comes \u-escaped in the JSON, like every non-ASCII
// character a copied value brings).
TEST_F(SampleHost, Mode3PrintsTheAcknowledgmentOneSegmentALine) {
    std::string x12 = Fixture("multi_separators.x12");
    const std::string sender = "SEND\xC3\x89R\xF0\x9F\x98\x80";  // É and a character beyond U+FFFF
    // Only the GS sender changes. The ISA sender has a fixed width and stays as it is.
    x12.replace(x12.find("GS*PO*SENDERID*"), 15, "GS*PO*" + sender + "*");
    const std::string input = (dir / "input.x12").string();
    std::ofstream(input) << x12;
    const Outcome o = RunSampleHost(dir, {map, "3", input});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("parse: status 0"), std::string::npos);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < o.out.size();) {
        const std::size_t end = o.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the output ends without a line break";
        lines.push_back(o.out.substr(at, end - at));
        at = end + 1;
    }
    // Two JSON lines, then three interchanges. One group takes GS, ST, AK1, AK9, SE and GE, so
    // with ISA and IEA an interchange has 8 segments; the middle one has two groups and so 1 + 6 +
    // 6 + 1 = 14.
    ASSERT_EQ(lines.size(), 2u + 8 + 14 + 8);
    const std::optional<std::string> ack = AckMember(lines[1]);
    ASSERT_TRUE(ack.has_value()) << lines[1];
    std::string joined;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& segment = lines[i];
        const char terminator = i >= 10 && i < 24 ? '\'' : '~';
        // The first terminator found must be the last character, so a line holds exactly one
        // segment.
        EXPECT_EQ(segment.find(terminator), segment.size() - 1) << segment;
        joined += segment;
    }
    // With the line breaks taken out, the printed text must equal the member in the JSON: the
    // program adds breaks and changes nothing else.
    EXPECT_EQ(joined, *ack);
    // The input's sender is the receiver here, and its characters must arrive as the same UTF-8
    // bytes.
    EXPECT_EQ(lines[3].rfind("GS*FA*RECEIVERID*" + sender + "*", 0), 0u) << lines[3];
    EXPECT_EQ(lines[10].rfind("ISA|", 0), 0u) << lines[10];
}

// --log keeps the library's log at level 4 for the call: the reason of a 501
// is written there between the opening and the closing line, with the status
// on standard error as ever; a call that succeeds leaves no failure line.
TEST_F(SampleHost, LogHoldsTheReasonOfA501) {
    const std::string input = kData + "/850_sample.x12";
    const std::string config = (dir / "config.json").string();
    std::ofstream(config) << R"({"validate":{"snip_level":"3"}})";
    const std::string noIsa = (dir / "no-isa.x12").string();
    std::ofstream(noIsa) << "GS*PO*S*R*20261217*0930*1*X*004010~GE*0*1~";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool fails;          // status 501 and a failure line
        std::string logged;  // how the failure line's message starts
    };
    // An empty logged leaves the wording open; the failure line itself is still required.
    const std::vector<Case> cases = {
        {"malformed call configuration", {map, "2", config, input}, true,
         "Invalid JSON: an integer in the signed 32-bit range was expected"},
        {"input without an ISA header", {map, "1", noIsa}, true, ""},
        {"a call that succeeds", {map, "1", input}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp does not create the "logs" folder, so the run must cope with a log path whose
        // folder is missing.
        const std::filesystem::path log = dir / "logs" / "x12parse.log";
        // Each case starts without a log, because the lines are counted exactly below. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(log);
        std::vector<std::string> args{"--log", log.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunSampleHost(dir, args);
        EXPECT_EQ(o.exit, c.fails ? 1 : 0) << o.err;
        EXPECT_NE(o.err.find(c.fails ? "parse: status 501" : "parse: status 0"), std::string::npos) << o.err;
        std::vector<std::string> lines;
        std::istringstream text(ReadWholeFile(log));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        // An opening and a closing line, with one failure line between them when the call fails.
        ASSERT_EQ(lines.size(), c.fails ? 3u : 2u) << ReadWholeFile(log);
        EXPECT_NE(lines.front().find("] logger initialized"), std::string::npos) << lines.front();
        EXPECT_NE(lines.back().find("] logger shutdown"), std::string::npos) << lines.back();
        if (c.fails) {
            // The marker is 6 characters long, so the message starts at cut + 6.
            const std::size_t cut = lines[1].find("] [4] ");
            ASSERT_NE(cut, std::string::npos) << lines[1];
            EXPECT_EQ(lines[1].substr(cut + 6, c.logged.size()), c.logged) << lines[1];
        }
    }
}
