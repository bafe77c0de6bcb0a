#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostLibrary.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kTime = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z\])";
const std::regex kOpening(kTime + " logger initialized");
const std::regex kClosing(kTime + " logger shutdown");
const std::regex kLevel4(kTime + R"( \[4\] .+)");

class Logger : public testing::Test {
protected:
    const HostLibrary& x = HostLibrary::Get();
    std::filesystem::path dir;

    void SetUp() override {
        ASSERT_EQ(x.ClearCache(), X12TOOLS_OK);
        dir = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        x.ClearCache();
        std::filesystem::remove_all(dir);
    }

    int Init(const std::string& path, int level) { return x.InitLogger(Bytes(path), Length(path), level); }

    // A failure caught at the boundary of an export.
    int Fail() {
        static const std::string broken = "{";
        return x.SetMap(Bytes(broken), 1);
    }

    // Runs call with standard error going to a file; answers the call's
    // status and what it wrote there.
    template <typename Call>
    std::pair<int, std::string> CapturingStandardError(Call call) {
        const auto errPath = dir / "stderr.txt";
        fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int capture = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(capture, 0);
        dup2(capture, STDERR_FILENO);
        const int status = call();
        dup2(saved, STDERR_FILENO);
        close(capture);
        close(saved);
        return {status, ReadWholeFile(errPath)};
    }

    // The message of a level-4 line, after its time and level.
    static std::string MessageOf(const std::string& line) {
        const auto cut = line.find("] [4] ");
        EXPECT_NE(cut, std::string::npos) << line;
        return cut == std::string::npos ? std::string() : line.substr(cut + 6);
    }

    // The file's lines after the byte-order mark, which must lead the file.
    static std::vector<std::string> Lines(const std::filesystem::path& path) {
        std::string text = ReadWholeFile(path);
        EXPECT_EQ(text.rfind(kBom, 0), 0u);
        if (text.rfind(kBom, 0) == 0) text.erase(0, kBom.size());
        EXPECT_TRUE(text.empty() || text.back() == '\n');
        EXPECT_EQ(text.find('\r'), std::string::npos);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

}  // namespace

TEST_F(Logger, CreatesDirectoriesAndStartsWithTheMarkAndOpeningLine) {
    const auto path = dir / "logs" / "a" / "b" / "x.log";
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kOpening)) << lines[0];
}

TEST_F(Logger, FailuresAreLoggedAtLevel4) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);
    ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
    EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);  // after shutdown: nothing more
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], kOpening)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kLevel4)) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], kClosing)) << lines[2];
}

TEST_F(Logger, LevelAboveFourWritesNoMessageLines) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 5), X12TOOLS_OK);
    EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);
    ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], kClosing)) << lines[1];
}

TEST_F(Logger, SecondInitAppendsWithoutASecondMark) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, kOpening)) << line;
}

TEST_F(Logger, LevelOneAlsoEchoesTheMessageAloneOnStandardError) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 1), X12TOOLS_OK);
    const auto [status, echoed] = CapturingStandardError([this] { return Fail(); });
    EXPECT_EQ(status, X12TOOLS_UNEXPECTED_ERROR);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(echoed, MessageOf(lines[1]) + "\n");
}

// A host whose standard error is a pipe nobody reads any more must not be
// ended by the echo (SIGPIPE's default action is to end the process).
TEST_F(Logger, EchoIntoAClosedPipeDoesNotEndTheHost) {
    ASSERT_EQ(Init((dir / "x.log").string(), 1), X12TOOLS_OK);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const auto previousAction = signal(SIGPIPE, SIG_DFL);
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    const int status = Fail();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(ends[1]);
    signal(SIGPIPE, previousAction);
    EXPECT_EQ(status, X12TOOLS_UNEXPECTED_ERROR);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE is left pending for the host";
}

TEST_F(Logger, ShutdownWithoutALogIsFine) {
    EXPECT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
    EXPECT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
}

TEST_F(Logger, ClearCacheClosesWithoutAClosingLine) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    EXPECT_EQ(x.ClearCache(), X12TOOLS_OK);
    EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kOpening)) << lines[0];
}

// A path refused before anything is opened leaves the earlier log as it was;
// a file that cannot be opened leaves no log open at all.
TEST_F(Logger, BadPathsGive612) {
    std::filesystem::create_directories(dir / "existing");
    std::ofstream(dir / "file.txt") << "plain file";
    const auto good = dir / "good.log";
    struct Case {
        std::string Path;
        bool EarlierLogStaysOpen;
    };
    const Case cases[] = {
        {(dir / "nul.log").string() + std::string(1, '\0') + "tail", true},
        {(dir / "bad").string() + "\xFF\xFE.log", true},
        {(dir / "file.txt" / "x.log").string(), true},
        {(dir / "existing").string(), false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Init(good.string(), 4), X12TOOLS_OK);
        const auto before = Lines(good).size();
        EXPECT_EQ(Init(c.Path, 4), X12TOOLS_LOGGER_FAILED) << c.Path;
        EXPECT_EQ(Lines(good).size(), before) << "a failed init_logger logs nothing: " << c.Path;
        EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);
        const auto lines = Lines(good);
        ASSERT_EQ(lines.size(), before + (c.EarlierLogStaysOpen ? 1 : 0)) << c.Path;
        EXPECT_TRUE(std::regex_match(lines.back(), c.EarlierLogStaysOpen ? kLevel4 : kOpening)) << c.Path;
    }
    // The NUL did not cut the path short, nor was any other name created.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"existing", "file.txt", "good.log"}));
}

TEST_F(Logger, ConcurrentFailuresWriteWholeLines) {
    const auto path = dir / "x.log";
    ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
    constexpr int threads = 8, calls = 50;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([this] {
            for (int i = 0; i < calls; ++i) EXPECT_EQ(Fail(), X12TOOLS_UNEXPECTED_ERROR);
        });
    for (auto& t : pool) t.join();
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u + threads * calls);
    for (size_t i = 1; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], kLevel4)) << lines[i];
}

// parse failures caught at the boundary leave one level-4 line with the
// failure's message: a configuration whose pattern does not compile, and
// input without an ISA header.
TEST_F(Logger, ParseFailuresLeaveALineWithTheirMessage) {
    const std::string map = "{}";
    ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    const std::string isa = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*"
                            "000000001*0*T*:~IEA*0*000000001~";
    struct Case {
        int mode;
        std::string input;
        std::string config;
        std::string message;
    };
    const std::vector<Case> cases = {
        {X12TOOLS_MODE_ACKNOWLEDGE, isa, R"({"validate":{"regex":"[A-"}})", "Invalid pattern '[A-'"},
        {X12TOOLS_MODE_PARSE, "GS*PO~", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto path = dir / ("parse" + std::to_string(c.mode) + ".log");
        ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
        int total = -1, jsonLength = -1;
        const std::uint8_t* config = c.config.empty() ? nullptr : Bytes(c.config);
        EXPECT_EQ(x.Parse(Bytes(c.input), Length(c.input), c.mode, config, Length(c.config), nullptr, 0, &total,
                          &jsonLength),
                  X12TOOLS_UNEXPECTED_ERROR);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(jsonLength, 0);
        ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        const auto lines = Lines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(std::regex_match(lines[1], kLevel4)) << lines[1];
        EXPECT_NE(lines[1].find(c.message), std::string::npos) << lines[1];
    }
}

// A format web service that cannot be reached is recorded as 502. Mode 1
// returns that code; in modes 2 and 3 it stops the end-of-input validation,
// so the call returns 501, and the log holds the recorded failure, then the
// abort.
TEST_F(Logger, AnUnreachableServiceIs502InMode1And501InModes2And3) {
    // A subscription key and no map entry: the 850 template is asked of the
    // service, whose address lies under .invalid.
    const std::string map = R"({"default":"test-key","maps":{}})";
    ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    const std::string input = Fixture("850_sample.x12");
    for (const int mode : {X12TOOLS_MODE_PARSE, X12TOOLS_MODE_VALIDATE, X12TOOLS_MODE_ACKNOWLEDGE}) {
        SCOPED_TRACE(mode);
        const auto path = dir / ("service" + std::to_string(mode) + ".log");
        ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
        int total = -1, jsonLength = -1;
        EXPECT_EQ(x.Parse(Bytes(input), Length(input), mode, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  mode == X12TOOLS_MODE_PARSE ? X12TOOLS_SERVICE_UNREACHABLE : X12TOOLS_UNEXPECTED_ERROR);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(jsonLength, 0);
        ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        const auto lines = Lines(path);
        ASSERT_EQ(lines.size(), mode == X12TOOLS_MODE_PARSE ? 3u : 4u);
        EXPECT_NE(lines[1].find("(segment 3)"), std::string::npos) << lines[1];
        if (mode != X12TOOLS_MODE_PARSE) {
            EXPECT_EQ(lines[2].substr(lines[2].find("] [4] ") + 6),
                      "Validation was aborted due to critical parsing errors.");
        }
    }
}

// A map entry that cannot be served fails the parse with 501; the log names
// what failed and where, while the status stays 501.
TEST_F(Logger, MapEntriesThatCannotBeReadAreLoggedWithTheirSegment) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "850.json") << "{}";
    std::ofstream(dir / "huge.json");
    std::filesystem::resize_file(dir / "huge.json", (std::size_t{64} << 20) + 1);  // sparse
    const std::string input =
        "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*000000001*0*T*:~"
        "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~SE*2*0001~GE*1*1~IEA*1*000000001~";
    const std::string folder = dir.string();
    struct Case {
        std::string name;  // as written in the map's JSON
        std::string logged;
    } cases[] = {
        {"missing.json", "Cannot read the model file '" + folder + "/missing.json': No such file or directory."},
        {"850.json\\u0000junk",
         "Cannot read the model file '" + folder + "/850.json\\u0000junk': the path holds a NUL byte."},
        {"huge.json", "The model file '" + folder +
                          "/huge.json' holds more than 67108864 bytes (64 MB), the most a format set may hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = R"({"maps":{"850:004010":{"type":1,"name":")" + c.name + R"(","location":")" +
                                folder + R"("}}})";
        ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
        const auto path = dir / "parse.log";
        std::filesystem::remove(path);
        ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
        int total = -1, jsonLength = -1;
        EXPECT_EQ(x.Parse(Bytes(input), Length(input), X12TOOLS_MODE_PARSE, nullptr, 0, nullptr, 0, &total,
                          &jsonLength),
                  X12TOOLS_UNEXPECTED_ERROR);
        ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        const auto lines = Lines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(std::regex_match(lines[1], kLevel4)) << lines[1];
        EXPECT_EQ(lines[1].substr(lines[1].find("] [4] ") + 6), c.logged + " (segment 3)");
    }
}

// The parse keeps at most 10,001 data errors, but a failure that ends the
// read after them is still recorded: it reaches the log with its segment,
// and in mode 2 it still stops the end-of-input validation.
TEST_F(Logger, AFailureAfterTheErrorLimitIsStillLogged) {
    std::filesystem::create_directories(dir);
    const std::string map = R"({"maps":{"850:004010":{"type":1,"name":"850_004010.json","location":")" +
                            std::string(X12TOOLS_TEST_DATA) + R"("},"856:004010":{"type":1,"name":"missing.json",)" +
                            R"("location":")" + dir.string() + R"("}}})";
    ASSERT_EQ(x.SetMap(Bytes(map), Length(map)), X12TOOLS_OK);
    // 10,002 segments the 850 does not expect (error 102 each), then an 856
    // whose template file is missing.
    std::string input =
        "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0930*U*00401*000000001*0*T*:~"
        "GS*PO*S*R*20261217*0930*1*X*004010~ST*850*0001~BEG*00*SA*PO-1001**20261215~";
    const int unexpected = 10002;
    for (int i = 0; i < unexpected; ++i) input += "ZZZ*1~";
    input += "SE*10004*0001~GE*1*1~GS*SH*S*R*20261217*0930*2*X*004010~ST*856*0001~";
    const int failing = 4 + unexpected + 4;  // the 856's ST, 1-based
    const std::string logged = "Cannot read the model file '" + dir.string() +
                               "/missing.json': No such file or directory. (segment " + std::to_string(failing) + ")";
    for (const int mode : {X12TOOLS_MODE_PARSE, X12TOOLS_MODE_VALIDATE}) {
        SCOPED_TRACE(mode);
        const auto path = dir / ("limit" + std::to_string(mode) + ".log");
        ASSERT_EQ(Init(path.string(), 4), X12TOOLS_OK);
        int total = -1, jsonLength = -1;
        // Mode 1 answers the first data error; in mode 2 the failure stops the validation.
        EXPECT_EQ(x.Parse(Bytes(input), Length(input), mode, nullptr, 0, nullptr, 0, &total, &jsonLength),
                  mode == X12TOOLS_MODE_PARSE ? 102 : X12TOOLS_UNEXPECTED_ERROR);
        ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        const auto lines = Lines(path);
        ASSERT_EQ(lines.size(), mode == X12TOOLS_MODE_PARSE ? 3u : 4u);
        EXPECT_EQ(lines[1].substr(lines[1].find("] [4] ") + 6), logged);
        if (mode == X12TOOLS_MODE_VALIDATE) {
            EXPECT_EQ(lines[2].substr(lines[2].find("] [4] ") + 6),
                      "Validation was aborted due to critical parsing errors.");
        }
    }
}

// A document build refuses leaves a line that names the member and why: a
// value that is no text, or that holds a delimiter where reading the X12
// back would cut it; an ISA that is no object of strings; an envelope
// segment where no reader takes it; a tag, or a line break ending a
// segment, that no reader reads back. The name shows whole and escaped, in
// the log and in the echo on standard error, with the library's reason
// after it: a line break in it cannot start a line that looks like the
// library's own, an escape sequence cannot act on a terminal, and a NUL
// cannot end the message where the caller's text would pass for the reason.
TEST_F(Logger, BuildRefusalsNameTheMemberAndTheCause) {
    const std::string json = Fixture("850_sample.parsed.json");
    const std::string value = R"("PurchaseOrderNumber_3":"PO-1001")";
    const std::string model = R"("Model":"X12_004010_850"},{"ST")";
    const std::string items = R"("Transactions":[{"ST")";
    const std::string loop = R"("PartyLoop":[)";
    const std::string ctt = R"("CTT":{"NumberOfLineItems_1":"2")";
    const std::string date = R"("Date_5":"20261215"})";
    const std::string st01 = R"({"ST":{"TransactionSetIdentifierCode_1":"850",)";
    const std::string isa16 = R"("ComponentElementSeparator_16":":")";
    const std::string isa = R"("ISA":{)";
    const std::string isa12 = R"("InterchangeControlVersionNumber_12":"00401")";
    const std::string se = R"("SE":{"NumberOfIncludedSegments_1":"16","TransactionSetControlNumber_2":"0001"},)";
    const std::string gs08 = R"(,"VersionAndRelease_8":"004010")";
    const std::string st = R"("Transactions":[{"ST")";
    const std::string groups = R"("Groups":[{"GS")";
    const std::string ge = R"("GE":{"NumberOfIncludedSets_1":"2","GroupControlNumber_2":"1")";
    const struct {
        const std::string& text;
        const char* edited;
        const char* message;
    } cases[] = {
        {value, R"("PurchaseOrderNumber_3":1001)",
         "Invalid value of PurchaseOrderNumber_3: a number where text belongs"},
        {value, R"("PurchaseOrderNumber_3":"PO~1001")",
         "Invalid value of PurchaseOrderNumber_3: it holds the segment terminator '~' (U+007E)"},
        {model, R"("Model":"X12_004010_850"},[],{"ST")",
         "Invalid item of Transactions: an array where an object belongs"},
        {model, R"("Model":{"NTE":{"A_1":"INJECTED"}}},{"ST")", "Invalid value of Model: an object where text belongs"},
        {isa16, R"("ComponentElementSeparator_16":"Z")",
         "Invalid value of ComponentElementSeparator_16: the component separator 'Z' (U+005A) is a letter or digit"},
        {value, R"("PO\n[2026-12-17T14:02:31.5120874Z] [4] forged_3":1001)",
         R"(Invalid value of PO\n[2026-12-17T14:02:31.5120874Z] [4] forged_3: a number where text belongs)"},
        {value, R"("PO\r_3":1001)", R"(Invalid value of PO\r_3: a number where text belongs)"},
        {value, R"("PO\u001b[2J_3":1001)", R"(Invalid value of PO\u001B[2J_3: a number where text belongs)"},
        {value, R"("PO\u2028_3":1001)", R"(Invalid value of PO\u2028_3: a number where text belongs)"},
        {items, R"("Trans\nactions\u2029":[1,{"ST")",
         R"(Invalid item of Trans\nactions\u2029: a number where an object belongs)"},
        {value, R"("PO\u0000forged_3":1001)", R"(Invalid value of PO\u0000forged_3: a number where text belongs)"},
        {value, R"("PurchaseOrderNumber_3: it holds the segment terminator '~' (U+007E)\u0000X_3":5)",
         R"(Invalid element PurchaseOrderNumber_3: it holds the segment terminator '~' (U+007E)\u0000X_3: its name )"
         R"(holds no position (a whole number after its first "_"))"},
        {loop, R"("Party\u0000Loop":[5,)", R"(Invalid item of Party\u0000Loop: a number where an object belongs)"},
        {isa, R"("ISA":null,"Interchange":{)", "Invalid value of ISA: null where an object belongs"},
        {isa12, R"("InterchangeControlVersionNumber_12":["00401"])",
         "Invalid value of InterchangeControlVersionNumber_12: an array where text belongs"},
        {se, "", "Invalid segment ST: the transaction set before it has no SE, which a reader refuses"},
        {gs08, "", "Invalid segment ST: it has no version, in its element 3 or in element 8 of the GS before it"},
        {st, R"("Transactions":[{"BEG":{},"ST")", "Invalid segment BEG: it stands outside any transaction set"},
        {groups, R"("GS":{},"Groups":[{"GS")", "Invalid segment GS: a reader puts it only in a group object"},
        {ge, R"("GE":{"NumberOfIncludedSets_1":"2","GroupControlNumber_2":"1","X_3":"x")",
         "Invalid segment GE: it has an element at position 3, and a reader keeps 2"},
        {ctt, R"("C\nT":{"NumberOfLineItems_1":"2")",
         R"(Invalid segment C\nT: its tag holds a control character (U+000A), which does not read back as that tag)"},
        {ctt, R"("CT\u2029":{"NumberOfLineItems_1":"2")",
         R"(Invalid segment CT\u2029: its tag holds white space (U+2029), which does not read back as that tag)"},
        {st01, R"({"st":{"TransactionSetIdentifierCode_1":"850",)",
         "Invalid segment st: a reader takes its tag for ST, but places only ST in capitals"},
        {st01, R"({"ST":{)",
         "Invalid segment ST: it lacks its element 1 (the transaction set identifier) or element 2 (the control "
         "number), which a reader refuses"},
        {date, R"("Date_5":"20261215\r\n"})",
         "Invalid value of Date_5: it ends its segment with a line break (U+000A), which a reader trims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        std::string edited = json;
        ASSERT_NE(edited.find(c.text), std::string::npos);
        edited.replace(edited.find(c.text), c.text.size(), c.edited);
        const auto path = dir / "build.log";
        std::filesystem::remove(path);
        ASSERT_EQ(Init(path.string(), 1), X12TOOLS_OK);
        int written = -1;
        const auto [status, echoed] = CapturingStandardError(
            [&] { return x.Build(Bytes(edited), Length(edited), nullptr, nullptr, 0, &written); });
        EXPECT_EQ(status, X12TOOLS_UNEXPECTED_ERROR);
        ASSERT_EQ(x.ShutdownLogger(), X12TOOLS_OK);
        const auto lines = Lines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(std::regex_match(lines[1], kLevel4)) << lines[1];
        EXPECT_TRUE(std::regex_match(lines[2], kClosing)) << lines[2];
        EXPECT_NE(lines[1].find(c.message), std::string::npos) << lines[1];
        EXPECT_EQ(echoed, MessageOf(lines[1]) + "\n");
    }
}
